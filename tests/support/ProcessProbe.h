#pragma once

#include <cstddef>

namespace tavelin::test {

// The number of file descriptors (on Windows: handles) the process holds
// open, to show that a call left none behind.
std::size_t OpenDescriptorCount();

} // namespace tavelin::test
