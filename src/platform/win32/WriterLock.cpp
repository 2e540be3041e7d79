#include "platform/WriterLock.h"

#include "platform/win32/OwnedHandle.h"
#include "platform/win32/Utf16.h"

#include <algorithm>
#include <string>
#include <windows.h>

namespace tavelin {

// A mutex of the session named after the log's path: nothing in the file
// system that a run's listing would see, and gone with the process.
struct WriterLock::Held {
    win32::KernelHandle mutex;
};

void WriterLock::HeldDeleter::operator()(Held* held) const noexcept {
    delete held;
}

WriterLock::WriterLock(std::string_view path) {
    // A backslash would name a namespace.
    std::string name = "Local\\Tavelin log " + std::string(path);
    std::replace(name.begin() + 6, name.end(), '\\', '/');
    const HANDLE created = CreateMutexW(nullptr, FALSE, win32::Utf16FromUtf8(name).c_str());
    if (created == nullptr)
        return;
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    win32::KernelHandle mutex(created);
    if (existed) {
        m_heldElsewhere = true;
        return;
    }
    m_held.reset(new Held{std::move(mutex)});
}

WriterLock::~WriterLock() = default;

} // namespace tavelin
