// Up to three short lines of news, centred under the top edge of the screen.
#pragma once

#include <string>

#include "view/text.h"

struct BITMAP;

class messenger {
  public:
    BITMAP *background;
    BITMAP *buffer;
    std::string lines[3]; // 0 is the newest
    int timers[3];        // frames each line is still shown; 0: not shown
    text_line shown[3];   // the lines as drawn

    // How long a line stays, in frames.
    static const int LIFE = 300;

    messenger(BITMAP *background, BITMAP *buffer);
    // Adds a line on top, pushing the others down; the oldest of three drops out.
    void message(const std::string &text);
    // Erases the message area, draws the live lines and counts them down.
    void display();
    // Hides every line until the next message.
    void reset();
};
