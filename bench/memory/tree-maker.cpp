// Makes a tree of empty files for the memory benchmark: FILES files, 50 in
// every folder, 100 folders below each top folder. Prints the number of
// files, of folders, the bytes of every entry's own name and the bytes of
// every file's path below the tree (components without separators).
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kFilesPerFolder = 50;
constexpr std::size_t kFoldersPerTop = 100;

int openFolder(int at, const std::string& name) {
    if (mkdirat(at, name.c_str(), 0755) != 0) {
        std::perror(name.c_str());
        std::exit(1);
    }
    const int folder = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        std::perror(name.c_str());
        std::exit(1);
    }
    return folder;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER FILES\n", argv[0]);
        return 2;
    }
    const std::size_t files = std::strtoull(argv[2], nullptr, 10);
    const int tree = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tree < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::size_t made = 0, folders = 0, nameBytes = 0, pathBytes = 0;
    char name[64];
    for (std::size_t top = 0; made < files; ++top) {
        const std::string topName = "top-" + std::to_string(top);
        const int topFolder = openFolder(tree, topName);
        ++folders;
        nameBytes += topName.size();
        for (std::size_t sub = 0; sub < kFoldersPerTop && made < files; ++sub) {
            const std::string subName = "folder-" + std::to_string(sub);
            const int folder = openFolder(topFolder, subName);
            ++folders;
            nameBytes += subName.size();
            for (std::size_t i = 0; i < kFilesPerFolder && made < files; ++i, ++made) {
                const int length = std::snprintf(name, sizeof name, "file-%08zu.txt", made);
                const int file =
                    openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (file < 0) {
                    std::perror(name);
                    return 1;
                }
                close(file);
                nameBytes += static_cast<std::size_t>(length);
                pathBytes += topName.size() + subName.size() + static_cast<std::size_t>(length);
            }
            close(folder);
        }
        close(topFolder);
    }
    std::printf("%zu %zu %zu %zu\n", made, folders, nameBytes, pathBytes);
    return 0;
}
