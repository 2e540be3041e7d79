#pragma once

#include "platform/SystemStatus.h"

#include <cerrno>

namespace tavelin::posix {

// The failure of the system call that has just set errno.
inline SystemStatus ErrnoStatus() noexcept {
    return SystemStatus::FromErrno(errno);
}

// The outcome of a call that returns 0 on success and sets errno otherwise.
inline SystemStatus StatusOf(int returned) noexcept {
    return returned == 0 ? SystemStatus() : ErrnoStatus();
}

} // namespace tavelin::posix
