/*
 * Checks ToPosixPath and FromPosixPath, which map between drive-letter paths and POSIX paths, with
 * drive C: at / by default or at the folder given to SetDriveRoot. Paths that have no counterpart
 * map to nullopt. ExeDir is checked to map back to the running executable's folder, whatever the
 * drive root and the current folder. The fixture puts the root back at / after each test.
 */
#include "platform/Paths.h"
#include "platform/posix/DriveMapping.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

class DriveMapping : public ::testing::Test {
protected:
    // Restores the default root so a rooted drive does not leak into later tests.
    void TearDown() override { SetDriveRoot("/"); }
};

struct MappingCase {
    std::string programPath;
    // nullopt means the path names nothing on the other side.
    std::optional<std::string> posixPath;
};

TEST_F(DriveMapping, DriveCIsTheRootAndOtherDrivesNameNothing) {
    // Drive letters match in either case, and either slash is accepted. "C:" alone becomes "." and
    // drive-relative paths stay relative. Other drives, UNC paths and paths holding a NUL have no
    // mapping.
    const MappingCase cases[] = {
        {"C:\\", "/"},
        {"C:\\home\\ann\\*", "/home/ann/*"},
        {"c:\\home", "/home"},
        {"C:/home", "/home"},
        {"\\home\\ann", "/home/ann"},
        {"C:", "."},
        {"C:*.*", "*.*"},
        {"C:sub\\name", "sub/name"},
        {"sub\\name", "sub/name"},
        {"*", "*"},
        {"", ""},
        {"C:\\with blank\\\"quoted\"", "/with blank/\"quoted\""},
        {"D:\\home", std::nullopt},
        {"d:", std::nullopt},
        {"\\\\server\\share\\file", std::nullopt},
        {std::string("C:\\a\0b", 6), std::nullopt},
    };
    for (const MappingCase& c : cases)
        EXPECT_EQ(ToPosixPath(c.programPath), c.posixPath) << c.programPath;
}

TEST_F(DriveMapping, RootedDriveMapsBothWays) {
    SetDriveRoot("/srv/drive/");
    const MappingCase toPosix[] = {
        {"C:\\", "/srv/drive/"},
        {"C:\\a\\b.txt", "/srv/drive/a/b.txt"},
        {"C:a", "a"},
    };
    for (const MappingCase& c : toPosix)
        EXPECT_EQ(ToPosixPath(c.programPath), c.posixPath) << c.programPath;

    // The root must be followed by a separator or the end: /srv/drivex is not inside /srv/drive.
    // Relative paths and names holding a backslash cannot be written as drive paths.
    const MappingCase fromPosix[] = {
        {"/srv/drive", "C:\\"},
        {"/srv/drive/", "C:\\"},
        {"/srv/drive/a/b.txt", "C:\\a\\b.txt"},
        {"/srv/drivex/a", std::nullopt},
        {"/srv", std::nullopt},
        {"relative/a", std::nullopt},
        {"/srv/drive/back\\slash", std::nullopt},
    };
    for (const MappingCase& c : fromPosix)
        EXPECT_EQ(FromPosixPath(c.programPath), c.posixPath) << c.programPath;
}

TEST_F(DriveMapping, FromPosixPathOnTheWholeTree) {
    EXPECT_EQ(FromPosixPath("/"), "C:\\");
    EXPECT_EQ(FromPosixPath("/home/ann/x y"), "C:\\home\\ann\\x y");
    EXPECT_EQ(ToPosixPath(*FromPosixPath("/home/ann/x y")), "/home/ann/x y");
}

fs::path exeFolder() {
    // /proc/self/exe links to the absolute path of the running binary.
    return fs::read_symlink("/proc/self/exe").parent_path();
}

fs::path resolvedLogPath() {
    // ExeDir must end in a backslash so that a file name can be appended directly. absolute
    // resolves a relative result against the current folder, and lexically_normal removes "." and
    // ".." parts so the paths compare equal.
    const std::string exeDir = ExeDir();
    EXPECT_TRUE(exeDir.ends_with('\\')) << exeDir;
    const std::optional<std::string> posix = ToPosixPath(exeDir + "Tavelin.log");
    EXPECT_TRUE(posix.has_value()) << exeDir;
    return fs::absolute(posix.value_or("")).lexically_normal();
}

TEST_F(DriveMapping, ExeDirMapsBackToTheExecutablesFolder) {
    EXPECT_EQ(ExeDir(), *FromPosixPath(exeFolder().string()) + "\\");
    EXPECT_EQ(resolvedLogPath(), exeFolder() / "Tavelin.log");
}

TEST_F(DriveMapping, ExeDirOutsideARootedDriveStillMapsBack) {
    // The executable lies outside this root, yet ExeDir must still give a C: path that resolves
    // back to it.
    SetDriveRoot("/nonexistent-drive-root");
    EXPECT_TRUE(ExeDir().starts_with("C:")) << ExeDir();
    EXPECT_EQ(resolvedLogPath(), exeFolder() / "Tavelin.log");

    const fs::path previous = fs::current_path();
    // The result must not depend on the current folder, so it is checked from three different
    // ones.
    for (const fs::path& current : {fs::path("/"), exeFolder(), exeFolder().parent_path()}) {
        fs::current_path(current);
        EXPECT_EQ(resolvedLogPath(), exeFolder() / "Tavelin.log") << current;
    }
    // The saved current folder is restored so later tests are unaffected.
    fs::current_path(previous);
}

} // namespace
} // namespace tavelin
