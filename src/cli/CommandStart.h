#pragma once

#include <string>
#include <vector>

namespace tavelin::cli {

// Everything the command-line program does from its start to its end, with
// its arguments after its name; returns its exit status.
int StartCommand(const std::vector<std::string>& arguments);

} // namespace tavelin::cli
