// The game's sound effects, computed: no sample files. Each effect is mono, signed 16-bit at
// SAMPLE_RATE, starts and ends at zero so that it cannot click, and peaks at EFFECT_PEAK; how
// loud it is played is the player's business (sound.cpp), by its loudness.
#pragma once

#include <cstdint>
#include <vector>

const int SAMPLE_RATE = 44100;
// Nine tenths of full scale: every effect is made with the most detail, and played softer.
const int EFFECT_PEAK = 29490;

using wave = std::vector<int16_t>;

// A comet leaving: a short rising rush of air.
wave whoosh();
// A comet striking a planet `size` world units across: a knock, a falling low tone and the
// ringing of the body's shell above it, lower and longer for bigger bodies.
wave thud(int size);
// A comet falling into the Sun: a deep blow under a long crackle of fire.
wave sizzle();
// A comet striking the Earth: a knock, then a bright rising major arpeggio of bells.
wave cheer();
// A high score: four brass notes rising to a held chord.
wave fanfare();
// The end of the run: three soft chimes falling to the keynote.
wave farewell();
// A comet gone for good: a soft whistle falling an octave as it fades away.
wave drift();
// A new comet ready to aim: two short high notes, after a fifth of a second of silence so as
// not to sound under the launch that comes with it.
wave pip();
// A game over without a high score: two soft notes falling a minor third.
wave sigh();
// The sound back on: a short high tick.
wave tick();

// How loud a wave sounds played at full scale on one channel, in LUFS, as a loudness meter
// measures a programme (EBU R128's integrated loudness): the K-weighted mean square of its
// 400 ms blocks, less those far below the rest.
double loudness(const wave &w);
