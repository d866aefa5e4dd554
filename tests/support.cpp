#include "tests/support.h"

#include <cstdio>
#include <cstring>

#include "shell/assets.h"
#include "sim/planet.h"
#include "view/view.h"

BITMAP *plain_bitmap(int w, int h, int r, int g, int b) {
    BITMAP *bmp = create_bitmap(w, h);
    clear_to_color(bmp, makecol(r, g, b));
    return bmp;
}

void reset_view_and_keys() {
    scale = START_SCALE;
    planet_scale = START_PLANET_SCALE;
    std::memset(const_cast<char *>(key), 0, KEY_MAX);
}

void game_test::SetUp() {
    reset_view_and_keys();
    create_planets();
}

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    datafile = load_datafile(ZARVOK_DAT);
    if (!datafile) {
        std::fprintf(stderr, "cannot load %s\n", ZARVOK_DAT);
        return 1;
    }
    return RUN_ALL_TESTS();
}
END_OF_MAIN()
