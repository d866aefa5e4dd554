// The game's random numbers: the C library's generator, seeded once at start-up.
#pragma once

#include <cstdlib>

// A random number from 0 to 1, both included: rand() over its largest value, 2^31 - 1.
inline double random_fraction() {
    return rand() / 2147483647.0;
}
