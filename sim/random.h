// The game's random numbers: the comets' starting places and the length of the warm-up. They
// come by the C library's own formula (glibc's rand(): an additive feedback generator over 34
// words, seeded through a linear congruence), from a state of the game's own: nothing else in
// the process can draw from it or seed it again (a desktop's sound client seeds the C library's
// generator), so a game recorded with its seed plays back to the same numbers.
#pragma once

#include <cstdint>

struct random_source {
    uint32_t ring[34]; // the last 34 words of the sequence
    int next;          // where the next word goes in the ring
    uint32_t seed;     // as given to seed()
    uint64_t drawn;    // numbers drawn since

    // Starts the sequence that srand(seed) starts: then every draw() is what rand() would give.
    void seed_with(uint32_t s);
    // A number from 0 to 2^31 - 1, both included.
    int draw();
};

// The game's one source: seeded at start-up from the clock (or by start_seed, where a test build
// sets it), and at the start of every game.
extern random_source game_random;
extern uint32_t (*start_seed)();

inline void seed_random(uint32_t seed) {
    game_random.seed_with(seed);
}

// A random number from 0 to 1, both included: a draw over its largest value, 2^31 - 1.
inline double random_fraction() {
    return game_random.draw() / 2147483647.0;
}
