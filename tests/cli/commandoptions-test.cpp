/*
 * Tests the command-line parser, the size parser and the help text directly, without starting a
 * process. ParseCommandLine returns either CommandOptions or a UsageError with a message. Accepted
 * turns a refusal into a recorded failure and returns default options, so the remaining checks
 * still run.
 */
#include "cli/CommandOptions.h"

#include <gtest/gtest.h>

#include <variant>

namespace tavelin::cli {
namespace {

using Arguments = std::vector<std::string>;

CommandOptions Accepted(const Arguments& arguments) {
    const auto parsed = ParseCommandLine(arguments);
    if (const auto* refused = std::get_if<UsageError>(&parsed))
        ADD_FAILURE() << "refused: " << refused->message;
    return std::get_if<CommandOptions>(&parsed) ? std::get<CommandOptions>(parsed)
                                                : CommandOptions{};
}

TEST(ParseCommandLine, TakesOptionsAndPathsInAnyOrder) {
    const CommandOptions options =
        Accepted({"/srv/a", "--days", "30", "--exclude=.snapshots", "--no-decompress", "--exclude",
                  "*.iso", "--min-size", "64K", "--skip-incompressible", "--dry-run", "--log",
                  "/tmp/t.log", "--quiet", "--json", "D:\\data\\*", "--", "--odd"});
    EXPECT_EQ(options.paths, (Arguments{"/srv/a", "D:\\data\\*", "--odd"}));
    EXPECT_EQ(options.days, 30);
    EXPECT_EQ(options.excludes, (Arguments{".snapshots", "*.iso"}));
    // Only --no-decompress was given, so compression stays on.
    EXPECT_TRUE(options.compress);
    EXPECT_FALSE(options.decompress);
    // 64K is 64 × 1024 = 65,536 bytes.
    EXPECT_EQ(options.minSize, 64 * 1024);
    EXPECT_TRUE(options.skipIncompressible && options.dryRun && options.quiet && options.json);
    EXPECT_EQ(options.logFile, "/tmp/t.log");
}

TEST(ParseCommandLine, DefaultsToNinetyDaysBothWaysWithTheDefaultLog) {
    const CommandOptions options = Accepted({"/srv"});
    EXPECT_EQ(options.days, 90);
    EXPECT_TRUE(options.compress && options.decompress);
    EXPECT_FALSE(options.dryRun || options.skipIncompressible || options.quiet || options.json);
    EXPECT_EQ(options.minSize, 0);
    // logFile tests false when no --log is given.
    EXPECT_FALSE(options.logFile);
}

TEST(ParseCommandLine, HelpAndVersionNeedNoPath) {
    EXPECT_TRUE(Accepted({"--help"}).help);
    EXPECT_TRUE(Accepted({"--version"}).version);
}

TEST(ParseCommandLine, RefusesWithOneLineThatNamesTheFault) {
    const struct {
        Arguments arguments;
        const char* message;
    } cases[] = {
        {{}, "no path given"},
        {{"--bogus", "/srv"}, "unknown option '--bogus'"},
        {{"/srv", "--days"}, "option '--days' needs a value"},
        {{"--days", "-1", "/srv"}, "invalid value '-1' for --days"},
        {{"--days", "36501", "/srv"}, "invalid value '36501' for --days"},
        {{"--days", "9x", "/srv"}, "invalid value '9x' for --days"},
        {{"--min-size", "10Q", "/srv"}, "invalid value '10Q' for --min-size"},
        {{"--exclude=", "/srv"}, "invalid value '' for --exclude"},
        {{"--log=", "/srv"}, "invalid value '' for --log"},
        {{"--no-compress", "--no-decompress", "/srv"}, "leave nothing to do"},
    };
    // -1 and 36501 both fall outside what --days accepts, and an empty value after "=" is refused.
    // Each message must contain the fault's text and fit on one line.
    for (const auto& c : cases) {
        const auto parsed = ParseCommandLine(c.arguments);
        const auto* refused = std::get_if<UsageError>(&parsed);
        ASSERT_NE(refused, nullptr) << c.message;
        EXPECT_NE(refused->message.find(c.message), std::string::npos) << refused->message;
        EXPECT_EQ(refused->message.find('\n'), std::string::npos) << refused->message;
    }
}

TEST(ParseSize, TakesBytesAndBinaryMultiples) {
    const struct {
        const char* text;
        std::optional<std::int64_t> bytes;
    } cases[] = {
        {"0", 0},
        {"512", 512},
        {"512B", 512},
        {"4k", 4096},
        {"4K", 4096},
        {"4KiB", 4096},
        {"4KB", 4096},
        {"10M", 10 << 20},
        {"1G", 1ll << 30},
        {"2T", 2ll << 40},
        {"", std::nullopt},
        {"M", std::nullopt},
        {"-1", std::nullopt},
        {"1.5M", std::nullopt},
        {"4iB", std::nullopt},
        {"10m", std::nullopt},
        {"9999999999T", std::nullopt},
    };
    // Lower-case k is taken, but 10m is refused, and KB is binary like KiB. 9999999999T would be
    // 9999999999 × 2^40, about 1.1e22, past the int64 limit of about 9.2e18, so it gives nothing.
    for (const auto& c : cases)
        EXPECT_EQ(ParseSize(c.text), c.bytes) << c.text;
}

TEST(HelpText, NamesEveryOptionAndExitStatus) {
    // "  4  " checks that the exit status list reaches status 4, which the CLI tests expect.
    const std::string help = HelpText();
    for (const char* word : {"--days", "--no-compress", "--no-decompress", "--dry-run", "--exclude",
                             "--min-size", "--skip-incompressible", "--log", "--quiet", "--json",
                             "--help", "--version", "Exit status:", "  4  "})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

} // namespace
} // namespace tavelin::cli
