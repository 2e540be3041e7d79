// The volume check against Wine's drives, which report no compression, and
// against a volume call that says what Windows says of NTFS.
#include "platform/VolumeCompression.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/VolumeCalls.h"
#include "support/TempDir.h"
#include "support/win32/NtfsVolumeFlags.h"

#include <gtest/gtest.h>

#include <string>
#include <windows.h>

namespace tavelin {
namespace {

std::string folderText(const std::filesystem::path& folder) {
    return win32::Utf8FromUtf16(folder.wstring()) + "\\";
}

// Puts a volume call in the table's place for the object's life.
class VolumeCallsInPlace {
public:
    explicit VolumeCallsInPlace(win32::VolumeCalls calls) : m_old(win32::g_volumeCalls) {
        win32::g_volumeCalls = calls;
    }
    ~VolumeCallsInPlace() { win32::g_volumeCalls = m_old; }
    VolumeCallsInPlace(const VolumeCallsInPlace&) = delete;
    VolumeCallsInPlace& operator=(const VolumeCallsInPlace&) = delete;

private:
    win32::VolumeCalls m_old;
};

TEST(Win32VolumeCompression, WinesDrivesCannotCompress) {
    const test::TempDir folder;
    const std::filesystem::path drive = folder.path().root_path();
    for (const std::string& path :
         {folderText(folder.path()), win32::Utf8FromUtf16(drive.wstring()), std::string("C:\\")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(VolumeCompresses(path));
    }
}

TEST(Win32VolumeCompression, AVolumeThatSaysItCompressesCanAndAMissingFolderIsNotRefused) {
    const test::TempDir folder;
    {
        const VolumeCallsInPlace calls({test::NtfsVolumeFlags});
        EXPECT_TRUE(VolumeCompresses(folderText(folder.path())));
    }
    EXPECT_TRUE(VolumeCompresses(folderText(folder.path() / "missing")));
    EXPECT_TRUE(VolumeCompresses(std::string("C:\\a\0b\\", 7)));
}

} // namespace
} // namespace tavelin
