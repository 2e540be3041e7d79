#include "platform/SystemMessage.h"

#include "platform/win32/HandleBelow.h"
#include "platform/win32/Utf16.h"

#include <windows.h>

namespace tavelin {

namespace {

constexpr DWORD kMessageFlags =
    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY;
static_assert(kMessageFlags == 0x3200);

constexpr DWORD kBufferCharacters = 256;

} // namespace

std::string SystemMessageText(std::uint32_t code) {
    wchar_t buffer[kBufferCharacters];
    // Language 0 lets the system choose; a text too long for the buffer fails
    // like a code without text.
    const DWORD length =
        FormatMessageW(kMessageFlags, nullptr, code, 0, buffer, kBufferCharacters, nullptr);
    // The program gives this code to a link it refuses itself, where Wine
    // would follow it; Wine has no text for it, Windows this one.
    if (length == 0 && code == win32::kErrorLinkRefused)
        return "The create operation stopped after reaching a symbolic link.";
    if (length == 0)
        return {};
    return win32::Utf8FromUtf16(std::wstring_view(buffer, length));
}

} // namespace tavelin
