#pragma once

#include <optional>
#include <string>
#include <windows.h>

namespace tavelin::test {

// A variable of this process's environment set while the object lives, then
// restored; in UTF-16, as the program reads its folders' places.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const std::wstring& value) : m_name(name) {
        std::wstring old(32768, L'\0');
        const DWORD length =
            GetEnvironmentVariableW(name, old.data(), static_cast<DWORD>(old.size()));
        if (length > 0 && length < old.size())
            m_old = old.substr(0, length);
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableW(m_name, m_old ? m_old->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* m_name;
    std::optional<std::wstring> m_old;
};

} // namespace tavelin::test
