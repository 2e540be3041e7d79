// The compression floor: libzstd at level 3 over each file's independent
// 128 KiB chunks, as btrfs frames its compression, on N threads (default:
// every core). The files are read into memory first, untimed (from the page
// cache when warm); only the compression is timed, from the first chunk to
// the last. Prints the seconds, the bytes and the compressed bytes.
#include "FloorFiles.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>
#include <zstd.h>

namespace {

constexpr std::size_t kChunkBytes = 128 * 1024;
constexpr int kLevel = 3;

struct Chunk {
    const char* data;
    std::size_t size;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Usage: %s FOLDER [--threads N]\n", argv[0]);
        return 2;
    }
    const unsigned threads =
        tavelin::bench::ThreadsArgument(argc, argv, std::thread::hardware_concurrency());
    std::vector<std::vector<char>> contents;
    std::vector<Chunk> chunks;
    std::uint64_t total = 0;
    for (const std::filesystem::path& path : tavelin::bench::RegularFilesBelow(argv[1])) {
        std::ifstream file(path, std::ios::binary);
        contents.emplace_back(std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>());
        total += contents.back().size();
    }
    for (const std::vector<char>& content : contents)
        for (std::size_t at = 0; at < content.size(); at += kChunkBytes)
            chunks.push_back({content.data() + at, std::min(kChunkBytes, content.size() - at)});

    std::atomic<std::size_t> next{0};
    std::vector<std::uint64_t> compressed(threads);
    std::vector<std::thread> workers;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned i = 0; i < threads; ++i)
        workers.emplace_back([&, i] {
            ZSTD_CCtx* context = ZSTD_createCCtx();
            std::vector<char> out(ZSTD_compressBound(kChunkBytes));
            for (std::size_t index; (index = next.fetch_add(1)) < chunks.size();) {
                const std::size_t size =
                    ZSTD_compressCCtx(context, out.data(), out.size(), chunks[index].data,
                                      chunks[index].size, kLevel);
                if (!ZSTD_isError(size))
                    compressed[i] += size;
            }
            ZSTD_freeCCtx(context);
        });
    std::uint64_t compressedTotal = 0;
    for (unsigned i = 0; i < threads; ++i) {
        workers[i].join();
        compressedTotal += compressed[i];
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.6f %llu %llu\n", seconds.count(), static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(compressedTotal));
    return 0;
}
