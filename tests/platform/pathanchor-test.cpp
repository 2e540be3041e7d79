#include "platform/PathAnchor.h"

#include "platform/DirectorySearch.h"
#include "platform/ListedFile.h"
#include "platform/Paths.h"
#include "platform/posix/DriveMapping.h"
#include "support/FileProbe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

// Below the anchored folder no path leads through a symbolic link, whatever
// the names hold; the colon, a separator in the program's paths, is a
// character of names on Linux.
TEST(PathAnchor, NoPathBelowTheFolderLeadsThroughALink) {
    const test::TempDir root;
    SetDriveRoot(root.path());
    fs::create_directories(root.path() / "outside");
    fs::create_directories(root.path() / "tree" / "real:folder");
    for (const char* name : {"a", "c:d"}) {
        test::WriteFile(root.path() / "outside" / name, "outside");
        test::WriteFile(root.path() / "tree" / "real:folder" / name, "inside");
    }
    for (const char* link : {"link", "link:colon"})
        fs::create_directory_symlink(root.path() / "outside", root.path() / "tree" / link);

    const PathAnchor anchor("C:\\tree\\");
    for (const char* path : {"C:\\tree\\link\\a", "C:\\tree\\link\\c:d", "C:\\tree\\link:colon\\a",
                             "C:\\tree\\link:colon\\c:d"}) {
        EXPECT_EQ(ListedFile::Open(path, {}).Status(), SystemStatus::FromErrno(ELOOP)) << path;
    }
    for (const char* pattern : {"C:\\tree\\link\\*", "C:\\tree\\link:colon\\*"}) {
        DirectorySearch search;
        FindData entry;
        EXPECT_EQ(search.First(pattern, SearchDetail::Full, entry), SystemStatus::FromErrno(ELOOP))
            << pattern;
    }
    // Names with a colon below a real folder are found and opened.
    DirectorySearch search;
    FindData entry;
    EXPECT_TRUE(search.First("C:\\tree\\real:folder\\c*", SearchDetail::Full, entry).Succeeded());
    EXPECT_EQ(entry.FileName, "c:d");
    EXPECT_TRUE(ListedFile::Open("C:\\tree\\real:folder\\c:d", entry.Identity).Succeeded());
    SetDriveRoot("/");
}

} // namespace
} // namespace tavelin
