#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavelin::cli {

// The program's name, everywhere it shows.
inline constexpr char kProgramName[] = "tavelin-cli";

// What the command line asks for.
struct CommandOptions {
    // As typed: one or more.
    std::vector<std::string> paths;
    std::int32_t days = 90;
    bool compress = true;
    bool decompress = true;
    bool dryRun = false;
    std::vector<std::string> excludes;
    std::int64_t minSize = 0;
    bool skipIncompressible = false;
    // As typed; none: the default log.
    std::optional<std::string> logFile;
    bool quiet = false;
    bool json = false;
    bool help = false;
    bool version = false;
};

// Why the command line was refused, in one line.
struct UsageError {
    std::string message;
};

// The options in GNU style ("--days 30", "--days=30", options and paths in
// any order, "--" ending the options), the same on every system.
std::variant<CommandOptions, UsageError>
ParseCommandLine(const std::vector<std::string>& arguments);

// "10M", "4k", "1G", "512": bytes, with an optional binary multiple
// (K, M, G, T; "KiB" and "KB" alike); nothing when the text is not a size.
std::optional<std::int64_t> ParseSize(std::string_view text);

// What --help prints: the usage, every option and the exit statuses.
std::string HelpText();

} // namespace tavelin::cli
