#pragma once

#include "FakeRunServices.h"
#include "RecordingWindow.h"
#include "filelist/StringList.h"
#include "platform/FileAttributes.h"
#include "platform/FileTime.h"
#include "run/RunContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tavelin::test {

inline constexpr std::int64_t kIntervalsPerDay = 864'000'000'000;
// The moment the tests' runs start.
inline constexpr std::int64_t kRunStartFileTime = (109205 + 45000) * kIntervalsPerDay;

// The FileTime this many days, and intervals of 100 ns, before the run starts.
FileTime DaysBeforeRunStart(long double days, std::int64_t extraIntervals = 0);

// The per-file pass over a list that the test makes, with the window, the
// services and the values a click on Go hands it after the listing.
class FilePassTest : public ::testing::Test {
protected:
    FilePassTest();

    // Lists folderText + name, as the listing would with this record.
    void Add(const std::string& name, std::int64_t size, FileTime lastWrite,
             std::uint32_t attributes = faArchive);
    // The pass over the list; its lines go to log.
    void Pass();
    // The log's lines of a pass over files.
    std::vector<std::string> PassOver(std::shared_ptr<TStringList> files, RunContext& values);
    // A context of its own for another pass, set up as run is at the start.
    RunContext& OtherRun();

    // The folder, in program syntax with its trailing backslash, that Add lists in.
    std::string folderText = "C:\\";
    FakeRunServices services;
    RecordingWindow window;
    std::shared_ptr<TStringList> list = std::make_shared<TStringList>();
    RunContext run{window};
    std::vector<std::string> log;

private:
    void SetUpRun(RunContext& context);

    std::deque<RunContext> m_otherRuns;
};

} // namespace tavelin::test
