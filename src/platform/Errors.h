#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tavelin {

// Every error the program raises; what() is the message a user may see.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed system call; carries the system's error code.
class EOSError : public Exception {
public:
    explicit EOSError(std::uint32_t code);
    std::uint32_t ErrorCode() const noexcept { return m_code; }

private:
    std::uint32_t m_code;
};

// Text that is not a valid integer.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An argument that the operation refuses before touching anything.
class EJclInvalidArgument : public Exception {
public:
    using Exception::Exception;
};

// A file time that cannot be turned into a local date and time.
class EJclDateTimeError : public Exception {
public:
    using Exception::Exception;
};

// An arithmetic result that has no integer value (overflow, not a number).
class EInvalidOp : public Exception {
public:
    using Exception::Exception;
};

// How the program's raising operations report a failed system call: the
// thread's last error is set to the code, for the log line that reads it,
// and EOSError carrying the code is raised.
[[noreturn]] void RaiseOSError(std::uint32_t code);

} // namespace tavelin
