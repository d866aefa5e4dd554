#include <string>

#include "shell/credits.h"
#include "shell/title.h"
#include "tests/support.h"

namespace {

struct text_line {
    int x, y;
    bool centred;
    int r, g, b;
    std::string text;
};

// The title screen at 1024x768: the credits, with the names this build was configured with,
// centred on x = 512, the aliens' dialogue from (128, 202) with Zlorp in green and Blurp in
// blue, the keys from (665, 394) in cyan, the sound, the pause and the window's keys below them.
const text_line TITLE[] = {
    {512, 10, true, 255, 0, 0, "Zarvok v.1.0"},
    {512, 20, true, 150, 0, 0, std::string("Done by ") + AUTHOR + " <" + CONTACT + ">"},
    {512, 30, true, 150, 0, 0, "If you want to learn more, please visit:"},
    {512, 40, true, 255, 0, 0, HOMEPAGE},
    {128, 202, false, 0, 255, 0, "-Zlorp, stupid Earthlings making another movie about us!"},
    {128, 212, false, 0, 0, 255, "-Blurp, being radikolous..."},
    {128, 232, false, 0, 0, 255, "-Blurp, and irritating."},
    {128, 242, false, 0, 255, 0, "-Zlorp, confirming, havink be doink somethink."},
    {128, 252, false, 0, 0, 255, "-Blurp, maybe bombink?"},
    {128, 262, false, 0, 255, 0, "-Zlorp, denyink, their movies becomink serious if bombink..."},
    {128, 282, false, 0, 255, 0, "-Zlorp, needing making it look akcidentikal..."},
    {128, 302, false, 0, 255, 0, "-Zlorp, maybe blowink them with a comet?"},
    {128, 312, false, 0, 0, 255, "-Blurp, gut, be BLOWINK EARTH WITH A COMET!"},
    {665, 394, false, 0, 255, 255, "Arrows - aiming"},
    {665, 404, false, 0, 255, 255, "Space  - fire"},
    {665, 414, false, 0, 255, 255, "Enter  - new game/finish current"},
    {665, 424, false, 0, 255, 255, "+/-    - zoom in/out"},
    {665, 434, false, 0, 255, 255, "9/0    - scale planets"},
    {665, 444, false, 0, 255, 255, "Tab    - normal view"},
    {665, 454, false, 0, 255, 255, "ESC    - quit"},
    {665, 464, false, 0, 255, 255, "M      - sound on/off"},
    {665, 474, false, 0, 255, 255, "P      - pause"},
    {665, 484, false, 0, 255, 255, "F11    - full screen/window"},
};

TEST(title_screen, shows_the_credits_the_dialogue_and_the_keys_in_their_places) {
    // A grey screen shows that the text is drawn opaque, black behind every glyph.
    BITMAP *title = plain_bitmap(1024, 768, 80, 80, 80);
    BITMAP *expected = plain_bitmap(1024, 768, 80, 80, 80);
    title_screen(title);
    for (const text_line &l : TITLE)
        if (l.centred)
            textout_centre_ex(expected, font, l.text.c_str(), l.x, l.y, makecol(l.r, l.g, l.b), 0);
        else
            textout_ex(expected, font, l.text.c_str(), l.x, l.y, makecol(l.r, l.g, l.b), 0);
    int differ = 0;
    for (int y = 0; y < 768; y++)
        for (int x = 0; x < 1024; x++)
            if (!(colour_at(title, x, y) == colour_at(expected, x, y)) && differ++ < 5)
                ADD_FAILURE() << "at " << x << ", " << y << ": " << colour_at(title, x, y)
                              << " instead of " << colour_at(expected, x, y);
    EXPECT_EQ(differ, 0);
    destroy_bitmap(title);
    destroy_bitmap(expected);
}

TEST(title_screen, is_placed_by_the_size_of_its_bitmap_and_clips_long_lines) {
    BITMAP *small = plain_bitmap(320, 240, 80, 80, 80);
    title_screen(small);
    const rgb grey = in16(80, 80, 80), black = in16(0, 0, 0);
    // "Zarvok v.1.0", 96 pixels wide, centred on x = 160; the bottom row of a cell is blank.
    EXPECT_EQ(colour_at(small, 111, 17), grey);
    EXPECT_EQ(colour_at(small, 112, 17), black);
    EXPECT_EQ(colour_at(small, 207, 17), black);
    EXPECT_EQ(colour_at(small, 208, 17), grey);
    // The keys start at x = trunc(320 * 0.65) = 208; "Space" at y = 240 / 2 + 20 = 140.
    EXPECT_EQ(colour_at(small, 207, 147), grey);
    EXPECT_EQ(colour_at(small, 208, 147), black);
    // Zlorp's first line starts at (40, 70) and is cut at the right edge, not wrapped: the row
    // of Blurp's shorter line below it stays grey at the right.
    EXPECT_EQ(colour_at(small, 39, 77), grey);
    EXPECT_EQ(colour_at(small, 40, 77), black);
    EXPECT_EQ(colour_at(small, 319, 77), black);
    EXPECT_EQ(colour_at(small, 319, 80), grey);
    destroy_bitmap(small);
}

} // namespace
