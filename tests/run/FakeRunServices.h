#pragma once

#include "run/RunServices.h"

#include <cstdint>
#include <functional>

namespace tavelin::test {

// The run's services in its unit tests, in place while the object lives: a
// tick counter that the test sets, so that the test decides when 50 ms or
// 5 s have passed (each reading returns ticks and then advances it by
// tickStep), and the number of files in flight, the program's unless set.
class FakeRunServices : public RunServices {
public:
    FakeRunServices() { RunServices::SetCurrent(this); }
    ~FakeRunServices() override { RunServices::SetCurrent(nullptr); }
    FakeRunServices(const FakeRunServices&) = delete;
    FakeRunServices& operator=(const FakeRunServices&) = delete;

    std::uint32_t TickCount() const override {
        const std::uint32_t now = ticks;
        ticks += tickStep;
        return now;
    }

    void SetCompression(ListedFile& file, CompressionState state) const override {
        if (beforeChange)
            beforeChange();
        RunServices::SetCompression(file, state);
    }

    unsigned FilesInFlight() const override {
        return filesInFlight != 0 ? filesInFlight : RunServices::FilesInFlight();
    }

    mutable std::uint32_t ticks = 1000000;
    std::uint32_t tickStep = 0;
    unsigned filesInFlight = 0;
    // Runs before each change of a file, on the worker thread that makes it,
    // once the file is open and writable.
    std::function<void()> beforeChange;
};

} // namespace tavelin::test
