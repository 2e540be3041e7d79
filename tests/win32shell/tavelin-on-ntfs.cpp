// Tavelin.exe as it runs on an NTFS volume, for the tests of its runs: Wine's
// drives report no compression, so the volume check reads the flag NTFS
// reports as well; everything else is the program as built.
#include "platform/win32/VolumeCalls.h"
#include "shell/win32/ProgramStart.h"

#include <windows.h>

namespace {

BOOL WINAPI ntfsFlags(HANDLE file, LPWSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
                      LPDWORD maximumComponentLength, LPDWORD fileSystemFlags,
                      LPWSTR fileSystemName, DWORD fileSystemNameSize) {
    const BOOL read = GetVolumeInformationByHandleW(file, volumeName, volumeNameSize, serialNumber,
                                                    maximumComponentLength, fileSystemFlags,
                                                    fileSystemName, fileSystemNameSize);
    *fileSystemFlags |= FILE_FILE_COMPRESSION;
    return read;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    tavelin::win32::g_volumeCalls = {ntfsFlags};
    return tavelin::win32::StartTavelin();
}
