#include "support/ProcessProbe.h"

#include <cstdint>
#include <windows.h>

namespace tavelin::test {

namespace {

// Wine hands out the lowest free handle value, a multiple of 4, so the
// handles of a process lie close together: past this many free values in a
// row there are none.
constexpr std::uintptr_t kFreeValuesAtTheEnd = 1024;

} // namespace

// Each handle value is asked about on its own. The system-wide handle table
// (NtQuerySystemInformation) would give them at once, but Wine 8's server
// can crash reading it while other processes end, and GetProcessHandleCount
// is not counted by Wine.
std::size_t OpenDescriptorCount() {
    std::size_t count = 0;
    std::uintptr_t free = 0;
    for (std::uintptr_t value = 4; free < kFreeValuesAtTheEnd; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            free = 0;
        } else {
            ++free;
        }
    }
    return count;
}

} // namespace tavelin::test
