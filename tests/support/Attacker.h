#pragma once

#include "ChildProcess.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavelin::test {

// The attacker of the attack tests is a real unprivileged process: the
// program tests/support/attacker-program.cpp run as user and group nobody, with no
// other groups. Its commands are described there.
inline constexpr uid_t kAttackerUser = 65534;
inline constexpr gid_t kAttackerGroup = 65534;

// Gives the entry (not a link's target) to the attacker's user and group.
// Throws std::system_error on failure.
void GiveToAttacker(const std::filesystem::path& entry);

// Lets every user pass through (search) each folder above the entry, so
// that the attacker can reach it; nothing else about them changes.
void LetAttackerReach(const std::filesystem::path& entry);

// Runs one attacker command to its end; empty when it succeeded, else its
// exit status and output.
std::string AttackOnce(const std::vector<std::string>& arguments);

// An attacker command that runs in a loop while the object lives.
class AttackLoop {
public:
    // Starts the loop and returns once its first round has succeeded; throws
    // std::runtime_error with the attacker's output when it did not.
    explicit AttackLoop(const std::vector<std::string>& arguments);
    // Kills the attacker if Stop has not ended it.
    ~AttackLoop();
    AttackLoop(const AttackLoop&) = delete;
    AttackLoop& operator=(const AttackLoop&) = delete;

    // Ends the loop and returns the number of rounds it made; throws
    // std::runtime_error when a round failed.
    long Stop();

private:
    std::optional<ChildProcess> m_process;
    int m_output = -1;
};

} // namespace tavelin::test
