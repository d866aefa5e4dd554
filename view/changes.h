// What the frames drew on the back buffer since it was last copied to the screen. Copying the
// whole buffer to an X display scales and converts every pixel and costs the game most of its
// processor time; a frame at the usual views changes a few small boxes. Every drawing function
// of the game records here the rectangle it drew on, and the copy to the screen takes only
// those (and of those only the pixels that differ from what the screen shows).
#pragma once

#include <vector>

#include "view/view.h"

struct BITMAP;

class changed_area {
  public:
    // Records the changes of `buffer` from now on; all of it counts as changed.
    void watch(BITMAP *buffer);
    // The rectangle of dest may have changed. Drawing on any bitmap but the watched one is not
    // recorded.
    void add(BITMAP *dest, const area &a);
    // All of the screen must be copied again: something other than the copy drew on it.
    void all();
    // Copies the changed parts of the buffer to dest, which shows the buffer, scaled as
    // view/picture.h says, and starts again.
    void copy(BITMAP *dest);
    // The same in two steps: the changed parts written into dest's pixels, then put on the
    // display, so that the time the copy takes can pass before the moment the frame is shown.
    void write(BITMAP *dest);
    void put();

    // The rectangles to be copied, none overlapping another much.
    const std::vector<area> &parts() const { return rectangles; }

  private:
    BITMAP *buffer = nullptr;
    std::vector<area> rectangles;
    bool anew = false;
};

// The back buffer's changes: main watches the buffer, the drawing functions add to it.
extern changed_area changed;

// Called with the buffer after every copy, when set: a test build of the game sets it to look
// at the screen and the buffer together.
extern void (*after_copy)(BITMAP *buffer);
