// A comet: aimed from a random point, launched with its heading and speed, then falling under
// the gravity of every body until it comes close enough to one of them to hit it.
#pragma once

#include <optional>

#include "view/draw.h"

struct BITMAP;

// Beyond Saturn's orbit and off the starting view: the planets farther out are too light to
// bring back a comet that leaves the Sun's pull here.
const double ESCAPE_DISTANCE = 2000;

class comet {
  public:
    int size;       // diameter, world units
    double x, y;    // world units
    double vx, vy;  // world units per frame; set by launch
    double angle;   // heading, radians: 0 points right, positive turns clockwise on the screen
    double speed;   // launch speed, world units per frame
    BITMAP *sprite; // points toward its bottom-right corner
    // Set by process once the comet has escaped for good: farther from the Sun than
    // ESCAPE_DISTANCE, moving away from it, faster than the escape speed of the whole system's
    // mass there. It flies on all the same.
    bool escaped;
    // What display and display_arrow drew, in the pixels of the view they drew with: cleanup
    // and clear_arrow remove just that, however the view has changed since. The aimed comet is
    // erased after the view keys have acted.
    std::optional<box> shown;
    std::optional<segment> shown_arrow;

    // A fresh comet, placed by reset.
    comet(BITMAP *background, BITMAP *buffer);

    // Erases the old aiming area and places the comet at a new random point, aimed at the Sun.
    void reset(BITMAP *background, BITMAP *dest);
    // Sets off along the heading at the launch speed.
    void launch();
    // One frame of flight: the index in universe of the body hit, or -1.
    int process();
    void display(BITMAP *dest);
    // True if display(dest) would hide everything drawn on dest before it.
    bool covers(BITMAP *dest) const;
    // Erases the box around the picture display last drew, if it has not been erased yet.
    void cleanup(BITMAP *background, BITMAP *dest);
    // The same as one of a series of erases (see eraser).
    void cleanup(eraser &erase);
    // The aiming arrow: heading and speed, drawn from the comet's centre. It is removed by
    // copying the starfield back over its pixels alone: the stars it crossed show again, and
    // the pictures beside it stay.
    void display_arrow(BITMAP *dest);
    void clear_arrow(BITMAP *background, BITMAP *dest);
};
