/*
 * Gives a program folder's text as its absolute path with backslashes and a closing backslash.
 * Also finds a drive letter from D to Z that no present drive uses.
 */
#include "support/ProgramFolder.h"

#include "platform/win32/Utf16.h"

#include <stdexcept>
#include <windows.h>

namespace tavelin::test {

ProgramFolder::ProgramFolder(const std::filesystem::path& folder)
    : m_text(win32::Utf8FromUtf16(std::filesystem::absolute(folder).make_preferred().wstring())) {
    if (!m_text.ends_with('\\'))
        m_text.push_back('\\');
}

ProgramFolder::~ProgramFolder() = default;

std::string UnusedDriveText() {
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
        // Bit 0 of the mask stands for A, so D tests bit 3.
        if ((drives & (1u << (letter - 'A'))) == 0)
            return std::string{letter, ':'};
    }
    throw std::runtime_error("every drive letter names a drive");
}

} // namespace tavelin::test
