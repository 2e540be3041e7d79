#pragma once

namespace tavelin {

// Puts the calling thread, and no other, behind the program's other threads
// and the system's own work, for work done in the background: the window's
// thread then runs as soon as it wakes. Only a hint: where the system refuses
// it, the thread goes on as before.
void LowerCurrentThreadPriority() noexcept;

} // namespace tavelin
