// Recorded games played back in the real game, frame for frame: `zarvok --replay FILE`,
// `zarvok --timedemo FILE`, and the attract loop of the title.
#pragma once

#include <cstdint>
#include <string>

#include "record/recording.h"

struct game;

// Puts the game where the recording starts (the bodies, the comet to aim, the view, the random
// numbers, the sound switch, the counters of a fresh game) and makes it a playback. The buffer
// is the starfield again.
void restore(game &g, const recording &r);

// How a playback went.
struct playback {
    uint64_t frames = 0;  // played
    bool stopped = false; // ended before the recording did
    // The first frame whose sum differed from the recording's, and the last that agreed; both 0
    // while none differed.
    uint64_t drifted = 0, agreed = 0;
    bool finished = false; // by the Enter that ends a game
    int32_t score = 0, hits = 0;
    uint64_t digest = 0;

    // Whether the playback came out as recorded: every frame, the same end, score and state.
    bool matched(const recording &r) const;
    // One line on how it came out, for the file named.
    std::string said(const std::string &file, const recording &r) const;
};

enum pacing {
    PACED,   // sixty frames a second, as in play
    UNPACED, // as fast as the machine draws, every frame sent to the X server
    UNSHOWN, // drawn on the buffer only, where there is no screen: the tests and tools
};

// Plays the recording back on the game, restored to its start, until its last frame, or until
// `stop` says so before a frame. The caption, if any, is drawn over the bottom of every frame.
playback play_back(game &g, const recording &r, pacing pace, bool (*stop)(),
                   const std::string &caption = "");

// A good game of ours (data/demo.zvr, built in): what the title plays back before a player has
// finished a game.
extern const unsigned char demo_recording[];
extern const size_t demo_recording_size;

// How long the title's prompt waits for a key before it plays a game back, in seconds.
const double ATTRACT_AFTER = 30;

// What the title plays back: the best game kept, or else ours, with the line that says which
// and that any key plays. False if there is neither (a best game of another version and ours
// damaged).
bool attraction(recording &r, std::string &caption);

// The title's prompt, waiting for a key, which it takes, or for a request to end. Every
// ATTRACT_AFTER seconds without one, while the game's window has the keyboard, the game of
// attraction() plays back in silence behind its caption, until a key (which answers nothing
// more), its end, the window losing the keyboard or a request to end; `title` then draws the
// title and the prompt again. Everything the game under way draws from is left as it was, so
// that a key then starts it as if nothing had been played back.
void wait_at_title(game &live, void (*title)());
