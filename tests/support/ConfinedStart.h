#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavelin::test {

// How a program started by StartConfined ended.
struct ConfinedEnd {
    // waitpid's status.
    int status = 0;
    std::string standardError;
};

// Starts the program (a path as seen inside root) with root as its "/", in a
// mount namespace of its own, and waits for its end, for at most two
// minutes. Into root go the system's /usr, /etc and /dev (bound) and a /proc:
// mount points, which a run's walk does not enter. bin, lib, lib64 and sbin
// become links into usr, and /tmp, /root and /var/cache/fontconfig folders,
// as a system has them. The environment holds only PATH and HOME, as cron
// gives a job: no display, no XDG_RUNTIME_DIR. Standard output goes nowhere.
// Throws std::system_error when the program cannot be started.
ConfinedEnd StartConfined(const std::filesystem::path& root, const std::string& program,
                          const std::vector<std::string>& arguments);

} // namespace tavelin::test
