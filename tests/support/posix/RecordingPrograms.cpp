/*
 * Writes shell scripts named defrag and xdg-open into the object's folder, then puts that folder
 * in front of PATH so these scripts are found first. Each script appends a line to the calls file
 * there, holding the name it records and its arguments.
 */
#include "support/RecordingPrograms.h"

#include "support/FileWriting.h"
#include "support/ScopedEnvironment.h"

#include <cstdlib>

namespace tavelin::test {

namespace fs = std::filesystem;

// Shell scripts in the folder, which goes in front of PATH.
struct RecordingPrograms::Search {
    explicit Search(const std::string& folder)
        : path("PATH",
               folder + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")) {}

    ScopedEnvironment path;
};

RecordingPrograms::RecordingPrograms() {
    const fs::path record = m_folder.path() / "calls";
    for (const auto& [file, name] : {std::pair{"defrag", "defrag"}, {"xdg-open", "notepad"}}) {
        const fs::path program = m_folder.path() / file;
        WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"" + std::string(name) + " $*\" >> '" +
                               record.string() + "'\n");
        fs::permissions(program, fs::perms::owner_all);
    }
    m_search = std::make_unique<Search>(m_folder.path().string());
}

RecordingPrograms::~RecordingPrograms() = default;

} // namespace tavelin::test
