/*
 * Writes young files of the given names into a tree folder and runs a whole run over it through
 * RunControl, with defragmenting off. Then it checks both the log in memory and the Tavelin.log
 * saved beside the files. Each name must appear once, in its written form, at the end of a line,
 * and every saved line must end in CRLF.
 */
#include "LoggedNames.h"

#include "FakeRunServices.h"
#include "RecordingWindow.h"
#include "RunTestFiles.h"
#include "run/RunControl.h"
#include "support/FileWriting.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavelin::test {

void ExpectEachNameOnALineOfItsOwn(const std::vector<LoggedName>& names,
                                   const std::filesystem::path& folder,
                                   const std::string& folderText) {
    std::filesystem::create_directories(folder / "tree");
    for (const LoggedName& name : names) {
        // Building the path from a u8string makes std::filesystem take the bytes as UTF-8 rather
        // than in the native narrow encoding.
        const std::u8string utf8(name.name.begin(), name.name.end());
        WriteFile(folder / "tree" / std::filesystem::path(utf8), "young");
    }
    // The temporary folder's file system need not compress: no file here
    // is old enough to be changed.
    const FakeRunServices services;
    RecordingWindow window;
    window.path = folderText + "tree\\*";
    window.doDefrag = false;
    RunControl control(window, folderText);
    control.bGoClick();

    // The listing's line, one line per file, the percentage and the summary.
    const std::string saved = ReadBytes(folder / "Tavelin.log");
    // With two names the run logs five lines: the listing's line, one for each file, the
    // percentage and the summary.
    const auto lineCount = std::ssize(names) + 3;
    const std::vector<std::string> log = control.FLog.Lines();
    EXPECT_EQ(std::ssize(log), lineCount);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), lineCount) << saved;
    // Matching both the '\n' and the '\r' counts to the line count shows that no name brings an
    // extra break of either kind into the saved file.
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\r'), lineCount) << saved;
    for (const LoggedName& name : names) {
        const std::string line =
            " No Action Necessary... - " + folderText + "tree\\" + name.written;
        // Exactly one match per name, so a name logged twice fails here.
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [&](const std::string& logged) { return logged.ends_with(line); }),
                  1)
            << name.written;
        EXPECT_NE(saved.find(line + "\r\n"), std::string::npos) << name.written;
    }
    EXPECT_TRUE(log.back().starts_with("Done.  Log file saved to Tavelin.log. - Files"));
}

} // namespace tavelin::test
