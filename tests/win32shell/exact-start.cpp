// Starts a program with CreateProcessW and exactly the command line in the
// environment variable TAVELIN_COMMAND_LINE, so that no shell or runtime
// quotes or splits it; waits for it and prints its exit code. A program still
// running after two minutes is ended, and the start exits with 3.
// Usage: exact-start <program.exe>
#include "platform/win32/OwnedHandle.h"

#include <cstdio>
#include <string>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: exact-start <program.exe>\n");
        return 2;
    }
    std::wstring commandLine(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"TAVELIN_COMMAND_LINE", commandLine.data(),
                                                 static_cast<DWORD>(commandLine.size()));
    if (length >= commandLine.size())
        return 2;
    commandLine.resize(length);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        std::fprintf(stderr, "CreateProcessW failed: %lu\n", GetLastError());
        return 2;
    }
    const tavelin::win32::KernelHandle process(started.hProcess);
    const tavelin::win32::KernelHandle thread(started.hThread);
    if (WaitForSingleObject(process.get(), 120000) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        std::fprintf(stderr, "the program did not end within two minutes\n");
        return 3;
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.get(), &exitCode);
    std::printf("exit code %lu\n", exitCode);
    std::fflush(stdout);
    return 0;
}
