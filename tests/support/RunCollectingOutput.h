#pragma once

#include <string>
#include <vector>

namespace tavelin::test {

// Runs a program found on PATH with these arguments (no shell) and waits for it;
// its exit status, or -1 when it could not run. Standard output and error go to output.
int RunCollectingOutput(const std::vector<std::string>& arguments, std::string& output);

} // namespace tavelin::test
