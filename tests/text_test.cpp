#include <cstring>
#include <string>

#include "tests/support.h"
#include "view/text.h"

namespace {

// A line shown through its strip leaves exactly the pixels that the library's textprintf
// leaves, wherever it stands and however its text, colour and place change from one frame to
// the next.
TEST(text_line, shows_exactly_what_textprintf_draws) {
    const int w = 320, h = 60;
    BITMAP *ours = create_bitmap(w, h), *library = create_bitmap(w, h);
    struct shown {
        int x, y, r, g, b;
        std::string text;
        bool centred;
    };
    const std::string long_line(60, 'W');
    const shown frames[] = {
        {160, 10, 255, 0, 0, "Comet hit Mars. Score: 5", true},
        {160, 10, 255, 0, 0, "Comet hit Mars. Score: 5", true}, // unchanged: copied again
        {160, 10, 255, 0, 0, "Comet hit Venus. Score: 7", true},
        {160, 10, 255, 255, 0, "Comet hit Venus. Score: 7", true},
        {161, 10, 255, 255, 0, "Comet hit Venus. Score: 7", true},
        {161, 20, 255, 255, 0, "Comet hit Venus. Score: 7", false},
        {180, 52, 255, 255, 0, "Score : -12", false},      // partly below the bottom
        {-20, 0, 0, 255, 255, "Comets to go : 15", false}, // partly left of the edge
        {300, 5, 0, 255, 255, "Comets to go : 15", false}, // partly right of the edge
        {160, 30, 255, 0, 0, long_line, true},             // wider than the bitmap
        {160, 30, 255, 0, 0, "", true},
        {-500, 30, 255, 0, 0, "off", false},
        {160, -4, 255, 0, 0, "half above", true},
    };
    text_line line;
    srand(3);
    for (const shown &f : frames) {
        // A background of scattered colours, the same under both.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int c = makecol(rand() % 256, rand() % 256, rand() % 256);
                putpixel(ours, x, y, c);
                putpixel(library, x, y, c);
            }
        int colour = makecol(f.r, f.g, f.b);
        line.display(ours, f.x, f.y, colour, f.text, f.centred);
        if (f.centred)
            textprintf_centre(library, font, f.x, f.y, colour, "%s", f.text.c_str());
        else
            textprintf(library, font, f.x, f.y, colour, "%s", f.text.c_str());
        for (int y = 0; y < h; y++)
            ASSERT_EQ(std::memcmp(ours->line[y], library->line[y], w * 2), 0)
                << "\"" << f.text << "\" at " << f.x << ", " << f.y << ", row " << y;
    }
    destroy_bitmap(ours);
    destroy_bitmap(library);
}

} // namespace
