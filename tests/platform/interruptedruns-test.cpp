// The repair at start-up of what a killed run left: it takes back only the
// write permission a run of this user recorded, from the very file, while its
// mode is exactly what the run left; a planted or stale record changes nothing.
#include "platform/InterruptedRuns.h"

#include "platform/posix/ReadOnlyJournal.h"
#include "platform/posix/StatxAttributes.h"
#include "support/Attacker.h"
#include "support/FileProbe.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelin {
namespace {

namespace fs = std::filesystem;

// The mode the record says the file had before the run; a repair that takes the change back leaves
// the file at 0444.
constexpr mode_t kListedMode = 0444;
// The mode the run left on the file; a case whose record must be ignored expects the file still at
// 0644.
constexpr mode_t kRunsMode = 0644;

// Reads the mode with lstat, so a link's own mode is read rather than its target's. It masks to
// 07777 to drop the file-type bits before comparing with plain modes.
mode_t ModeOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(lstat(file.c_str(), &status), 0) << file;
    return status.st_mode & 07777;
}

// A file a killed run left writable, the record of it, and the state folder
// that the record is put in: each case changes one of them.
struct Scene {
    Scene() {
        // The state folder is made owner-only (0700), because the case with a group-writable
        // folder expects the journal in it to be ignored.
        fs::create_directory(stateFolder, stateHome.path());
        fs::permissions(stateFolder, fs::perms::owner_all);
        test::WriteFile(file, "data");
        chmod(file.c_str(), kRunsMode);
        // The record is taken after the file has been written and set to the run's mode, so it
        // describes this very file as the run left it.
        change = RecordOf(file);
        // The journal name ends in posix::kJournalEnding; several cases replace or redirect this
        // path.
        journal = stateFolder / ("readonly-1-1" + std::string(posix::kJournalEnding));
    }

    // Locates the file by path and fills a record with its statx identity, the mode before (0444),
    // the mode after (0644) and its path, plus the place the lookup found.
    static posix::RecordedWritePermission RecordOf(const fs::path& file) {
        SystemResult<posix::LocatedFile> located = posix::LocateByPath(file.string());
        EXPECT_TRUE(located.Succeeded()) << file;
        const struct statx& status = located.Value().status;
        posix::RecordedWritePermission record{
            {posix::IdentityFromStatx(status), 0, 0, kListedMode, kRunsMode, file.string()},
            located.Value().place};
        // Birth time is copied only when statx reported it; otherwise those fields keep the values
        // the record was built with.
        if (status.stx_mask & STATX_BTIME) {
            record.change.birthSeconds = status.stx_btime.tv_sec;
            record.change.birthNanoseconds = status.stx_btime.tv_nsec;
        }
        return record;
    }

    // Writes one complete journal line for the current record, so a case can alter `change` first
    // and have the journal carry the altered record.
    void WriteJournal() const { test::WriteFile(journal, posix::JournalLine(change)); }

    // Declared before stateFolder and file, which are initialised from these folders, so member
    // order must stay as it is.
    test::TempDir stateHome;
    test::TempDir files;
    const fs::path stateFolder = stateHome.path() / "tavelin";
    const fs::path file = files.path() / "kept read-only";
    posix::RecordedWritePermission change;
    fs::path journal;
};

