#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavelin::test {

// SHA-256 over data fed in pieces, so large files need not fit in memory.
class Sha256Hasher {
public:
    Sha256Hasher();
    void update(std::string_view bytes);
    // The digest as lower-case hex; the hasher is used up afterwards.
    std::string finish();

private:
    std::array<std::uint32_t, 8> m_state;
    std::array<unsigned char, 64> m_block{};
    std::size_t m_blockFill = 0;
    std::uint64_t m_length = 0;
};

} // namespace tavelin::test
