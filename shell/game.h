// Everything main owns for the whole run, and the work of one frame on it.
#pragma once

#include <list>

#include "score/messenger.h"
#include "score/scorekeeper.h"
#include "sim/comet.h"

struct BITMAP;

// Frames of held Space from one shot to the next: the eleventh held frame fires.
const int FIRE_DELAY = 10;

struct game {
    BITMAP *background; // the starfield; every erase copies from it
    BITMAP *buffer;     // the back buffer: a frame is drawn here, then copied to the screen
    messenger messages;
    scorekeeper scores;      // reads the high-score table from score_filename
    std::list<comet> comets; // in flight, the most recently fired first
    comet aimer;             // the comet being aimed
    int comets_left;         // still to fire in this game; 0 when all are fired
    int fire_delay;          // frames of held Space still needed before the next shot
    bool played;             // a game has been started: the first Enter ends none

    // The bodies must exist: the aimer points at the Sun.
    game(BITMAP *background, BITMAP *buffer);
};

// Lets the solar system run for a random while before the first frame: on average 20,000
// steps, possibly none.
void warm_up();

// One frame's own work on the back buffer: erase, step, apply the keys, draw. The retrace
// wait and the copy to the screen are main's.
void frame(game &g);
