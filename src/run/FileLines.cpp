/*
 * Fills a file's first status line, replacing what out held: the index and last index after a
 * parenthesis, then the kind's text, with the system's message for the code after an error.
 */
#include "run/FileLines.h"

#include "platform/SystemError.h"
#include "run/RunTexts.h"

#include <charconv>

namespace tavelin {

void AssignFileCaption(std::string& out, std::size_t index, std::string_view lastIndex,
                       FileLineKind kind, std::uint32_t errorCode) {
    // A 64-bit size_t needs at most 20 decimal digits, so to_chars always fits here and end points
    // just past the last digit.
    char number[24];
    const auto end = std::to_chars(number, number + sizeof number, index).ptr;
    // Index 7 with lastIndex "41" gives "(7/41", to which the kind's text is appended.
    out.assign("(").append(number, end).append("/").append(lastIndex);
    switch (kind) {
    case FileLineKind::Compressing:
        out.append(kCompressing);
        return;
    case FileLineKind::Decompressing:
        out.append(kDecompressing);
        return;
    case FileLineKind::NoAction:
        out.append(kNoAction);
        return;
    case FileLineKind::Error:
        out.append(kFileError).append(SystemErrorText(errorCode));
        return;
    case FileLineKind::WouldCompress:
        out.append(kWouldCompress);
        return;
    case FileLineKind::WouldDecompress:
        out.append(kWouldDecompress);
        return;
    case FileLineKind::SkippedBelowMinimum:
        out.append(kSkippedBelowMinimum);
        return;
    case FileLineKind::SkippedIncompressible:
        out.append(kSkippedIncompressible);
        return;
    }
}

} // namespace tavelin
