#pragma once

#include "platform/SystemStatus.h"

#include <memory>
#include <string>
#include <string_view>

namespace tavelin {

// Writes a file that takes the place of the one at path only when it is
// complete. On Linux it is a new file beside it, for its owner's eyes only
// (mode 0600), made without a name where the file system allows (else
// created without following a link), and named, synced and renamed over the
// old name only when complete, so a link planted there is replaced and never
// written through, and a program killed or a crash leaves the old file whole
// and, but for the moment between naming and renaming, no file of its own.
// On Windows it is likewise a new file beside it, created only where no entry
// has its name, flushed and then moved over the old name; an elevated run's
// file may be opened only by its user, the Administrators and the system.
class FileReplacement {
public:
    enum class Naming {
        // Unnamed until complete where the system allows, else named at once.
        Either,
        // Unnamed until complete, or no file at all: for a file written over
        // a long time, which a program killed meanwhile must not leave behind.
        UnnamedOnly,
    };

    // Nothing is created when the folder cannot be written, or the file
    // cannot be named as asked; Write and Commit then fail with the code why.
    explicit FileReplacement(std::string_view path, Naming naming = Naming::Either);
    // Discards a file not committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The bytes are gathered and written in large pieces. After a failure
    // nothing more is written, and every later call fails with it.
    SystemStatus Write(std::string_view bytes);

    // Whether the file is being written: nothing failed so far.
    bool Writing() const noexcept { return m_failure.Succeeded(); }

    // Puts the file in place; fails, with the old file left as it was where
    // the system allows, when anything on the way failed.
    SystemStatus Commit();

private:
    // Each system's file being written, and how it is put in place.
    struct Target;
    struct TargetDeleter {
        void operator()(Target* target) const noexcept;
    };
    using TargetPointer = std::unique_ptr<Target, TargetDeleter>;
    static SystemResult<TargetPointer> CreateTarget(std::string_view path, Naming naming);
    static SystemStatus WriteAll(Target& target, std::string_view bytes);
    static SystemStatus PutInPlace(Target& target);

    SystemStatus Flush();

    TargetPointer m_target;
    std::string m_buffer;
    // The first failure; every call after it gives it again.
    SystemStatus m_failure;
};

} // namespace tavelin
