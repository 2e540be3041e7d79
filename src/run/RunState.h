#pragma once

#include "run/RunWindow.h"

#include <cstdint>

namespace tavelin {

// Set by a click on Stop; the listing's stop function and the pass read it.
extern bool StopRequested;
// True once Stop was clicked in this run, or the program was asked to end.
bool StopIsRequested() noexcept;

// Tick of the stop function's last pump; no run resets it.
extern std::uint32_t LastPollTick;

// What the listing's plain functions reach of the run in progress.
struct ActiveRun {
    RunWindow& window;
    std::int64_t& totalListedBytes;
};

// The run in progress, or null between runs. There is one run at a time.
extern ActiveRun* CurrentRun;

// Makes a run the current one for its lifetime.
class ActiveRunScope {
public:
    explicit ActiveRunScope(ActiveRun& run) noexcept { CurrentRun = &run; }
    ~ActiveRunScope() { CurrentRun = nullptr; }
    ActiveRunScope(const ActiveRunScope&) = delete;
    ActiveRunScope& operator=(const ActiveRunScope&) = delete;
};

} // namespace tavelin
