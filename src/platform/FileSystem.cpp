/*
 * Answers whether a path is a folder or a file from its attribute word alone; a word that cannot
 * be read makes both answers false.
 */
#include "platform/FileSystem.h"

#include "platform/FileAttributes.h"

namespace tavelin {

bool IsExistingDirectory(std::string_view path) {
    const SystemResult<std::uint32_t> word = FileAttributeWord(path);
    return word.Succeeded() && (word.Value() & faDirectory);
}

bool IsExistingFile(std::string_view path) {
    const SystemResult<std::uint32_t> word = FileAttributeWord(path);
    return word.Succeeded() && !(word.Value() & faDirectory);
}

} // namespace tavelin
