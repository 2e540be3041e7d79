#pragma once

#include "run/RunServices.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tavelin::test {

// A change of compression that the double was asked to make.
struct CompressionChange {
    std::string path;
    CompressionState state = CompressionState::None;
    friend bool operator==(const CompressionChange&, const CompressionChange&) = default;
};

// The run's services in its unit tests, in place while the object lives: a
// tick counter that the test sets, so that the test decides when 50 ms or
// 5 s have passed (each reading returns ticks and then advances it by
// tickStep), the number of files in flight, the program's unless set,
// volumes that compress, and,
// once asked for, a double for the change of a file's compression.
class FakeRunServices : public RunServices {
public:
    FakeRunServices();
    ~FakeRunServices() override;
    FakeRunServices(const FakeRunServices&) = delete;
    FakeRunServices& operator=(const FakeRunServices&) = delete;

    std::uint32_t TickCount() const override;
    SystemStatus SetCompression(std::string_view path, ListedFile& file, CompressionState state,
                                DecompressionRoom& room,
                                const std::stop_token& stop) const override;
    bool VolumeCompresses(std::string_view folder) const override;
    unsigned FilesInFlight() const override;

    // From now on the double changes files instead of the system, which
    // cannot here (Wine has no NTFS compression; btrfs needs a mount): each
    // change of a writable file is recorded and then succeeds, or fails with
    // failureCode when that is not 0; it finishes whatever the stop says. As
    // the system's call does, it refuses
    // a read-only file with the access-denied code and leaves it unrecorded;
    // an entry that is no file (gone, or a folder) goes to the system's call,
    // which fails for it on every file system. Call before the run starts.
    void DoubleTheChanges(std::uint32_t failureCode = 0);
    // What the double was asked to change, in the order asked (which, with
    // several files in flight, need not be the list's).
    std::vector<CompressionChange> Changes() const;

    mutable std::uint32_t ticks = 1000000;
    std::uint32_t tickStep = 0;
    unsigned filesInFlight = 0;
    // Whether the test's folders can compress: so taken unless a test asks
    // for the system's own answer, which for temporary folders under Wine,
    // or on Linux off btrfs, is no.
    bool volumesCompress = true;
    // Runs before each change of a file, on the worker thread that makes it,
    // once the file is open and writable.
    std::function<void()> beforeChange;

private:
    SystemStatus ChangeByDouble(std::string_view path, CompressionState state) const;

    bool m_doubled = false;
    std::uint32_t m_failureCode = 0;
    mutable std::mutex m_mutex;
    mutable std::vector<CompressionChange> m_changes;
};

} // namespace tavelin::test
