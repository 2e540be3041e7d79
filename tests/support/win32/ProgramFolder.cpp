#include "support/ProgramFolder.h"

#include "platform/win32/Utf16.h"

namespace tavelin::test {

ProgramFolder::ProgramFolder(const std::filesystem::path& folder)
    : m_text(win32::Utf8FromUtf16(std::filesystem::absolute(folder).make_preferred().wstring())) {
    if (!m_text.ends_with('\\'))
        m_text.push_back('\\');
}

ProgramFolder::~ProgramFolder() = default;

} // namespace tavelin::test
