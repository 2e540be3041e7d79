// The failures of a file's step that only Linux lets a test provoke: the
// immutable flag refuses even root a change of permissions, and inode
// numbers show a file replaced since the listing. And what an owner does to
// the file's mode while the run goes on, which the step must not undo.
#include "FakeRunServices.h"
#include "FilePermissions.h"
#include "platform/FileAttributes.h"
#include "platform/ProgramErrors.h"
#include "run/FileStep.h"
#include "support/Attacker.h"
#include "support/FileWriting.h"
#include "support/OwnStateFolder.h"
#include "support/ProgramFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <optional>
#include <ostream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

using test::kReadOnly;
using test::PermissionsOf;

// Sets or clears the immutable flag, which needs root.
void SetImmutable(const fs::path& file, bool immutable) {
    // Reading the flags first means only the immutable bit is changed; every other flag is written
    // back as it was read.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    ASSERT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
    close(fd);
}

class FileStepPosix : public ::testing::Test {
protected:
    // The double is set in the constructor, so each test's changes are recorded and succeed unless
    // the test arranges otherwise.
    FileStepPosix() { services.DoubleTheChanges(); }

    void SetUp() override {
        // The file is written only after the root check, so a skipped test leaves no file and
        // TearDown's existence check keeps it from touching flags it could not set.
        if (geteuid() != 0)
            GTEST_SKIP() << "the immutable flag needs root";
        test::WriteFile(file, "data");
        fs::permissions(file, kReadOnly);
    }

    // An immutable file cannot be deleted, so the flag is cleared before the temporary folder is
    // removed.
    void TearDown() override {
        if (fs::exists(file))
            SetImmutable(file, false);
    }

    // The single entry is named as the program folder shows the file, and the step always
    // compresses index 0 using the fixture's room.
    FileStepResult Step(const FileStepObserver& observer = {}) {
        TStringList list;
        list.Add(folder.text() + "file", record);
        return RunFileStep(list, 0, FileChange::Compress, room, observer);
    }

    const test::TempDir scratch;
    const test::ProgramFolder folder{scratch.path()};
    const test::OwnStateFolder stateFolder;
    const fs::path file = scratch.path() / "file";
    test::FakeRunServices services;
    DecompressionRoom room;
    // Size 4 matches the written "data"; the listed identity stays empty unless a test fills it
    // in.
    TCustomSearchRecObj record{4, {}, faReadOnly | faArchive, {}};
};

TEST_F(FileStepPosix, ReadOnlyThatCannotBeClearedFailsBeforeAnyChange) {
    // With the flag set, even root's attempt to clear read-only fails with EPERM, so the step
    // stops before the double is asked for anything.
    SetImmutable(file, true);
    const FileStepResult result = Step();
    EXPECT_EQ(result.status, SystemStatus::FromErrno(EPERM));
    EXPECT_EQ(result.stage, StepStage::ClearingReadOnly);
    EXPECT_TRUE(services.Changes().empty());
    EXPECT_EQ(PermissionsOf(file), kReadOnly);
}

TEST_F(FileStepPosix, ReadOnlyThatCannotBeRestoredIsReportedAfterTheChange) {
    // Making the file immutable once it is ready lets the change through but blocks the restore of
    // read-only, so one change is recorded and the failure belongs to the restoring stage.
    const FileStepResult result =
        Step({.opened = {}, .ready = [this] { SetImmutable(file, true); }});
    EXPECT_EQ(result.status, SystemStatus::FromErrno(EPERM));
    EXPECT_EQ(result.stage, StepStage::RestoringReadOnly);
    EXPECT_EQ(services.Changes().size(), 1u);
}

TEST_F(FileStepPosix, FileThatCannotBeOpenedFailsAtOpeningAndIsNeverReady) {
    fs::remove(file);
    std::optional<SystemStatus> opened;
    bool ready = false;
    const FileStepResult result = Step(
        {.opened = [&](SystemStatus status) { opened = status; }, .ready = [&] { ready = true; }});
    // With the file removed, the opened observer receives the same ENOENT status the result
    // carries, and ready is never called.
    EXPECT_EQ(result.status, SystemStatus::FromErrno(ENOENT));
    EXPECT_EQ(result.stage, StepStage::Opening);
    EXPECT_EQ(opened, result.status);
    EXPECT_FALSE(ready);
}

TEST_F(FileStepPosix, FileReplacedSinceTheListingIsLeftAlone) {
    struct stat listed {};
    ASSERT_EQ(stat(file.c_str(), &listed), 0);
    // The device is real but the inode is one past the file's, so the identity can never match;
    // the step refuses the file at opening, before any change.
    record.ListedIdentity = {static_cast<std::uint64_t>(listed.st_dev),
                             static_cast<std::uint64_t>(listed.st_ino) + 1};
    const FileStepResult result = Step();
    EXPECT_EQ(result.status, SystemStatus::Failure(kErrorNotTheListedFile));
    EXPECT_EQ(result.stage, StepStage::Opening);
    EXPECT_TRUE(services.Changes().empty());
    EXPECT_EQ(PermissionsOf(file), kReadOnly);
}

// The file belongs to a real other user, who changes its mode before the
// step opens it or while the step has it writable.
struct OwnerModeCase {
    const char* name;
    // A null mode leaves the file as it is; otherwise the octal text is applied as that user.
    const char* modeBeforeStep;
    const char* modeDuringStep;
    fs::perms expected;

    // Lets gtest print the case by its name instead of its raw bytes.
    friend void PrintTo(const OwnerModeCase& owner, std::ostream* out) { *out << owner.name; }
};

class FileStepOwnerChange : public FileStepPosix,
                            public ::testing::WithParamInterface<OwnerModeCase> {};

TEST_P(FileStepOwnerChange, OwnersModeStandsAndOnlyWhatTheStepGaveIsTakenBack) {
    const OwnerModeCase& owner = GetParam();
    test::GiveToAttacker(file);
    test::LetAttackerReach(file);
    const auto setMode = [&](const char* mode) {
        if (mode != nullptr) {
            // The helper returns empty text when the other user has set the mode.
            ASSERT_EQ(test::AttackOnce({"mode", file.string(), mode}), "");
        }
    };
    setMode(owner.modeBeforeStep);
    const FileStepResult result =
        Step({.opened = {}, .ready = [&] { setMode(owner.modeDuringStep); }});
    // Each case must succeed and record one change whatever the owner did to the mode.
    EXPECT_TRUE(result.status.Succeeded()) << result.status.Code();
    EXPECT_EQ(services.Changes().size(), 1u);
    EXPECT_EQ(PermissionsOf(file), owner.expected);
}

// An untouched file ends read-only again, while a mode the owner set before the step or during it
// is the one the file keeps afterwards.
INSTANTIATE_TEST_SUITE_P(
    Modes, FileStepOwnerChange,
    ::testing::Values(OwnerModeCase{"Unchanged", nullptr, nullptr, kReadOnly},
                      OwnerModeCase{"MadeWritableAfterTheListing", "664", nullptr, fs::perms(0664)},
                      OwnerModeCase{"ChangedDuringTheStep", nullptr, "640", fs::perms(0640)}),
    [](const ::testing::TestParamInfo<OwnerModeCase>& param) { return param.param.name; });

} // namespace
} // namespace tavelin
