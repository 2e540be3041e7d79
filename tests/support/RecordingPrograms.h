#pragma once

#include "support/TempDir.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tavelin::test {

// Stand-ins for the programs the run starts by name, "defrag" and "notepad",
// found first while the object lives, so that no test starts a real one. Each
// start adds a line to a record: the name, a blank and the parameter text
// the program was given. On Linux the desktop's viewer, xdg-open, stands in
// for notepad and records as "notepad". Afterwards the search is restored.
class RecordingPrograms {
public:
    RecordingPrograms();
    ~RecordingPrograms();
    RecordingPrograms(const RecordingPrograms&) = delete;
    RecordingPrograms& operator=(const RecordingPrograms&) = delete;

    // The lines recorded so far.
    std::vector<std::string> calls() const;
    // How often this line was recorded so far.
    int count(const std::string& call) const;
    // The lines, once there are at least count of them or ten seconds passed.
    std::vector<std::string> waitForCalls(std::size_t count) const;

private:
    struct Search;

    TempDir m_folder;
    std::unique_ptr<Search> m_search;
};

} // namespace tavelin::test
