// Writes the run benchmarks' mixed tree of compressible text into a folder,
// for the command-line program's benchmarks, and prints its bytes.
#include "../common/MixedTree.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        std::printf("%llu\n",
                    static_cast<unsigned long long>(tavelin::bench::WriteMixedTree(argv[1])));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavelin-mixed-tree: %s\n", error.what());
        return 1;
    }
}
