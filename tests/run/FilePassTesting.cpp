#include "FilePassTesting.h"

#include "platform/DateTime.h"
#include "run/FilePass.h"
#include "run/RunLogLines.h"
#include "run/RunState.h"

namespace tavelin::test {

FileTime DaysBeforeRunStart(long double days, std::int64_t extraIntervals) {
    return FileTime::FromInt64(kRunStartFileTime -
                               static_cast<std::int64_t>(days * kIntervalsPerDay) - extraIntervals);
}

FilePassTest::FilePassTest() {
    StopRequested = false;
    // Converted as the files' times are, so that the ages come out exact in
    // any time zone: a file of exactly 90 days is 90 days old.
    run.RunStart = LocalDateTimeFromFileTime(FileTime::FromInt64(kRunStartFileTime));
    run.DayCount = 90;
    run.LastRefreshTick = services.ticks;
    run.display = {"Building File List... (takes about five minutes)", "Waiting...",
                   "Percent of Files Compressed: ?", 0};
}

void FilePassTest::Add(const std::string& name, std::int64_t size, FileTime lastWrite,
                       std::uint32_t attributes) {
    list->Add(folderText + name, TCustomSearchRecObj{size, lastWrite, attributes, {}});
    run.TotalListedBytes += size;
}

void FilePassTest::Pass() {
    log = PassOver(list, run);
}

std::vector<std::string> FilePassTest::PassOver(std::shared_ptr<TStringList> files,
                                                RunValues& values) {
    RunLogLines lines;
    RunFilePass(std::move(files), values, window, lines);
    return lines.Lines();
}

} // namespace tavelin::test
