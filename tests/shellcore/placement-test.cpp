#include "shell/core/Placement.h"

#include <gtest/gtest.h>

namespace tavelin {
namespace {

TEST(CentredOnDesktop, CentresInWholePixelsWithinTheDesktop) {
    struct Case {
        ScreenRect desktop;
        int width;
        int height;
        ScreenPoint place;
    } const cases[] = {
        {{0, 0, 1024, 768}, 368, 254, {328, 257}},
        // Halves are dropped.
        {{0, 0, 1025, 769}, 368, 254, {328, 257}},
        // Two monitors side by side make one desktop.
        {{0, 0, 3840, 1080}, 368, 254, {1736, 413}},
        // A monitor left of the primary one.
        {{-1920, 0, 3840, 1080}, 368, 254, {-184, 413}},
        // A window larger than the desktop stays at its corner.
        {{0, 0, 300, 200}, 368, 254, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CentredOnDesktop(c.desktop, c.width, c.height), c.place)
            << c.desktop.left << "," << c.desktop.width;
    }
}

} // namespace
} // namespace tavelin
