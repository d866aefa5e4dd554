#include "tests/support.h"

#include <cstdio>
#include <cstring>

#include "sim/planet.h"
#include "tests/headless.h"
#include "view/assets.h"
#include "view/view.h"

BITMAP *plain_bitmap(int w, int h, int r, int g, int b) {
    BITMAP *bmp = create_bitmap(w, h);
    clear_to_color(bmp, makecol(r, g, b));
    return bmp;
}

bool shows_text(BITMAP *bmp, const char *text, int x, int y, rgb colour, bool centred) {
    int w = text_length(font, text), h = text_height(font);
    if (centred)
        x -= w / 2;
    BITMAP *ink = create_bitmap(w, h);
    clear_bitmap(ink);
    textout_ex(ink, font, text, 0, 0, makecol(255, 255, 255), -1);
    rgb want = in16(colour.r, colour.g, colour.b);
    bool same = true;
    for (int dy = 0; dy < h && same; dy++)
        for (int dx = 0; dx < w && same; dx++)
            same = colour_at(bmp, x + dx, y + dy) == (getpixel(ink, dx, dy) ? want : in16(0, 0, 0));
    destroy_bitmap(ink);
    return same;
}

void reset_view_and_keys() {
    scale = START_SCALE;
    planet_scale = START_PLANET_SCALE;
    std::memset(const_cast<char *>(key), 0, KEY_MAX);
    // Without a keyboard driver, readkey leaves the key it returns in the queue.
    clear_keybuf();
}

void game_test::SetUp() {
    reset_view_and_keys();
    create_planets();
    background = plain_bitmap(WORLD_WIDTH, WORLD_HEIGHT, 0, 0, 80);
    buffer = plain_bitmap(WORLD_WIDTH, WORLD_HEIGHT, 0, 0, 80);
}

void game_test::TearDown() {
    destroy_bitmap(background);
    destroy_bitmap(buffer);
    reset_view_and_keys();
}

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    start_headless(ZARVOK_DAT);
    return RUN_ALL_TESTS();
}
END_OF_MAIN()
