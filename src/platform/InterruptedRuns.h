#pragma once

namespace tavelin {

// Takes back what runs cut short (killed, or the power lost) left changed:
// the write permission a run gives a read-only file for its step. Only the
// very files recorded are touched, and only while they still carry exactly
// the permission the run gave them. Called once at the program's start.
void RepairInterruptedRuns();

} // namespace tavelin
