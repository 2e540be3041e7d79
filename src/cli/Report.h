#pragma once

#include <string_view>

namespace tavelin::cli {

// The program's one way to tell its user something went wrong: one line on
// standard error, its name first.
void Report(std::string_view message);

} // namespace tavelin::cli
