/*
 * Remembers whether the variable was set, and its old value, before overwriting it. The destructor
 * then either puts the old value back or unsets the variable. Copying is deleted, so the restore
 * happens exactly once.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tavelin::test {

// Sets an environment variable while the object lives, then restores it.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value) : m_name(std::move(name)) {
        if (const char* old = std::getenv(m_name.c_str()))
            m_old = old;
        setenv(m_name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace tavelin::test
