#pragma once

#include <windows.h>

namespace tavelin::test {

// The volume's flags as the system reads them, with the compression flag that
// NTFS reports and no drive of Wine's does: for VolumeCalls, so that a run
// under Wine meets a volume that compresses.
inline BOOL WINAPI NtfsVolumeFlags(HANDLE file, LPWSTR volumeName, DWORD volumeNameSize,
                                   LPDWORD serialNumber, LPDWORD maximumComponentLength,
                                   LPDWORD fileSystemFlags, LPWSTR fileSystemName,
                                   DWORD fileSystemNameSize) {
    const BOOL read = GetVolumeInformationByHandleW(file, volumeName, volumeNameSize, serialNumber,
                                                    maximumComponentLength, fileSystemFlags,
                                                    fileSystemName, fileSystemNameSize);
    *fileSystemFlags |= FILE_FILE_COMPRESSION;
    return read;
}

} // namespace tavelin::test
