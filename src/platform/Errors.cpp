#include "platform/Errors.h"

#include "platform/SystemError.h"

namespace tavelin {

namespace {

std::string osErrorMessage(std::uint32_t code) {
    if (code == 0)
        return "A call to an OS function failed";
    // The code is shown as the signed number the system's own tools print.
    return "System Error.  Code: " + std::to_string(static_cast<std::int32_t>(code)) + ".\n" +
           SystemErrorText(code);
}

} // namespace

EOSError::EOSError(std::uint32_t code) : Exception(osErrorMessage(code)), m_code(code) {}

void RaiseOSError(std::uint32_t code) {
    SetLastSystemError(code);
    throw EOSError(code);
}

} // namespace tavelin
