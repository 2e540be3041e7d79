/*
 * Runs one file's step on real files in a temporary folder, with the double making the compression
 * change. Step puts the file in a one-entry list and calls RunFileStep for index 0, recording
 * through the observer the status given when the file was opened and the file's permissions at the
 * moment it is ready. A read-only file must be writable at that moment and read-only afterwards
 * for each kind of change and for a failed one, and a file absent since the listing fails with the
 * system's code.
 */
#include "FakeRunServices.h"
#include "FilePermissions.h"
#include "platform/FileAttributes.h"
#include "run/FileStep.h"
#include "support/FileWriting.h"
#include "support/OwnStateFolder.h"
#include "support/ProgramFolder.h"
#include "support/SystemErrorCodes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

using test::kReadOnly;
using test::PermissionsOf;

// One file's step on real files, the change made by the double.
class FileStep : public ::testing::Test {
protected:
    FileStep() { services.DoubleTheChanges(); }

    // A read-only file of this name, and the record the listing gives it.
    TCustomSearchRecObj ReadOnlyFile(const std::string& name) const {
        const fs::path file = scratch.path() / name;
        test::WriteFile(file, "data");
        fs::permissions(file, kReadOnly);
        // Size 4 matches the four bytes written, and the attributes are what a listing reports for
        // a read-only file.
        return TCustomSearchRecObj{4, {}, faReadOnly | faArchive, {}};
    }

    // The step, noting what its observer was told.
    FileStepResult Step(const std::string& name, const TCustomSearchRecObj& record,
                        FileChange change) {
        const fs::path file = scratch.path() / name;
        TStringList list;
        list.Add(folder.text() + name, record);
        // The ready callback reads the permissions through a reference to the local path, which
        // stays alive because RunFileStep runs to its end before Step returns.
        return RunFileStep(list, 0, change, room,
                           {.opened = [this](SystemStatus status) { opened = status; },
                            .ready = [&] { readyPermissions = PermissionsOf(file); }});
    }

    const test::TempDir scratch;
    const test::ProgramFolder folder{scratch.path()};
    const test::OwnStateFolder stateFolder;
    test::FakeRunServices services;
    DecompressionRoom room;
    std::optional<SystemStatus> opened;
    std::optional<fs::perms> readyPermissions;
};

TEST_F(FileStep, ReadOnlyFileIsWritableForItsChangeAndReadOnlyAfterWhatEverTheChangeCameTo) {
    struct Case {
        FileChange change;
        std::uint32_t failureCode;
    } const cases[] = {
        {FileChange::Compress, 0},
        {FileChange::Decompress, 0},
        {FileChange::None, 0},
        {FileChange::Compress, test::kNotSupportedCode},
    };
    int fileNumber = 0;
    for (const Case& c : cases) {
        const std::string name = "file" + std::to_string(fileNumber++);
        SCOPED_TRACE(name);
        // The double is re-armed for each case; a code of 0 lets the change succeed.
        services.DoubleTheChanges(c.failureCode);
        // Changes accumulate across the loop's cases, so the count is compared with the number
        // before this step.
        const std::size_t changesBefore = services.Changes().size();
        // The fixture's observer records are cleared so that one case's values cannot pass for the
        // next case's.
        opened.reset();
        readyPermissions.reset();

        const FileStepResult result = Step(name, ReadOnlyFile(name), c.change);

        EXPECT_EQ(opened, SystemStatus());
        ASSERT_TRUE(readyPermissions.has_value());
        EXPECT_NE(*readyPermissions & fs::perms::owner_write, fs::perms::none);
        EXPECT_EQ(PermissionsOf(scratch.path() / name), kReadOnly);
        // FileChange::None still makes the file writable and then restores it, but asks nothing of
        // the double.
        EXPECT_EQ(services.Changes().size(),
                  changesBefore + (c.change == FileChange::None ? 0 : 1));
        if (c.failureCode == 0) {
            EXPECT_TRUE(result.Succeeded());
        } else {
            EXPECT_EQ(result.status, SystemStatus::Failure(c.failureCode));
            // A failed change is reported at the Changing stage, while the check above shows that
            // read-only was restored anyway.
            EXPECT_EQ(result.stage, StepStage::Changing);
        }
    }
}

TEST_F(FileStep, FileGoneSinceTheListingFailsWithTheSystemsCodeAndIsNotChanged) {
    // No file of this name is ever written, so the step fails on opening before any change.
    const FileStepResult result =
        Step("missing", TCustomSearchRecObj{4, {}, faArchive, {}}, FileChange::Compress);
    EXPECT_EQ(result.status, SystemStatus::Failure(test::kFileNotFoundCode));
    EXPECT_TRUE(services.Changes().empty());
}

} // namespace
} // namespace tavelin
