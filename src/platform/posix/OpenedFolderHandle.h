#pragma once

#include "platform/OpenedFolder.h"
#include "platform/posix/FileDescriptor.h"

namespace tavelin {

struct OpenedFolder::Handle {
    // Opened O_PATH: for opening what lies in the folder, and itself again.
    posix::FileDescriptor folder;
};

namespace posix {

// The entry name names in folder, opened with flags through no symbolic link
// and never out of folder (name is one component, never ".."); a link at
// name itself is opened only with O_PATH | O_NOFOLLOW, else fails ELOOP.
SystemResult<FileDescriptor> OpenBelow(const OpenedFolder& folder, std::string_view name,
                                       int flags);

} // namespace posix

} // namespace tavelin
