#pragma once

namespace tavelin::posix {

// A descriptor that becomes readable when a stop signal arrives, for an event
// loop to watch; -1 before CatchStopSignals.
int StopSignalDescriptor() noexcept;

} // namespace tavelin::posix
