/*
 * Renders a line of text once into an off-screen strip as wide as the destination, so that showing
 * it again unchanged costs one blit; cleanup restores the background over the rectangle the last
 * display remembered.
 */
#include "view/text.h"

#include <algorithm>
#include <allegro.h>

#include "view/changes.h"
#include "view/draw.h"

text_line::~text_line() {
    if (strip)
        destroy_bitmap(strip);
}

void text_line::display(BITMAP *dest, int x, int y, int colour, const std::string &text,
                        bool centred) {
    bool fits =
        strip && strip->w == dest->w && bitmap_color_depth(strip) == bitmap_color_depth(dest);
    // y is not compared: the strip holds the text at row 0, so a purely vertical move reuses it.
    if (!fits || text != this->text || x != this->x || colour != this->colour ||
        centred != this->centred) {
        if (!fits) {
            if (strip)
                destroy_bitmap(strip);
            strip = create_bitmap_ex(bitmap_color_depth(dest), dest->w, text_height(font));
        }
        // The strip stands for the rows of dest the text is on; only the text's cells are used.
        int length = text_length(font, text.c_str());
        if (centred)
            textprintf_centre(strip, font, x, 0, colour, "%s", text.c_str());
        else
            textprintf(strip, font, x, 0, colour, "%s", text.c_str());
        int start = centred ? x - length / 2 : x;
        // Cut to the strip's sides: centred on x = 10, a text 40 pixels long starts at -10 and
        // keeps columns 0 to 29.
        left = std::max(start, 0);
        right = std::min(start + length, strip->w);
        this->text = text;
        this->x = x;
        this->colour = colour;
        this->centred = centred;
    }
    top = y;
    if (left < right) {
        changed.add(dest, {left, y, right, y + strip->h});
        blit(strip, dest, left, 0, left, y, right - left, strip->h);
    }
}

// Must run before a display at another place, which overwrites the remembered rectangle.
void text_line::cleanup(BITMAP *background, BITMAP *dest) {
    if (strip)
        copy_area(background, dest, {left, top, right, top + strip->h});
}
