#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavelin::test {

// A file's name, in UTF-8, and how the log writes it.
struct LoggedName {
    std::string name;
    std::string written;
};

// A run over young files of these names in folder, which is folderText in
// program syntax, logs each on one line of its own, written as given, and
// saves the log so, beside the files.
void ExpectEachNameOnALineOfItsOwn(const std::vector<LoggedName>& names,
                                   const std::filesystem::path& folder,
                                   const std::string& folderText);

} // namespace tavelin::test
