#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavelin {

// What a file's line says happened to it.
enum class FileLineKind : std::uint8_t {
    Compressing,
    Decompressing,
    NoAction,
    Error,
    // The command-line program's: its dry run, and the files it leaves by choice.
    WouldCompress,
    WouldDecompress,
    SkippedBelowMinimum,
    SkippedIncompressible
};

// Status line 1 of a file's step: "(" index "/" last index and what happens,
// ") Compressing..." and the like, or ") ERROR: " and the system's text for
// errorCode. lastIndex is the list's count - 1 as text.
void AssignFileCaption(std::string& out, std::size_t index, std::string_view lastIndex,
                       FileLineKind kind, std::uint32_t errorCode = 0);

} // namespace tavelin
