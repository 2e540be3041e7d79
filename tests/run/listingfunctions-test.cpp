/*
 * Checks the listing's file filter and its stop poll against a fake tick counter and a window that
 * records its pumps. The fixture builds a run context on that window and an active run scope over
 * it, so RunFileFilter and RunStopPoll, called with no context, read and change this one, as the
 * checks on run show. SetUp sets LastPollTick to the fake counter, so no pump is due when a test
 * starts. The filter test checks which attribute words are taken and how the listed byte total
 * grows; the poll tests check the pump interval, when a stop is reported and the counter wrap.
 */
#include "run/ListingFunctions.h"

#include "FakeRunServices.h"
#include "RecordingWindow.h"
#include "platform/FileAttributes.h"
#include "run/RunContext.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

class ListingFunctions : public ::testing::Test {
protected:
    void SetUp() override { run.LastPollTick = services.ticks; }

    test::FakeRunServices services;
    test::RecordingWindow window;
    RunContext run{window};
    // A reference, so each check reads the run's total as it stands at that moment.
    std::int64_t& listedBytes = run.FTotalListedBytes;
    // Declared after run: members are built in declaration order, so the context exists before the
    // scope is made over it.
    ActiveRunScope scope{run};
};

TEST_F(ListingFunctions, FilterTakesFilesOnlyAndTotalsTheirSizes) {
    struct Case {
        std::uint32_t attributes;
        bool taken;
    } const cases[] = {
        {0, true},
        {faArchive, true},
        {faReadOnly | faHidden | faArchive, true},
        {faCompressed, true},
        {faReparsePoint, true},
        {faDirectory, false},
        {faDirectory | faHidden, false},
        {faSysFile, false},
        {faSysFile | faReparsePoint, false},
    };
    // The run's total starts at 1, not 0, before any entry is taken, so the expected sum starts
    // there too.
    std::int64_t expectedTotal = 1;
    // Sizes triple from case to case (1000, 3000, 9000, ...), so every set of taken entries gives
    // a different sum. The five taken cases give 1 + 1000 + 3000 + 9000 + 27000 + 81000 = 121001,
    // and a wrongly taken or skipped entry changes that sum.
    std::int64_t size = 1000;
    for (const Case& c : cases) {
        TSearchRec entry;
        entry.EntryAttributes = c.attributes;
        entry.EntrySize = size;
        // On failure the attribute word is printed in hex.
        EXPECT_EQ(RunFileFilter(63, entry), c.taken) << std::hex << c.attributes;
        if (c.taken) {
            expectedTotal += size;
        }
        size *= 3;
    }
    EXPECT_EQ(listedBytes, expectedTotal);

    TSearchRec large;
    // Five billion bytes is past the 32-bit range, so this checks that one entry's size is added
    // in full to the 64-bit total.
    large.EntrySize = 5'000'000'000;
    EXPECT_TRUE(RunFileFilter(63, large));
    EXPECT_EQ(listedBytes, expectedTotal + 5'000'000'000);
}

// Exactly 50 ticks after the last poll is not yet due; 51 is. The pump also moves LastPollTick, so
// a call straight after it does not pump again.
TEST_F(ListingFunctions, StopPollPumpsAtMostOncePer50Milliseconds) {
    EXPECT_TRUE(RunStopPoll());
    EXPECT_EQ(window.pumps, 0);

    services.ticks = run.LastPollTick + 50;
    EXPECT_TRUE(RunStopPoll());
    EXPECT_EQ(window.pumps, 0);

    services.ticks = run.LastPollTick + 51;
    EXPECT_TRUE(RunStopPoll());
    EXPECT_EQ(window.pumps, 1);
    EXPECT_EQ(run.LastPollTick, services.ticks);

    EXPECT_TRUE(RunStopPoll());
    EXPECT_EQ(window.pumps, 1);
}

// The stop set inside the pump does not change that call's result, which was decided before it.
// The next call reports it, and later calls keep reporting it without pumping.
TEST_F(ListingFunctions, StopDeliveredByThePollsOwnPumpIsReportedByTheNextCall) {
    window.onPump = [this] { run.StopRequested = true; };
    services.ticks = run.LastPollTick + 51;
    EXPECT_TRUE(RunStopPoll());
    EXPECT_EQ(window.pumps, 1);
    EXPECT_FALSE(RunStopPoll());
    EXPECT_FALSE(RunStopPoll());
    EXPECT_EQ(window.pumps, 1);
}

TEST_F(ListingFunctions, StopPollTakesLastPollTickAfterThePump) {
    // A pump that takes 30 ms: the next pump is due 50 ms after its end.
    window.onPump = [this] { services.ticks += 30; };
    services.ticks = run.LastPollTick + 100;
    RunStopPoll();
    // The tick is read after the pump returns: 100 + 30 past the old value, not 100.
    EXPECT_EQ(run.LastPollTick, services.ticks);
}

// The distance is unsigned: from 0xFFFFFFF0 to 0x10 is 16 + 16 = 32 ticks, so no pump; to 0x23 it
// is 16 + 35 = 51, so one pump.
TEST_F(ListingFunctions, StopPollMeasuresAcrossTheTickCounterWrap) {
    run.LastPollTick = 0xFFFFFFF0u;
    services.ticks = 0x10; // 32 ms later
    RunStopPoll();
    EXPECT_EQ(window.pumps, 0);
    services.ticks = 0x23; // 51 ms later
    RunStopPoll();
    EXPECT_EQ(window.pumps, 1);
    EXPECT_EQ(run.LastPollTick, 0x23u);
}

} // namespace
} // namespace tavelin
