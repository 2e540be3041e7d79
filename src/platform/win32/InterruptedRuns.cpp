#include "platform/InterruptedRuns.h"

namespace tavelin {

// Windows keeps the read-only attribute as the program always has, without a
// record to take it back by.
void RepairInterruptedRuns() {}

std::vector<std::string> TakeRepairedFiles() {
    return {};
}

} // namespace tavelin
