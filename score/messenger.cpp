/*
 * Keeps the three newest messages in parallel arrays of text and frame counts; message() fills
 * them and display(), called once a frame, draws and ages them.
 */
#include "score/messenger.h"

#include <allegro.h>

#include "view/draw.h"

messenger::messenger(BITMAP *background, BITMAP *buffer)
    : background(background), buffer(buffer), timers{0, 0, 0} {}

void messenger::message(const std::string &text) {
    // Runs from the bottom up, so each line is copied before it is overwritten.
    for (int i = 2; i > 0; i--) {
        lines[i] = lines[i - 1];
        timers[i] = timers[i - 1];
    }
    lines[0] = text;
    timers[0] = LIFE;
}

void messenger::display() {
    // The buffer has the size of the screen.
    int middle = buffer->w / 2;
    copy_area(background, buffer, {middle - 300, 10, middle + 300, 40});
    for (int i = 0; i < 3; i++)
        if (timers[i] != 0) {
            shown[i].display(buffer, middle, 10 + 10 * i, makecol(255, 0, 0), lines[i], true);
            timers[i]--;
        }
}

void messenger::reset() {
    for (int &t : timers)
        t = 0;
}
