/*
 * Sets up each test's run context as a click on Go would leave it after the listing. Lists files
 * into a shared list while adding their sizes to the run's listed total, and runs the file pass
 * over a list, returning the lines it logged. OtherRun keeps its contexts in a deque, so
 * references it returned stay valid as more are added.
 */
#include "FilePassTesting.h"

#include "platform/DateTime.h"
#include "run/FilePass.h"
#include "run/RunLogLines.h"

namespace tavelin::test {

FileTime DaysBeforeRunStart(long double days, std::int64_t extraIntervals) {
    // Days are scaled to 100 ns intervals before truncation: 1.5 days is 1'296'000'000'000
    // intervals before the start, less extraIntervals.
    return FileTime::FromInt64(kRunStartFileTime -
                               static_cast<std::int64_t>(days * kIntervalsPerDay) - extraIntervals);
}

FilePassTest::FilePassTest() {
    SetUpRun(run);
}

void FilePassTest::SetUpRun(RunContext& context) {
    // Converted as the files' times are, so that the ages come out exact in
    // any time zone: a file of exactly 90 days is 90 days old.
    context.RunStart = LocalDateTimeFromFileTime(FileTime::FromInt64(kRunStartFileTime));
    context.DayCount = 90;
    context.LastRefreshTick = services.ticks;
    context.display = {"Building File List... (takes about five minutes)", "Waiting...",
                       "Percent of Files Compressed: ?", 0};
}

RunContext& FilePassTest::OtherRun() {
    RunContext& context = m_otherRuns.emplace_back(window);
    SetUpRun(context);
    return context;
}

void FilePassTest::Add(const std::string& name, std::int64_t size, FileTime lastWrite,
                       std::uint32_t attributes) {
    list->Add(folderText + name, TCustomSearchRecObj{size, lastWrite, attributes, {}});
    // Kept in step with the list, so the pass sees a listed total that matches the files added.
    run.FTotalListedBytes += size;
}

void FilePassTest::Pass() {
    log = PassOver(list, run);
}

std::vector<std::string> FilePassTest::PassOver(std::shared_ptr<TStringList> files,
                                                RunContext& values) {
    RunFilePass(std::move(files), values);
    return values.FLog.Lines();
}

} // namespace tavelin::test
