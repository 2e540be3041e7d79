/*
 * Implements the test double of the run's services. The constructor puts the object in place as
 * the current RunServices and the destructor removes it; each override answers from the test's
 * fields when set and otherwise falls back to RunServices. Compression changes go to the recording
 * double once DoubleTheChanges has been called.
 */
#include "FakeRunServices.h"

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "support/SystemErrorCodes.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace tavelin::test {

namespace {

namespace fs = std::filesystem;

// Without any write permission, which is how both systems show read-only.
bool isReadOnly(std::string_view path) {
    // A path SystemPath cannot convert counts as not read-only.
    const std::optional<fs::path> file = SystemPath(path);
    constexpr fs::perms kWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    std::error_code unknown;
    // When status fails, permissions are perms::unknown, whose write bits make the file count as
    // writable.
    return file && (fs::status(*file, unknown).permissions() & kWrite) == fs::perms::none;
}

} // namespace

FakeRunServices::FakeRunServices() {
    // Only one double can be current; the destructor clears the slot whichever is current then.
    RunServices::SetCurrent(this);
}

FakeRunServices::~FakeRunServices() {
    RunServices::SetCurrent(nullptr);
}

// Returns the current reading and then advances it; with tickStep 0 time stands still.
std::uint32_t FakeRunServices::TickCount() const {
    const std::uint32_t now = ticks;
    ticks += tickStep;
    return now;
}

SystemStatus FakeRunServices::SetCompression(std::string_view path, ListedFile& file,
                                             CompressionState state, DecompressionRoom& room,
                                             const std::stop_token& stop) const {
    // Runs before either path, so the hook sees system and double changes alike.
    if (beforeChange)
        beforeChange();
    // Only existing files go to the double; other entries reach the system's call.
    if (m_doubled && IsExistingFile(path))
        return ChangeByDouble(path, state);
    return RunServices::SetCompression(path, file, state, room, stop);
}

SystemStatus FakeRunServices::ChangeByDouble(std::string_view path, CompressionState state) const {
    // A read-only file is refused before recording, so Changes never lists it.
    if (isReadOnly(path))
        return SystemStatus::Failure(kAccessDeniedCode);
    {
        // Workers record concurrently, so the list is changed only under the lock.
        const std::lock_guard lock(m_mutex);
        m_changes.push_back({std::string(path), state});
    }
    // The change is recorded even when it then fails with the set code.
    if (m_failureCode != 0)
        return SystemStatus::Failure(m_failureCode);
    return {};
}

bool FakeRunServices::VolumeCompresses(std::string_view folder) const {
    return volumesCompress || RunServices::VolumeCompresses(folder);
}

unsigned FakeRunServices::FilesInFlight() const {
    // Zero means unset and defers to the program's own count.
    return filesInFlight != 0 ? filesInFlight : RunServices::FilesInFlight();
}

void FakeRunServices::DoubleTheChanges(std::uint32_t failureCode) {
    m_doubled = true;
    m_failureCode = failureCode;
}

std::vector<CompressionChange> FakeRunServices::Changes() const {
    const std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock, so the caller reads it without racing the workers.
    return m_changes;
}

} // namespace tavelin::test
