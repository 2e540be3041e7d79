/*
 * Computes the top-left corner that centres a window on the desktop.
 */
#include "shell/core/Placement.h"

#include <algorithm>

namespace tavelin {

// For example, a desktop 1000 wide and a window 363 wide give (1000-363)/2 = 318, rounded down.
ScreenPoint CentredOnDesktop(const ScreenRect& desktop, int outerWidth, int outerHeight) {
    return {desktop.left + std::max(0, (desktop.width - outerWidth) / 2),
            desktop.top + std::max(0, (desktop.height - outerHeight) / 2)};
}

} // namespace tavelin
