/*
 * Draws the opening screen in one pass from tables of coloured lines. Each block has its own
 * origin, and a line's offset is added to it: the credits hang centred from the top edge, the
 * dialogue and the keys are left-aligned lower down. Nothing clears dest first.
 */
#include "shell/title.h"

#include <allegro.h>
#include <string>

#include "shell/credits.h"

namespace {

// The colour stays as r, g, b until drawing, since makecol's result depends on the graphics mode
// in use. The text is only pointed at and must outlive the line.
struct title_line {
    int offset;
    int r, g, b;
    const char *text;
};

// Zlorp speaks in green, Blurp in blue; the gaps are pauses.
const title_line DIALOGUE[] = {
    {10, 0, 255, 0, "-Zlorp, stupid Earthlings making another movie about us!"},
    {20, 0, 0, 255, "-Blurp, being radikolous..."},
    {40, 0, 0, 255, "-Blurp, and irritating."},
    {50, 0, 255, 0, "-Zlorp, confirming, havink be doink somethink."},
    {60, 0, 0, 255, "-Blurp, maybe bombink?"},
    {70, 0, 255, 0, "-Zlorp, denyink, their movies becomink serious if bombink..."},
    {90, 0, 255, 0, "-Zlorp, needing making it look akcidentikal..."},
    {110, 0, 255, 0, "-Zlorp, maybe blowink them with a comet?"},
    {120, 0, 0, 255, "-Blurp, gut, be BLOWINK EARTH WITH A COMET!"},
};

// Padded so that the dashes line up in the fixed-width font.
const title_line KEYS[] = {
    {10, 0, 255, 255, "Arrows - aiming"},
    {20, 0, 255, 255, "Space  - fire"},
    {30, 0, 255, 255, "Enter  - new game/finish current"},
    {40, 0, 255, 255, "+/-    - zoom in/out"},
    {50, 0, 255, 255, "9/0    - scale planets"},
    {60, 0, 255, 255, "Tab    - normal view"},
    {70, 0, 255, 255, "ESC    - quit"},
    {80, 0, 255, 255, "M      - sound on/off"},
    {90, 0, 255, 255, "P      - pause"},
    {100, 0, 255, 255, "F11    - full screen/window"},
};

// One call of the library's text output per line: too long a line is clipped, not wrapped.
template <int N> void left_aligned(BITMAP *dest, const title_line (&lines)[N], int x, int y) {
    for (const title_line &l : lines)
        textprintf(dest, font, x, y + l.offset, makecol(l.r, l.g, l.b), "%s", l.text);
}

} // namespace

void title_screen(BITMAP *dest) {
    // Named, so that the c_str() kept in the table below stays valid until the lines are drawn.
    const std::string credit = std::string("Done by ") + AUTHOR + " <" + CONTACT + ">";
    const title_line credits[] = {
        {10, 255, 0, 0, "Zarvok v.1.0"},
        {20, 150, 0, 0, credit.c_str()},
        {30, 150, 0, 0, "If you want to learn more, please visit:"},
        {40, 255, 0, 0, HOMEPAGE},
    };
    for (const title_line &l : credits)
        textprintf_centre(dest, font, dest->w / 2, l.offset, makecol(l.r, l.g, l.b), "%s", l.text);
    // On an 800 by 600 dest the dialogue stands at x 100, its lines from y 160 to 270; the keys
    // stand at x 520, from y 310 to 400, so the two blocks share no rows.
    left_aligned(dest, DIALOGUE, dest->w / 8, dest->h / 4);
    left_aligned(dest, KEYS, static_cast<int>(dest->w * 0.65), dest->h / 2);
}
