// A recorded game: where everything stood as it began, the controls held in each of its frames,
// and how it ended. A game is a function of the first two alone, so a recording plays back to
// the same screens, hits and score, frame for frame. Its file is a little binary format of the
// game's own (see recording.cpp), read with every number checked: a file from another version,
// damaged, cut short, too large or made up to harm is refused with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where a body or a comet is and how it moves, in world units and world units per frame.
struct motion {
    double x, y, vx, vy;
};

// How a recorded game ended: Enter once all its comets were fired, or the program's end
// (Escape or the window closed, a signal, a lost display) while it went on.
enum ending : uint8_t { FINISHED = 1, QUIT_PLAYING, SIGNALLED, DISPLAY_LOST };

// The same controls held for a number of frames in a row.
struct control_run {
    uint16_t controls; // a control_set's bits
    uint32_t frames;
};

// A game's state is summed up every CHECK_EVERY frames: a playback that drifts away from the
// recording is caught within so many frames of the first difference.
const uint32_t CHECK_EVERY = 60;

// The longest game recorded: eight hours of frames; a longer one is not kept.
const uint64_t LONGEST_GAME = 8ull * 60 * 60 * 60;

// The largest file read: more than eight hours of frames whose controls change at every one.
const size_t LONGEST_RECORDING = 16u << 20;

struct recording {
    std::string version; // of the game that recorded it

    // The game as it stood when the Enter that started it had done its work.
    uint32_t seed;                   // the random numbers' seed, set by that Enter
    double scale, planet_scale;      // the view
    std::vector<motion> bodies;      // by index in the universe
    motion aimer;                    // the comet waiting to be aimed
    double aimer_angle, aimer_speed; //
    int32_t fire_delay;              // frames of held Space still needed before a shot
    bool sound_on;                   // M had not turned the sound off
    uint16_t before;                 // the controls of that frame: P and M count presses

    std::vector<control_run> runs;     // the frames of the game, in order
    uint64_t frames = 0;               // how many they are
    std::vector<uint32_t> checkpoints; // the state's sum after every CHECK_EVERY frames

    // How it ended: its score and hits, and the state's sum, at that moment.
    ending end = FINISHED;
    int32_t score = 0, hits = 0;
    uint64_t digest = 0;

    // Adds a frame in which these controls were held.
    void add(uint16_t controls);
};

// The controls that a recording keeps: all but Escape, which only ends the program.
uint16_t recorded_controls();

// The check sum that ends the file: the CRC-32 of the bytes before it.
uint32_t check_sum(const std::string &bytes);

// The file's bytes.
std::string encode(const recording &r);

// Reads a file's bytes into `r`, made by the game version `version`. Empty if they are a whole
// recording of this version; otherwise why they are refused, and `r` is left unusable.
std::string decode(const std::string &bytes, const std::string &version, recording &r);
