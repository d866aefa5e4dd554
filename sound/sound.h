// The game's sound: effects made at start-up and played through the library's mixer. Until
// install_sounds() has found a sound device every call here is silent, so the headless tests
// and the fuzzers play without one.
#pragma once

// At most this many effects sound at once; another takes the place of the oldest.
const int VOICES = 8;

// Starts the library's sound and makes the effects, once, after the bodies exist. Without a
// sound device the game plays on in silence, and says so in one line on standard error.
void install_sounds();
// Stops the sound and frees the effects.
void remove_sounds();

struct control_set;

// The M key of the frame: each new press turns the sound off, or on again with a tick, for the
// rest of the run. Effects already playing finish.
void sound_keys(const control_set &held);
// The M key's switch, with a sound device or without: whether the sound is on, and whether M
// was held at the last frame (a press counts once).
struct sound_switch {
    bool on;
    bool m_held;
};
sound_switch sound_switch_now();
// Sets it as a recorded game found it, or back as it was.
void set_sound_switch(const sound_switch &s);
// While quiet, nothing plays, whatever M says: the title's replay of a game plays silently.
void silence(bool quiet);

// A comet fired at `speed`.
void play_launch(double speed);
// A comet striking body `index` at pixel column `x` of the screen.
void play_hit(int index, long long x);
// A comet gone for good (see comet::escaped).
void play_escape();
// A new comet waiting to be aimed after a shot.
void play_ready();
// A game ended whose score did not enter the high-score table.
void play_game_over();
// A score entering the high-score table.
void play_fanfare();
// The final high-score screen.
void play_farewell();

// The launch's playback frequency in the library's terms (1000 plays it as made): a faster
// comet whooshes higher and shorter.
int launch_frequency(double speed);
// Where a hit at pixel column x sounds: -1 at the screen's left edge, 1 at its right.
double hit_place(long long x);
