#pragma once

#include <cstdint>

namespace tavelin {

// The bits of the 32-bit file attribute word.
inline constexpr std::uint32_t faReadOnly = 0x01;
inline constexpr std::uint32_t faHidden = 0x02;
inline constexpr std::uint32_t faSysFile = 0x04;
inline constexpr std::uint32_t faVolumeId = 0x08;
inline constexpr std::uint32_t faDirectory = 0x10;
inline constexpr std::uint32_t faArchive = 0x20;
inline constexpr std::uint32_t faReparsePoint = 0x400;
inline constexpr std::uint32_t faCompressed = 0x800;

// Every bit a search can be asked for: 63.
inline constexpr std::uint32_t faAnyFile =
    faReadOnly | faHidden | faSysFile | faVolumeId | faDirectory | faArchive;
static_assert(faAnyFile == 0x3F);

} // namespace tavelin
