// The reading floor: every regular file below a folder read once, whole, by
// N threads sharing the files (default 4), as fast as the disk and the page
// cache allow. Drop the caches first for a cold figure. Prints the seconds
// and the bytes read.
#include "FloorFiles.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kReadBytes = 1024 * 1024;

std::uint64_t readAll(tavelin::bench::SharedFileQueue& queue) {
    std::vector<char> buffer(kReadBytes);
    std::uint64_t total = 0;
    while (const std::filesystem::path* path = queue.Next()) {
        const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
        if (fd < 0)
            continue;
        for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;)
            total += static_cast<std::uint64_t>(got);
        close(fd);
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Usage: %s FOLDER [--threads N]\n", argv[0]);
        return 2;
    }
    const unsigned threads = tavelin::bench::ThreadsArgument(argc, argv, 4);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::filesystem::path> files = tavelin::bench::RegularFilesBelow(argv[1]);
    tavelin::bench::SharedFileQueue queue(files);
    std::vector<std::uint64_t> bytes(threads);
    std::vector<std::thread> readers;
    for (unsigned i = 0; i < threads; ++i)
        readers.emplace_back([&, i] { bytes[i] = readAll(queue); });
    std::uint64_t total = 0;
    for (unsigned i = 0; i < threads; ++i) {
        readers[i].join();
        total += bytes[i];
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.6f %llu\n", seconds.count(), static_cast<unsigned long long>(total));
    return 0;
}
