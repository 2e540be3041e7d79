#include "platform/posix/LinkText.h"

#include "platform/posix/ErrnoStatus.h"

#include <unistd.h>
#include <vector>

namespace tavelin::posix {

SystemResult<std::string> ReadLink(const std::string& link) {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return ErrnoStatus();
        // A text that fills the buffer may have been cut short.
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string PathOfDescriptor(const FileDescriptor& opened) {
    SystemResult<std::string> path = ReadLink("/proc/self/fd/" + std::to_string(opened.get()));
    return path.Succeeded() ? std::move(path).Value() : std::string();
}

} // namespace tavelin::posix
