#pragma once

#include "platform/win32/HandleBelow.h"

#include <windows.h>

namespace tavelin::win32 {

// The system calls through which a listed file's compression is set: the
// file, checked through a handle of its own, opened again for reading and
// writing, changed and closed; in one table so that a test can watch the
// sequence: the real file systems here cannot compress.
struct CompressionCalls {
    HANDLE(WINAPI* reOpenFile)(HANDLE original, DWORD access, DWORD sharing, DWORD flags);
    // Whether the handle opened again is still the checked file (HandleBelow.h).
    bool (*sameFile)(HANDLE reopened, HANDLE original);
    BOOL(WINAPI* deviceIoControl)
    (HANDLE device, DWORD controlCode, LPVOID input, DWORD inputBytes, LPVOID output,
     DWORD outputBytes, LPDWORD bytesReturned, LPOVERLAPPED overlapped);
    BOOL(WINAPI* closeHandle)(HANDLE handle);
    DWORD(WINAPI* getLastError)();
};

// The system's own calls.
CompressionCalls SystemCompressionCalls() noexcept;

// The table NtfsSetFileCompression calls through; the system's own unless a
// test has put others in its place.
extern CompressionCalls g_compressionCalls;

} // namespace tavelin::win32
