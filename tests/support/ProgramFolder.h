#pragma once

#include <filesystem>
#include <string>

namespace tavelin::test {

// A folder as the program names it, on every system. On Linux drive C: is
// rooted in the folder while this object lives, so the folder is "C:\"; on
// Windows it is named by its own full path. Only one may live at a time.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::filesystem::path& folder);
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    // The folder in program syntax, ending with a backslash.
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// A drive in program syntax, such as "D:", that names nothing on this system:
// on Linux only C: names a drive.
std::string UnusedDriveText();

} // namespace tavelin::test
