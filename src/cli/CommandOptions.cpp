/*
 * Turns the program's arguments into CommandOptions, or into a UsageError that names the first bad
 * option or value, and supplies the help text. ParseCommandLine builds a writable argv behind the
 * program name and walks it with getopt_long over a table of long options only. Each value is
 * checked as it arrives: days through parseDays, sizes through ParseSize, names for being
 * non-empty. The remaining operands then become paths, and the combination is checked last.
 */
#include "cli/CommandOptions.h"

#include <charconv>
#include <getopt.h>
#include <limits>

namespace tavelin::cli {

namespace {

// The days an age may reach: a hundred years.
constexpr std::int32_t kMaxDays = 36500;

// Codes start at 256 so that none of them can equal a character getopt_long returns, such as ':'
// or '?'.
enum OptionCode : int {
    kDays = 256,
    kNoCompress,
    kNoDecompress,
    kDryRun,
    kExclude,
    kMinSize,
    kSkipIncompressible,
    kLog,
    kQuiet,
    kJson,
    kHelp,
    kVersion
};

// The all-null entry ends the table, as getopt_long requires.
const option kOptions[] = {
    {"days", required_argument, nullptr, kDays},
    {"no-compress", no_argument, nullptr, kNoCompress},
    {"no-decompress", no_argument, nullptr, kNoDecompress},
    {"dry-run", no_argument, nullptr, kDryRun},
    {"exclude", required_argument, nullptr, kExclude},
    {"min-size", required_argument, nullptr, kMinSize},
    {"skip-incompressible", no_argument, nullptr, kSkipIncompressible},
    {"log", required_argument, nullptr, kLog},
    {"quiet", no_argument, nullptr, kQuiet},
    {"json", no_argument, nullptr, kJson},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// The whole text must be the number. "90" gives 90, but "90d", "" and "+5" fail, "-1" and "36501"
// are out of range, and a number too large for int32 makes from_chars report an error.
std::optional<std::int32_t> parseDays(std::string_view text) {
    std::int32_t days = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || days < 0 ||
        days > kMaxDays)
        return std::nullopt;
    return days;
}

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// What getopt_long found wrong with the argument it stopped at.
UsageError refused(int code, const char* argument) {
    // A null argument is shown as ''.
    const std::string shown = quoted(argument != nullptr ? argument : "");
    // ':' means a value was missing; getopt_long returns it instead of '?' because the option
    // string starts with ':'.
    if (code == ':')
        return {"option " + shown + " needs a value"};
    return {"unknown option " + shown};
}

// A value that does not parse, named with its option.
UsageError badValue(std::string_view option, std::string_view value, std::string_view expected) {
    return {"invalid value " + quoted(value) + " for --" + std::string(option) + " (" +
            std::string(expected) + ")"};
}

} // namespace

// Accepts an optional K/k, M, G or T, each optionally followed by iB, and an optional bare B. For
// example, "64K" is 65536, "10MiB" is 10485760 and "512B" is 512. "1m", "5iB" and "1.5G" are
// refused.
std::optional<std::int64_t> ParseSize(std::string_view text) {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || number < 0)
        return std::nullopt;
    // Whatever follows the digits: for "64K", that is "K".
    std::string_view unit = text.substr(static_cast<std::size_t>(end - text.data()));
    int shift = 0;
    if (!unit.empty()) {
        switch (unit.front()) {
        case 'k':
        case 'K':
            shift = 10;
            break;
        case 'M':
            shift = 20;
            break;
        case 'G':
            shift = 30;
            break;
        case 'T':
            shift = 40;
            break;
        default:
            break;
        }
        if (shift != 0)
            unit.remove_prefix(1);
        if (unit != "" && unit != "B" && !(shift != 0 && unit == "iB"))
            return std::nullopt;
    }
    // Guards the shift against overflow. With T (shift 40) the largest number allowed is (2^63 −
    // 1) >> 40 = 8388607.
    if (number > (std::numeric_limits<std::int64_t>::max() >> shift))
        return std::nullopt;
    return number << shift;
}

