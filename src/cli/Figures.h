#pragma once

#include <cstdint>
#include <string>

namespace tavelin::cli {

// 1234567 as "1,234,567".
std::string Grouped(std::int64_t number);

// Bytes in decimal units with one decimal, as the log's megabytes are:
// "512 B", "3.4 kB", "349.2 MB", "1.2 GB".
std::string ShortBytes(std::uint64_t bytes);

// Seconds as "42.1 s", "12:05" or "3:02:10".
std::string Duration(double seconds);

} // namespace tavelin::cli
