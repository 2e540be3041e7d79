#pragma once

#include <windows.h>

namespace tavelin::win32 {

// The system call through which VolumeCompresses reads a volume's flags, in a
// table so that the tests of the program can run it on Wine's drives, which
// report no compression.
struct VolumeCalls {
    BOOL(WINAPI* getVolumeInformationByHandle)
    (HANDLE file, LPWSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
     LPDWORD maximumComponentLength, LPDWORD fileSystemFlags, LPWSTR fileSystemName,
     DWORD fileSystemNameSize);
};

// The table VolumeCompresses calls through; the system's own unless a test
// has put another in its place.
extern VolumeCalls g_volumeCalls;

} // namespace tavelin::win32
