#pragma once

#include "platform/OpenedFolder.h"
#include "platform/win32/OwnedHandle.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tavelin {

struct OpenedFolder::Handle {
    // Opened for listing and for opening what lies in it; sharing everything,
    // so that its users can still rename and delete it.
    win32::KernelHandle folder;
    // The folder's path text, ending in a backslash unless empty: what names
    // its entries in the records of a run.
    std::string text;
    // The final path of the folder that was opened by its text, which every
    // folder and file opened below it must still lie under.
    std::shared_ptr<const std::wstring> bound;
    // The volume's serial number, which with a file ID tells a file.
    std::uint32_t volumeSerial = 0;
    // A drive's root folder, whose search Windows gives no "." or "..".
    bool driveRoot = false;
};

} // namespace tavelin
