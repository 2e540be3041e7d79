// A program that the tests start and end: it writes more than one buffer's
// worth into a FileReplacement of the file named by its first parameter,
// never commits it, creates the file named by its second parameter to say
// so, and waits to be ended.
#include "platform/FileReplacement.h"
#include "platform/win32/Utf16.h"

#include <string>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    using namespace tavelin;
    if (argc != 3)
        return 2;
    FileReplacement file(win32::Utf8FromUtf16(argv[1]));
    if (file.Write(std::string(256 * 1024, 'n')).Failed())
        return 1;
    const HANDLE ready =
        CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(ready);
    Sleep(INFINITE);
    return 0;
}
