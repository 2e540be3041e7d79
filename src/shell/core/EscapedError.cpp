/*
 * Turns an escaped error's message into its shown text by appending a full stop.
 */
#include "shell/core/EscapedError.h"

namespace tavelin {

std::string EscapedErrorText(std::string_view message) {
    std::string text(message);
    // For example, "Disk full" gains ".", while "Done." and "Stop!" stay as they are.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

} // namespace tavelin
