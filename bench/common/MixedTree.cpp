/*
 * Builds the benchmark tree deterministically: a file's number alone fixes its size, its folder
 * and its text, so every call writes the same bytes. WriteMixedTree walks the numbers from 0 to
 * kMixedTreeFiles - 1. It maps each number to a path through MixedTreeFile and fills one reused
 * buffer through appendText before writing it out.
 */
#include "MixedTree.h"

#include <fstream>
#include <string>

namespace tavelin::bench {

namespace fs = std::filesystem;

namespace {

// Every 100th file is large (1 to 6 MB), the others 2 KB to 82 KB: about
// 600 MB in all, half of it in small files.
std::size_t sizeOf(int file) {
    // Multiplying by 2654435761 scatters consecutive file numbers. File 7 meets file % 100 == 7,
    // so it is large: 7 * 2654435761 = 18581050327, and 18581050327 % 5,000,000 = 1,050,327,
    // giving 2,050,327 bytes.
    const auto hash = static_cast<std::size_t>(file) * 2654435761u;
    return file % 100 == 7 ? 1'000'000 + hash % 5'000'000 : 2048 + hash % 80'000;
}

// Compressible text of several kinds, different in every file: log lines,
// comma-separated figures, records in braces and prose-like words.
void appendText(std::string& text, int file, std::size_t size) {
    static const char* const words[] = {"tavelin", "archive", "quarterly", "report", "the",
                                        "of",      "records", "pending",   "value",  "and",
                                        "cold",    "storage", "owner",     "status", "ok"};
    // This linear congruential generator is seeded from the file number, and next returns the top
    // 31 bits of the state.
    std::uint64_t state = static_cast<std::uint64_t>(file) * 6364136223846793005u + 1;
    const auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return state >> 33;
    };
    // The file number modulo 4 picks the kind: 0 log lines, 1 comma-separated figures, 2 records
    // in braces, otherwise words.
    const int kind = file % 4;
    // Whole lines are added until the text reaches size; the resize then cuts it to exactly size,
    // possibly mid-line.
    for (std::uint64_t line = 0; text.size() < size; ++line) {
        switch (kind) {
        case 0:
            text += "2026-12-" + std::to_string(1 + line % 28) + " 0" + std::to_string(line % 10) +
                    ":" + std::to_string(10 + next() % 50) + " INFO worker-" +
                    std::to_string(next() % 16) + " done job " + std::to_string(line) + "\n";
            break;
        case 1:
            text += std::to_string(line) + "," + std::to_string(next() % 100000) + "," +
                    std::to_string(next() % 1000) + ".5,north,EUR\n";
            break;
        case 2:
            text += "{\"id\": " + std::to_string(line * 7 + static_cast<std::uint64_t>(file)) +
                    ", \"name\": \"" + words[next() % 15] +
                    "\", \"count\": " + std::to_string(next() % 300) + "}\n";
            break;
        default:
            for (int word = 0; word < 12; ++word)
                text += std::string(words[next() % 15]) + (word == 11 ? ".\n" : " ");
        }
    }
    text.resize(size);
}

} // namespace

fs::path MixedTreeFile(const fs::path& folder, int file) {
    // Files go round-robin over the folders: file 123 goes to d3/file-123.txt.
    return folder / ("d" + std::to_string(file % kMixedTreeFolders)) /
           ("file-" + std::to_string(file) + ".txt");
}

std::uint64_t WriteMixedTree(const fs::path& folder) {
    std::uint64_t total = 0;
    std::string text;
    for (int file = 0; file < kMixedTreeFiles; ++file) {
        const fs::path path = MixedTreeFile(folder, file);
        // Creating a folder that already exists does nothing, so calling this for every file is
        // harmless.
        fs::create_directories(path.parent_path());
        text.clear();
        appendText(text, file, sizeOf(file));
        std::ofstream(path, std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
        total += text.size();
    }
    return total;
}

} // namespace tavelin::bench
