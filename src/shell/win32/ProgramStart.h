#pragma once

namespace tavelin::win32 {

// Everything Tavelin.exe does from its start to its end, with the command
// line it was given; returns its exit code.
int StartTavelin();

} // namespace tavelin::win32
