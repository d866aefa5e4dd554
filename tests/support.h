// Shared helpers for the headless tests: Allegro without a display, 16-bit memory bitmaps.
#pragma once

#include "sim/random.h"
#include "sound/sound.h"
#include "view/library_header.h"
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// A colour as 8-bit components. The 16-bit pixel layout differs between memory bitmaps
// without a display and the X11 screen, so tests never compare raw pixel values.
struct rgb {
    int r, g, b;
    bool operator==(const rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream &operator<<(std::ostream &out, const rgb &c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

inline rgb colour_at(BITMAP *bmp, int x, int y) {
    int c = getpixel(bmp, x, y);
    return {getr16(c), getg16(c), getb16(c)};
}

// An 8-bit colour as it comes back from a 16-bit bitmap.
inline rgb in16(int r, int g, int b) {
    int c = makecol16(r, g, b);
    return {getr16(c), getg16(c), getb16(c)};
}

// A plain bitmap of one colour, standing in for the starfield so erasing shows.
BITMAP *plain_bitmap(int w, int h, int r, int g, int b);

// True if the text stands at (x, y) in the colour as the library's font draws it: the glyphs
// in the colour on a black band exactly as wide as the text. With `centred`, x is its middle.
bool shows_text(BITMAP *bmp, const char *text, int x, int y, rgb colour, bool centred = false);

// Runs `work` in a child process, stopped if it takes over 20 s, and brings back the text it
// returns; the test fails if the child does not end with that text written.
std::string text_from_child(const std::function<std::string()> &work);

// Runs `work` in n child processes that start it together: each is given its number and a call
// that returns once all n have been started. How many did not end with work's true.
int children_failing(int n,
                     const std::function<bool(int child, const std::function<void()> &go)> &work);

// The starting view and no keys held.
void reset_view_and_keys();

// The globals that tests set, kept as a test found them and put back when this goes: the score
// file's name, the view, the keys held and the game's random numbers. A fixture holds one, so that
// the next test, whichever it is, starts from the same.
struct kept_globals {
    std::string score_filename;
    double scale, planet_scale;
    std::vector<char> keys;
    random_source random;
    sound_switch sound;
    kept_globals();
    ~kept_globals();
    kept_globals(const kept_globals &) = delete;
    kept_globals &operator=(const kept_globals &) = delete;
};

// Every test gets the same starting view, no keys held, no score file (a table of zeros,
// never saved), freshly created bodies and a screen-sized background and buffer, and leaves the
// view and the keys as it found them.
#include <gtest/gtest.h>
class game_test : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    kept_globals kept;
    BITMAP *background; // plain dark blue, standing in for the starfield so erasing shows
    BITMAP *buffer;     // starts as a copy of the background
};
