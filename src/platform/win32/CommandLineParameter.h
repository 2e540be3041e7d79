#pragma once

#include <string>

namespace tavelin::win32 {

// The n-th parameter (n from 1) of the process's command line, cut by
// ParameterOfCommandLine; empty when there are fewer, or for n below 1.
std::string CommandLineParameter(int n);

} // namespace tavelin::win32