std::variant<CommandOptions, UsageError>
ParseCommandLine(const std::vector<std::string>& arguments) {
    // argv points into these strings, so copies must outlive the parse.
    std::vector<std::string> copies;
    copies.reserve(arguments.size() + 1);
    // getopt_long starts at index 1, so argv[0] holds the program name.
    copies.emplace_back(kProgramName);
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    CommandOptions options;
    // getopt keeps its place between calls: 0 starts it afresh. Its own
    // messages are kept off standard error; the program words them.
    optind = 0;
    opterr = 0;
    for (;;) {
        // The option string ":" defines no short options; its leading colon makes a missing value
        // return ':'.
        const int code = getopt_long(argc, argv.data(), ":", kOptions, nullptr);
        if (code == -1)
            break;
        // For options without a value optarg is null, so the view is empty.
        const std::string_view value = optarg != nullptr ? optarg : "";
        switch (code) {
        case kDays:
            if (const std::optional<std::int32_t> days = parseDays(value))
                options.days = *days;
            else
                return badValue("days", value, "a whole number of days from 0 to 36500");
            break;
        case kNoCompress:
            options.compress = false;
            break;
        case kNoDecompress:
            options.decompress = false;
            break;
        case kDryRun:
            options.dryRun = true;
            break;
        case kExclude:
            if (value.empty())
                return badValue("exclude", value, "a file or folder name, wildcards allowed");
            options.excludes.emplace_back(value);
            break;
        case kMinSize:
            if (const std::optional<std::int64_t> size = ParseSize(value))
                options.minSize = *size;
            else
                return badValue("min-size", value, "bytes, or a size such as 64K or 10M");
            break;
        case kSkipIncompressible:
            options.skipIncompressible = true;
            break;
        case kLog:
            if (value.empty())
                return badValue("log", value, "a file name");
            options.logFile = std::string(value);
            break;
        case kQuiet:
            options.quiet = true;
            break;
        case kJson:
            options.json = true;
            break;
        case kHelp:
            options.help = true;
            break;
        case kVersion:
            options.version = true;
            break;
        default:
            // optind has already moved past the offending argument. For "--bogus" as the first
            // argument, optind is 2, so argv[1] is named.
            return refused(code, argv[static_cast<std::size_t>(optind) - 1]);
        }
    }
    // getopt_long moves operands behind the options, so the paths run from optind to the end.
    for (int index = optind; index < argc; ++index)
        options.paths.emplace_back(argv[static_cast<std::size_t>(index)]);
    // Help and version skip the checks below, so "--help" alone succeeds.
    if (options.help || options.version)
        return options;
    if (options.paths.empty())
        return UsageError{"no path given"};
    // With both directions turned off there would be nothing for a run to do.
    if (!options.compress && !options.decompress)
        return UsageError{"--no-compress and --no-decompress leave nothing to do"};
    return options;
}

std::string HelpText() {
    return std::string("Usage: ") + kProgramName + R"( [OPTION]... PATH...
Compress the files below each PATH not written for more than N days, and
decompress younger compressed files, through the file system's own
compression (btrfs on Linux, NTFS on Windows). System files are never
touched; read-only files stay read-only.

PATH is a folder (/srv/data), a folder and a name with wildcards
(/srv/data/*.log), or a path in Windows syntax (D:\data\*).

  --days N               a file is cold when not written for more than N days
                         (default 90)
  --no-compress          compress nothing
  --no-decompress        decompress nothing
  --dry-run              change nothing: list what would be done in the log
                         and estimate the bytes on disk after
  --exclude PATTERN      leave out files and folders of this name (wildcards
                         allowed, e.g. .snapshots or *.iso); repeatable
  --min-size SIZE        leave files smaller than SIZE as they are (bytes, or
                         with K, M, G, T: 64K, 10M)
  --skip-incompressible  leave a file whose compression would save less than
                         one unit in eight
  --log FILE             write the log to FILE (default: /var/log/tavelin/
                         tavelin.log for root, ~/.local/state/tavelin/
                         tavelin.log for other users on Linux;
                         %ProgramData%\Tavelin\tavelin.log elevated,
                         %LOCALAPPDATA%\Tavelin\tavelin.log otherwise on
                         Windows)
  --quiet                print neither progress nor summary
  --json                 print the summary as one JSON object
  --help                 print this help and exit
  --version              print the version and exit

SIGINT and SIGTERM (Ctrl+C, or closing the console on Windows) stop the run
as the window's Stop button does: on Linux a file being rewritten stops after
the part in hand (8 MiB) and keeps its mark for the next run to finish (on
Windows it is finished), every other file is left as it is, and the log is
saved.

Exit status:
  0  every file was handled
  1  some files or folders failed (the log names them)
  2  bad usage or input
  3  stopped
  4  the log could not be saved, or the file system cannot compress files
)";
}

} // namespace tavelin::cli
