// Everything main owns for the whole run, and the work of one frame on it.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

#include "input/controls.h"
#include "record/recording.h"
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

    // Recording: while `recording_games`, the game under way from the Enter that started it,
    // and the games ended since they were last handed over to be kept (keep_ended). A lost X
    // connection ends the recording from another thread: the frame loop holds `changing` while
    // a frame runs, and `ended` has a lock of its own, held only while it changes.
    bool recording_games;
    std::optional<recording> under_way;
    std::vector<recording> ended;
    std::mutex ended_lock;
    std::recursive_timed_mutex changing;
    // Playing a recording back: the Enter that ends its game ends the frames instead (`over`,
    // with the state's sum at that moment), and no score enters the table.
    bool replaying;
    bool over;
    uint64_t end_digest;

    // The bodies must exist: the aimer points at the Sun.
    game(BITMAP *background, BITMAP *buffer);
};

// Lets the solar system run for a random while before the first frame: on average 20,000
// steps, possibly none.
void warm_up();

// The line that stands in the middle of the screen while the game is paused.
extern const char PAUSED[];

// One frame's own work on the back buffer with the controls held in it: erase, step, apply the
// controls, draw. Paused, it only looks at P, and at the desktop's request to pause. The retrace
// wait and the copy to the screen are main's. What happens depends on the game's state and the
// controls alone: the same controls from the same state make the same frame.
void frame(game &g, const control_set &held);

class pacer;

// Ends a frame on the screen: the retrace wait, the pace, then the copy of what the frame
// changed.
void show_frame(pacer &pace);

// A sum of everything a frame's work depends on and changes (the bodies, the comets, the
// rules' counters, the score, the view, the random numbers, the messages shown, the sound
// switch): two games whose sums differ have drifted apart.
uint64_t state_digest(const game &g);

// Ends the recording of the game under way, if there is one and it has frames: its outcome is
// taken, and it joins the games ended.
void end_recording(game &g, ending how);

// Hands the games ended over to be kept (record/kept.h), after the scores they made were saved.
void keep_ended(game &g);
