// The library's own mixer behind a sound driver of the tests' that plays into memory: the
// game's sound is installed and played as on a device, and what the mixer makes is read back.
// Headless, for the tests and the benchmarks.
#pragma once

#include "view/library_header.h"
#include <cstdint>
#include <vector>

#include "tests/loudness.h"

// The frames the driver mixes at a time.
const int MIX_FRAMES = 1024;

class memory_mixer {
  public:
    // Lends the library the driver, and the locks that it has no display to give, and installs
    // the game's sound on it.
    memory_mixer();
    // Removes the game's sound and gives the library its own drivers back.
    ~memory_mixer();
    // True if the game's sound plays on the driver.
    bool ready() const;
    // The next `seconds` of output (rounded up to whole mixes), as the library makes it:
    // unsigned 16-bit, left and right interleaved, silence at 0x8000.
    std::vector<uint16_t> mix(double seconds);

  private:
    SYSTEM_DRIVER saved;
};

// Output as the loudness meter takes it: each channel from -1 to 1.
stereo as_stereo(const std::vector<uint16_t> &out);

// Every effect of the game as a player starts it, by name.
struct effect_play {
    const char *name;
    void (*play)();
};
extern const std::vector<effect_play> every_effect;

// An effect as heard, over several plays of it alone: each play is mixed from silence until
// silence comes back.
struct hearing {
    double seconds;        // the longest play, from its first sound to its last
    double peak;           // the highest sample, dB of full scale
    double loudness;       // LUFS, the mean of the plays
    double quietest;       // LUFS, the quietest play
    double loudest;        // LUFS, the loudest play
    double small_speakers; // LU lost through a 200 Hz high-pass, the mean of the plays
};
hearing listen_to(memory_mixer &mixer, void (*play)(), int plays);
