// Everything main owns for the whole run, and the work of one frame on it.
#pragma once

#include "score/messenger.h"
#include "score/scorekeeper.h"

struct BITMAP;

struct game {
    BITMAP *background; // the starfield; every erase copies from it
    BITMAP *buffer;     // the back buffer: a frame is drawn here, then copied to the screen
    messenger messages;
    scorekeeper scores; // reads the high-score table from score_filename

    game(BITMAP *background, BITMAP *buffer);
};

// Lets the solar system run for a random while before the first frame: on average 20,000
// steps, possibly none.
void warm_up();

// One frame's own work on the back buffer: erase, step, apply the view keys, draw. The
// retrace wait and the copy to the screen are main's.
void frame(game &g);
