/*
 * Checks frame_position, which places a window's frame along one axis so that the picture inside
 * it shows whole wherever it fits.
 */
#include <gtest/gtest.h>
#include <ostream>

#include "shell/window.h"

namespace {

// Sizes and positions along one axis; offset is where the picture starts within the frame, now the
// frame's present position. With room for the frame it is centred: (1280 - 1026) / 2 = 127. With
// room for the picture alone, the picture ends at the screen's edge: 780 - 768 - 20 = -8.
struct placement {
    const char *what;
    int screen, frame, picture, offset, now, expected;
};

std::ostream &operator<<(std::ostream &out, const placement &p) {
    return out << p.what;
}

class frame_position_test : public ::testing::TestWithParam<placement> {};

TEST_P(frame_position_test, shows_the_whole_picture_where_the_screen_can_hold_it) {
    const placement &p = GetParam();
    EXPECT_EQ(frame_position(p.screen, p.frame, p.picture, p.offset, p.now), p.expected);
}

// A window of 1024x768 in a frame with a 1-pixel border and a 20-pixel title bar.
INSTANTIATE_TEST_SUITE_P(
    table, frame_position_test,
    ::testing::Values(
        placement{"a wide screen: the frame in the middle", 1280, 1026, 1024, 1, 0, 127},
        placement{"a tall screen: the frame in the middle", 1024, 789, 768, 20, 0, 117},
        placement{"just room for the frame", 789, 789, 768, 20, 0, 0},
        placement{"room for the picture only: the title bar above the screen", 768, 789, 768, 20, 0,
                  -20},
        placement{"room for the picture and part of the title bar", 780, 789, 768, 20, 0, -8},
        placement{"the picture is wider than the screen: left where it is", 800, 1026, 1024, 1, 5,
                  5},
        placement{"no window manager: no frame", 1024, 1024, 1024, 0, 7, 0}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

} // namespace
