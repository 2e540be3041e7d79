#pragma once

#include <cstdint>

namespace tavelin {

// Codes of the program's own, for failures the system has no code for. Bit 29
// marks application-defined codes on Windows, and no errno value comes near it.
inline constexpr std::uint32_t kErrorNotTheListedFile = 0x20000001;
inline constexpr std::uint32_t kErrorSharedData = 0x20000002;
inline constexpr std::uint32_t kErrorChangedDuringStep = 0x20000003;
inline constexpr std::uint32_t kErrorNoRoomToDecompress = 0x20000004;
// A change ended between two parts of the file because the run was stopped;
// the file keeps its mark, and the next run finishes it. No failure: the run
// logs no error for it.
inline constexpr std::uint32_t kErrorStopped = 0x20000005;
// Linux: a read-only file is made writable for its step only once that is
// recorded for a repair after a crash; without the record it is left alone.
inline constexpr std::uint32_t kErrorStateFolderRefused = 0x20000011;
inline constexpr std::uint32_t kErrorRecordNotWritten = 0x20000012;

// The program's text for one of its own codes; null for any other code.
const char* ProgramErrorText(std::uint32_t code) noexcept;

} // namespace tavelin
