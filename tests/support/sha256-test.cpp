#include "support/FileProbe.h"
#include "support/Sha256Hasher.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelin::test {
namespace {

// The tests compare files' bytes through this hasher, so it is held to the
// standard's own examples rather than only to itself.
TEST(Sha256, GivesTheStandardsDigests) {
    const struct {
        std::string bytes;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sha256(c.bytes), c.digest) << c.bytes.size() << " bytes";
}

// Files are hashed in pieces of any length, across the 64-byte blocks.
TEST(Sha256, GivesTheSameDigestWhateverThePieces) {
    const std::string bytes(1'000'000, 'a');
    Sha256Hasher hasher;
    std::size_t offset = 0;
    for (std::size_t piece = 1; offset < bytes.size(); piece = piece * 3 % 1000 + 1) {
        const std::string_view part = std::string_view(bytes).substr(offset, piece);
        hasher.update(part);
        offset += part.size();
    }
    EXPECT_EQ(hasher.finish(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

} // namespace
} // namespace tavelin::test
