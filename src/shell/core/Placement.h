#pragma once

namespace tavelin {

struct ScreenPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Where a window of the given outer size (frame included) goes when it is
// first shown: centred on the desktop, the rectangle of all monitors
// together, in whole pixels rounded towards zero and never above or left of
// the desktop's corner.
ScreenPoint CentredOnDesktop(const ScreenRect& desktop, int outerWidth, int outerHeight);

} // namespace tavelin
