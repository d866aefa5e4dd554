// Takes the screenshot shown in the README and the AppStream metadata: the opening of a game,
// played by the game's own start-up and frames, headless, from a fixed seed and with keys held
// for fixed numbers of frames, so that the same game gives the same picture, bit for bit, at
// every run. A screenshot of the game on a display could not: the frame at which a key is seen
// depends on how busy the machine is.
//
//     screenshot FILE.png
//
// Run it again whenever the game's look changes:
//     cmake --build build --target screenshot && build/screenshot dist/screenshot.png
#include <allegro.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "input/controls.h"
#include "shell/game.h"
#include "sim/planet.h"
#include "sim/random.h"
#include "tests/headless.h"
#include "view/view.h"

namespace {

// A warm-up that leaves Jupiter and Saturn where a slightly wider view shows them.
const unsigned SEED = 2;

// Each step holds a control, or none (CONTROLS), for a number of frames of 1/60 s.
struct step {
    control held;
    int frames;
};

const step PLAY[] = {
    {NEW_GAME, 1},       // the first game
    {CONTROLS, 180},     // the planets move on from where the warm-up left them
    {ZOOM_OUT, 5},       // out far enough for Jupiter and Saturn
    {LARGER_BODIES, 12}, // magnified to show their looks
    {TURN_RIGHT, 3},     // the comet turned from the Sun a little
    {FIRE, 11},          // one comet: the shot leaves on the eleventh held frame
    {CONTROLS, 48},      // under way
};

bool write_png(BITMAP *bmp, const char *path) {
    std::vector<unsigned char> rgb;
    for (int y = 0; y < bmp->h; y++)
        for (int x = 0; x < bmp->w; x++) {
            int c = getpixel(bmp, x, y);
            rgb.insert(rgb.end(), {static_cast<unsigned char>(getr16(c)),
                                   static_cast<unsigned char>(getg16(c)),
                                   static_cast<unsigned char>(getb16(c))});
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(bmp->w);
    image.height = png_uint_32(bmp->h);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "screenshot: cannot write %s: %s\n", path, image.message);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshot FILE.png\n");
        return 2;
    }
    start_headless(ZARVOK_DAT);
    // What the game's start-up does, in its order, with the seed in place of the clock.
    seed_random(SEED);
    BITMAP *background = asset_bitmap(data_background);
    BITMAP *buffer = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
    blit(background, buffer, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
    create_planets();
    game g(background, buffer);
    warm_up();
    for (const step &s : PLAY) {
        if (s.held != CONTROLS)
            key[control_keys[s.held][0]] = 1;
        for (int i = 0; i < s.frames; i++)
            frame(g, read_controls());
        if (s.held != CONTROLS)
            key[control_keys[s.held][0]] = 0;
    }
    bool written = write_png(buffer, argv[1]);
    destroy_bitmap(buffer);
    return written ? 0 : 1;
}
END_OF_MAIN()
