/*
 * Creates a uniquely named folder under /tmp with mkdtemp, which replaces the X's in the string in
 * place. The destructor removes the folder recursively and ignores any error.
 */
#include "support/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace tavelin::test {

TempDir::TempDir() {
    std::string pattern = "/tmp/tavelin-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace tavelin::test
