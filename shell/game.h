// Everything main owns for the whole run, and the work of one frame on it.
#pragma once

#include <list>

#include "score/messenger.h"
#include "score/scorekeeper.h"
#include "sim/comet.h"
#include "view/text.h"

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
    bool paused;             // nothing moves until P lets the game go on
    bool pause_held;         // P was held at the last frame: a press counts once
    text_line pause_line;    // says so in the middle of the screen while paused

    // The bodies must exist: the aimer points at the Sun.
    game(BITMAP *background, BITMAP *buffer);
};

// Lets the solar system run for a random while before the first frame: on average 20,000
// steps, possibly none.
void warm_up();

// The line that stands in the middle of the screen while the game is paused.
extern const char PAUSED[];

// One frame's own work on the back buffer: erase, step, apply the keys, draw. Paused, it only
// looks at P, and at the desktop's request to pause. The retrace wait and the copy to the
// screen are main's.
void frame(game &g);
