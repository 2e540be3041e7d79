/*
 * Holds the active run in one file-wide pointer, set by ActiveRunScope's constructor and cleared
 * by its destructor. A stop signal counts the same as a click on Stop.
 */
#include "run/RunContext.h"

#include "platform/StopSignals.h"

namespace tavelin {

namespace {

RunContext* activeRun = nullptr;

} // namespace

bool RunContext::StopIsRequested() const noexcept {
    return StopRequested || StopSignalReceived();
}

RunContext* ActiveRun() noexcept {
    return activeRun;
}

ActiveRunScope::ActiveRunScope(RunContext& run) noexcept {
    activeRun = &run;
}

ActiveRunScope::~ActiveRunScope() {
    activeRun = nullptr;
}

} // namespace tavelin
