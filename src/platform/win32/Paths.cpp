#include "platform/Paths.h"

#include "platform/win32/Utf16.h"

#include <string>
#include <windows.h>

namespace tavelin {

namespace {

// Small enough that most paths make the buffer grow at least once, so that
// the growing is exercised wherever the program runs.
constexpr DWORD kFirstBufferCharacters = 64;

// The executable's full path, however long: the buffer grows until the
// whole path fits, as a truncated path fills it to the last character.
std::wstring executablePath() {
    std::wstring buffer(kFirstBufferCharacters, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length < size) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::string ExeDir() {
    return PathDirPart(win32::Utf8FromUtf16(executablePath()));
}

} // namespace tavelin
