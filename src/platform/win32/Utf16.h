#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavelin::win32 {

// The program's texts are UTF-8 and the system's wide calls take UTF-16, so
// every name works whatever the ANSI code page. Bytes that are not UTF-8
// become U+FFFD, which names no file the program could have listed.
std::wstring Utf16FromUtf8(std::string_view text);

// UTF-16 from the system as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::wstring_view text);

// A program-syntax path for the system's wide calls: the full path in the
// \\?\ form (\\?\UNC\ for \\server\share), which lifts the 260-character
// limit, made after the system's usual normalisation (relative parts, "."
// and "..", trailing dots and spaces), which that form turns off. A path the
// system cannot make full, or a device's, is left as given. Empty when it
// holds a zero character, which would end the system's text early and so
// name another entry.
std::optional<std::wstring> SystemPathText(std::string_view programPath);
// The same for a path in UTF-16 already, without a zero character.
std::wstring SystemPathText(std::wstring path);

} // namespace tavelin::win32
