// The LZNT1 estimate as it runs on the system's RtlCompressBuffer. Wine 8's
// writes every 4 KiB chunk as it is (its output is valid LZNT1 that never
// shrinks), so there every unit keeps its room; Windows' shrinks text and
// zeros to a fraction of it.
#include "platform/CompressionEstimate.h"
#include "support/FileWriting.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <windows.h>

namespace tavelin {
namespace {

constexpr std::uint64_t kCluster = 4096;

std::uint64_t inClusters(std::uint64_t bytes) {
    return (bytes + kCluster - 1) / kCluster * kCluster;
}

// True where the system's LZNT1 shrinks a unit of zeros, as Windows' does.
bool systemLznt1Shrinks(const std::filesystem::path& folder) {
    const std::filesystem::path zeros = folder / "probe-zeros";
    test::WriteFile(zeros, std::string(64 * 1024, '\0'));
    const SystemResult<CompressionEstimate> estimate =
        EstimateCompression(zeros.string(), {EstimateAlgorithm::Lznt1, 0});
    return estimate.Succeeded() && estimate.Value().estimatedDiskBytes < 64 * 1024;
}

TEST(Lznt1Estimate, KeepsIncompressibleUnitsAtTheirRoomAndShrinksTheRestWhereTheSystemDoes) {
    const test::TempDir folder;
    const bool shrinks = systemLznt1Shrinks(folder.path());
    std::mt19937_64 random(7);
    std::string noise(300 * 1024 + 77, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    std::string text;
    while (text.size() < 200 * 1024 + 5)
        text += "INFO request served from the cache in 3 ms\n";
    const struct {
        const char* name;
        std::string bytes;
        bool compressible;
    } cases[] = {
        {"empty", "", false},
        {"noise", noise, false},
        {"text", text, true},
        {"zeros", std::string(1024 * 1024, '\0'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = folder.path() / c.name;
        test::WriteFile(file, c.bytes);
        const SystemResult<CompressionEstimate> estimate =
            EstimateCompression(file.string(), {EstimateAlgorithm::Lznt1, 0});
        ASSERT_TRUE(estimate.Succeeded()) << estimate.Status().Code();
        EXPECT_EQ(estimate.Value().logicalBytes, c.bytes.size());
        EXPECT_EQ(estimate.Value().uncompressedDiskBytes, inClusters(c.bytes.size()));
        EXPECT_FALSE(estimate.Value().sampled);
        if (shrinks && c.compressible)
            EXPECT_LT(estimate.Value().estimatedDiskBytes, c.bytes.size() / 2);
        else
            EXPECT_EQ(estimate.Value().estimatedDiskBytes, inClusters(c.bytes.size()));
    }
}

TEST(Lznt1Estimate, RefusesAnotherAlgorithmAndWhatIsNoFile) {
    const test::TempDir folder;
    test::WriteFile(folder.path() / "file", "x");
    EXPECT_EQ(EstimateCompression((folder.path() / "file").string(), {EstimateAlgorithm::Zstd, 3})
                  .Status()
                  .Code(),
              static_cast<std::uint32_t>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(
        EstimateCompression(folder.path().string(), {EstimateAlgorithm::Lznt1, 0}).Succeeded());
    EXPECT_FALSE(
        EstimateCompression((folder.path() / "none").string(), {EstimateAlgorithm::Lznt1, 0})
            .Succeeded());
}

} // namespace
} // namespace tavelin
