/*
 * Tells whether the volume holding a folder supports file compression, reading its flags through a
 * replaceable call table.
 */
#include "platform/VolumeCompression.h"

#include "platform/win32/OwnedHandle.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/VolumeCalls.h"

#include <optional>
#include <string>

namespace tavelin {

namespace win32 {

// Holds the system's own function until a test replaces it.
VolumeCalls g_volumeCalls = {GetVolumeInformationByHandleW};

} // namespace win32

bool VolumeCompresses(std::string_view folder) {
    const std::optional<std::wstring> text = win32::SystemPathText(folder);
    // A path with a zero character, a folder that cannot be opened, or a failed query all answer
    // true, the same as a volume that compresses.
    if (!text)
        return true;
    // The folder's own volume, wherever it is mounted; its attributes
    // alone are read.
    const win32::KernelHandle opened(CreateFileW(
        text->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    DWORD flags = 0;
    if (!opened || !win32::g_volumeCalls.getVolumeInformationByHandle(
                       opened.get(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        return true;
    return (flags & FILE_FILE_COMPRESSION) != 0;
}

} // namespace tavelin
