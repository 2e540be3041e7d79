#pragma once

#include <string>
#include <vector>

namespace tavelin {

// Takes back what runs cut short (killed, or the power lost) left changed:
// the write permission a run gives a read-only file for its step. Only the
// very files recorded are touched, and only while they still carry exactly
// the permission the run gave them. A record whose file system is not
// mounted now is kept for a later start. Called once at the program's start.
void RepairInterruptedRuns();

// The files the repair made read-only again, in program syntax, for the log
// of the next run; each is given once.
std::vector<std::string> TakeRepairedFiles();

} // namespace tavelin
