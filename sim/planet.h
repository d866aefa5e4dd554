// The bodies of the model solar system and their gravity.
#pragma once

#include <cmath>
#include <string>
#include <vector>

struct BITMAP;
class eraser;

// The model's gravitational constant, for bodies and comets alike.
const double GRAVITY = 0.01;

// sin(a) and cos(a), the same to the last bit, from one call of the C library: every pull needs
// both, and working them out together takes a good part off the time of a step.
inline void sin_cos(double a, double &sin_a, double &cos_a) {
    sincos(a, &sin_a, &cos_a);
}

class planet {
  public:
    int size;      // diameter, world units
    double mass;   // Earth masses
    double x, y;   // world units
    double vx, vy; // world units per frame
    BITMAP *sprite;
    std::string name;

    // One gravity step of this body, which is universe[self_index].
    void process(unsigned self_index);
    void display(BITMAP *dest);
    // True if display(dest) would hide everything drawn on dest before it.
    bool covers(BITMAP *dest) const;
    void cleanup(BITMAP *background, BITMAP *dest);
    // The same as one of a series of erases (see eraser).
    void cleanup(eraser &erase);
};

// The Sun and the nine planets; an index identifies a body everywhere in the game.
extern std::vector<planet> universe;

const int SUN = 0;
const int EARTH = 3;

void create_planets();

// One frame's steps of every body but the Sun, which never moves.
void step_planets();
