// Lines of text drawn every frame: the status box and the message lines.
#pragma once

#include <string>

struct BITMAP;

// A line of text as the library's textprintf draws it with its built-in font in the default
// text mode, which fills every character cell behind the glyph: the same text in the same
// colour at the same place always gives the same pixels, whatever was under them. The line is
// drawn once into a strip of its own, as wide as the bitmap it is shown on, and copied from
// there until the text, its colour or its place changes; the font's glyphs are drawn pixel by
// pixel, and the status box and the message lines are shown every frame.
class text_line {
  public:
    text_line() = default;
    // A copy draws its own strip when it is first shown.
    text_line(const text_line &) {}
    text_line &operator=(const text_line &) { return *this; }
    ~text_line();

    // Shows the text on dest as textprintf(dest, font, x, y, colour, "%s", text) would, or as
    // textprintf_centre would with x its middle.
    void display(BITMAP *dest, int x, int y, int colour, const std::string &text,
                 bool centred = false);
    // Erases what display last drew on dest, copying it from background.
    void cleanup(BITMAP *background, BITMAP *dest);

  private:
    BITMAP *strip = nullptr;
    std::string text;
    int x = 0, colour = 0;
    bool centred = false;
    int left = 0, right = 0; // the columns the text covers, right exclusive
    int top = 0;             // and its first row, as last shown
};