TEST(InterruptedRuns, TakeBackOnlyTheirOwnRecordedChangeFromTheVeryFile) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> plant;
        mode_t modeAfter;
    } const cases[] = {
        {"the very file, as the run left it", [](Scene& scene) { scene.WriteJournal(); },
         kListedMode},
        {"a record cut short by the kill",
         [](Scene& scene) {
             const std::string line = posix::JournalLine(scene.change);
             // Drops the last character of the line, so the journal holds an incomplete record and
             // the mode must stay at 0644.
             test::WriteFile(scene.journal, line.substr(0, line.size() - 1));
         },
         kRunsMode},
        {"its mode changed since",
         [](Scene& scene) {
             scene.WriteJournal();
             // 0664 differs from the mode the record says the run left, so the repair must not
             // touch it.
             chmod(scene.file.c_str(), 0664);
         },
         0664},
        {"another file put at the recorded path, with the mode the run left",
         [](Scene& scene) {
             scene.WriteJournal();
             const fs::path another = scene.files.path() / "another";
             test::WriteFile(another, "another");
             chmod(another.c_str(), kRunsMode);
             // The rename puts a different file at the recorded path with the same mode 0644; only
             // its identity differs from the record.
             fs::rename(another, scene.file);
         },
         kRunsMode},
        {"a file born at another time",
         [](Scene& scene) {
             // Everything else matches the file, but the birth time is one second off, so the
             // record must not be taken for this file.
             ++scene.change.change.birthSeconds;
             scene.WriteJournal();
         },
         kRunsMode},
        {"a path through a symbolic link",
         [](Scene& scene) {
             fs::create_directory_symlink(scene.files.path(), scene.stateHome.path() / "link");
             // The recorded path reaches the very file, but through a link, so the repair must
             // refuse it.
             scene.change.change.path =
                 (scene.stateHome.path() / "link" / scene.file.filename()).string();
             scene.WriteJournal();
         },
         kRunsMode},
        {"a journal of another user's",
         [](Scene& scene) {
             scene.WriteJournal();
             test::GiveToAttacker(scene.journal);
         },
         kRunsMode},
        {"a journal planted by another user in a state folder everyone can write",
         [](Scene& scene) {
             // The folder becomes 0777, so another user can create a journal in it.
             fs::permissions(scene.stateFolder, fs::perms::all);
             test::LetAttackerReach(scene.stateFolder);
             // Another user writes a full, valid line as the journal; the empty reply means that
             // write succeeded.
             EXPECT_EQ(test::AttackOnce(
                           {"write", scene.journal.string(), posix::JournalLine(scene.change)}),
                       "");
         },
         kRunsMode},
        {"a journal of the user's in a state folder its group can write",
         [](Scene& scene) {
             scene.WriteJournal();
             // The folder becomes 0770: the journal is the user's own, but the folder is
             // group-writable.
             fs::permissions(scene.stateFolder, fs::perms::owner_all | fs::perms::group_all);
         },
         kRunsMode},
        {"a state folder that is a symbolic link",
         [](Scene& scene) {
             const fs::path elsewhere = scene.stateHome.path() / "elsewhere";
             fs::rename(scene.stateFolder, elsewhere);
             fs::create_directory_symlink(elsewhere, scene.stateFolder);
             // After the rename the state folder path is a link to "elsewhere", and the journal is
             // written there through the real folder.
             scene.journal = elsewhere / scene.journal.filename();
             scene.WriteJournal();
         },
         kRunsMode},
        {"a journal that is a symbolic link",
         [](Scene& scene) {
             const fs::path real = scene.stateHome.path() / "real.journal";
             test::WriteFile(real, posix::JournalLine(scene.change));
             // The journal path is a link to a file that holds a valid line.
             fs::create_symlink(real, scene.journal);
         },
         kRunsMode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh Scene, so no planted change carries over to the next case.
        Scene scene;
        c.plant(scene);
        // The variables are set after planting and are restored at the end of each pass, before
        // the Scene's folders are removed.
        const test::ScopedEnvironment stateHome("XDG_STATE_HOME", scene.stateHome.path().string());
        const test::ScopedEnvironment rootsFolder("TAVELIN_STATE_FOLDER",
                                                  scene.stateFolder.string());
        RepairInterruptedRuns();
        EXPECT_EQ(ModeOf(scene.file), c.modeAfter);
    }
}

// A journal whose lock is held belongs to a program still running: its
// changes are still to be taken back by that program itself.
TEST(InterruptedRuns, LeaveTheJournalOfARunningProgramAlone) {
    Scene scene;
    scene.WriteJournal();
    // The lock is taken on a separate descriptor of the journal, standing for a run that is still
    // going.
    const int held = open(scene.journal.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    {
        const test::ScopedEnvironment stateHome("XDG_STATE_HOME", scene.stateHome.path().string());
        const test::ScopedEnvironment rootsFolder("TAVELIN_STATE_FOLDER",
                                                  scene.stateFolder.string());
        RepairInterruptedRuns();
        // While the lock is held, the mode stays at the run's value and the journal is kept.
        EXPECT_EQ(ModeOf(scene.file), kRunsMode);
        EXPECT_TRUE(fs::exists(scene.journal));

        // Closing the descriptor releases the flock, so the next repair treats the journal as left
        // by a killed run.
        close(held);
        RepairInterruptedRuns();
    }
    // The second repair took the change back and removed the journal.
    EXPECT_EQ(ModeOf(scene.file), kListedMode);
    EXPECT_FALSE(fs::exists(scene.journal));
}

} // namespace
} // namespace tavelin
