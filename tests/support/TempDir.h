#pragma once

#include <filesystem>

namespace tavelin::test {

// A fresh folder in the system's temporary folder for one test, removed with
// everything in it afterwards.
class TempDir {
public:
    // Creates the folder; throws std::system_error when it cannot.
    TempDir();
    // Removes the folder and its contents, best effort, never throws.
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's absolute path.
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace tavelin::test
