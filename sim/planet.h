// The bodies of the model solar system and their gravity.
#pragma once

#include <string>
#include <vector>

struct BITMAP;
class eraser;

// The model's gravitational constant, for bodies and comets alike.
const double GRAVITY = 0.01;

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

// Distance from a point to body q.
double distance(const planet &q, double x, double y);

// One frame's pull of body q, at distance d, on something at (x, y) moving at (vx, vy): the
// same law for bodies and comets.
void pull(const planet &q, double x, double y, double d, double &vx, double &vy);

// The Sun and the nine planets; an index identifies a body everywhere in the game.
extern std::vector<planet> universe;

const int SUN = 0;
const int EARTH = 3;

void create_planets();

// One frame's steps of every body but the Sun, which never moves.
void step_planets();
