/*
 * Settles a usage error, --help and --version before anything else; only an actual run goes on to
 * repair what interrupted runs left, catch stop signals and call RunCommand.
 */
#include "cli/CommandStart.h"

#include "cli/CommandOptions.h"
#include "cli/CommandRun.h"
#include "cli/Report.h"
#include "platform/InterruptedRuns.h"
#include "platform/StopSignals.h"

#include <cstdio>
#include <variant>

#ifndef TAVELIN_VERSION
#error "TAVELIN_VERSION must be defined by the build"
#endif

namespace tavelin::cli {

int StartCommand(const std::vector<std::string>& arguments) {
    const auto parsed = ParseCommandLine(arguments);
    // A refused command line gets its message, a hint to try --help and status 2.
    if (const auto* refused = std::get_if<UsageError>(&parsed)) {
        Report(refused->message);
        std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgramName);
        return kBadUsage;
    }
    const CommandOptions& options = std::get<CommandOptions>(parsed);
    // When both --help and --version are given, help wins.
    if (options.help) {
        std::fputs(HelpText().c_str(), stdout);
        return kAllHandled;
    }
    if (options.version) {
        std::printf("%s %s\n", kProgramName, TAVELIN_VERSION);
        return kAllHandled;
    }
    // First of all, what a run cut short by a kill or a power loss left changed.
    RepairInterruptedRuns();
    CatchStopSignals();
    return RunCommand(options);
}

} // namespace tavelin::cli
