// The game's sound effects, computed: no sample files. Each effect is mono, signed 16-bit at
// SAMPLE_RATE, starts and ends at zero so that it cannot click, and peaks at EFFECT_PEAK.
#pragma once

#include <cstdint>
#include <vector>

const int SAMPLE_RATE = 44100;
// Nine tenths of full scale: the mixer may add several effects, and none may reach the limit.
const int EFFECT_PEAK = 29490;

using wave = std::vector<int16_t>;

// A comet leaving: a short rising rush of air.
wave whoosh();
// A comet striking a planet `size` world units across: a knock and a falling low tone, lower
// and longer for bigger bodies.
wave thud(int size);
// A comet falling into the Sun: a dull blow under a long crackling hiss.
wave sizzle();
// A comet striking the Earth: a knock, then a bright rising major arpeggio of bells.
wave cheer();
// A high score: four brass notes rising to a held chord.
wave fanfare();
// The end of the run: three soft chimes falling to the keynote.
wave farewell();
