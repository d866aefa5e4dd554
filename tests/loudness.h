// Loudness as a game-audio designer measures it (EBU R128): the K-weighted, gated integrated
// loudness in LUFS, and the true peak in dB of full scale. The tests' own meter, for sound in
// [-1, 1] per channel.
#pragma once

#include <vector>

struct stereo {
    std::vector<double> left, right;
};

struct reading {
    double integrated; // LUFS; -inf for silence
    double true_peak;  // dBTP: the peak of the sound four times oversampled
};

reading measure(const stereo &sound, int rate);

// The sound through a second-order Butterworth high-pass at `cutoff` Hz, as small speakers
// hear it.
stereo high_pass(const stereo &sound, int rate, double cutoff);
