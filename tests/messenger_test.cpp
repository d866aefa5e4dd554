/*
 * Draws messages into the fixture's buffer and reads its pixels back to check the message area.
 * Each test makes its own messenger over `background` and `buffer`, hands it text with message()
 * and calls display() once for each frame, which both redraws the lines and counts their time
 * down. Text is looked for at x 512, in rows at y 10, 20 and 30.
 */
#include "score/messenger.h"
#include "tests/support.h"

namespace {

const rgb RED{255, 0, 0};

class messenger_test : public game_test {
  protected:
    // The message area and a margin around it are as the background has them.
    bool blank() {
        // The area that display() erases is x 212 to 811 and y 10 to 39, so this scan takes in 12
        // more pixels at each side and 10 above and below.
        for (int y = 0; y < 50; y++)
            for (int x = 200; x < 824; x++)
                if (getpixel(buffer, x, y) != getpixel(background, x, y))
                    return false;
        return true;
    }
};

TEST_F(messenger_test, a_line_is_shown_for_exactly_300_frames) {
    messenger m(background, buffer);
    m.message("Comet hit Mars. Score: 5");
    for (int frame = 1; frame <= 300; frame++) {
        m.display();
        ASSERT_TRUE(shows_text(buffer, "Comet hit Mars. Score: 5", 512, 10, RED, true))
            << "frame " << frame;
    }
    // The 301st call finds the line expired and must wipe what the 300th drew.
    m.display();
    EXPECT_TRUE(blank());
}

TEST_F(messenger_test, four_quick_lines_leave_the_three_newest_newest_on_top) {
    messenger m(background, buffer);
    for (const char *text : {"one", "two", "three", "four"})
        m.message(text);
    m.display();
    EXPECT_TRUE(shows_text(buffer, "four", 512, 10, RED, true));
    EXPECT_TRUE(shows_text(buffer, "three", 512, 20, RED, true));
    EXPECT_TRUE(shows_text(buffer, "two", 512, 30, RED, true));
}

TEST_F(messenger_test, older_lines_go_first_and_rows_empty_from_the_bottom) {
    messenger m(background, buffer);
    m.message("old");
    for (int i = 0; i < 100; i++)
        m.display();
    m.message("new");
    for (int i = 0; i < 200; i++)
        m.display();
    // "old" has had its 300 frames; the newer line stays on the top row.
    rectfill(buffer, 200, 0, 823, 49, makecol(0, 255, 0));
    // With the area painted green first, (512, 22) in the second row can match the background only
    // if this call erases that row too.
    m.display();
    EXPECT_TRUE(shows_text(buffer, "new", 512, 10, RED, true));
    EXPECT_EQ(colour_at(buffer, 512, 22), in16(0, 0, 80));
}

TEST_F(messenger_test, reset_hides_every_line_until_the_next) {
    messenger m(background, buffer);
    m.message("one");
    m.message("two");
    m.display();
    m.reset();
    m.display();
    EXPECT_TRUE(blank());
    m.message("three");
    m.display();
    EXPECT_TRUE(shows_text(buffer, "three", 512, 10, RED, true));
    EXPECT_EQ(colour_at(buffer, 512, 22), in16(0, 0, 80)) << "older lines stay hidden";
}

TEST_F(messenger_test, erases_exactly_its_area_from_the_background) {
    messenger m(background, buffer);
    clear_to_color(buffer, makecol(0, 255, 0));
    m.display();
    EXPECT_EQ(colour_at(buffer, 212, 10), in16(0, 0, 80));
    EXPECT_EQ(colour_at(buffer, 811, 39), in16(0, 0, 80));
    EXPECT_EQ(colour_at(buffer, 211, 10), in16(0, 255, 0));
    EXPECT_EQ(colour_at(buffer, 812, 10), in16(0, 255, 0));
    // Rows 10 to 39 are inside the area, so 9 and 40 must stay green.
    EXPECT_EQ(colour_at(buffer, 512, 9), in16(0, 255, 0));
    EXPECT_EQ(colour_at(buffer, 512, 40), in16(0, 255, 0));
}

} // namespace
