// Allegro without a display, as the tests, the fuzzers and the benchmarks use it: 16-bit
// memory bitmaps and the game's images loaded from the built datafile by path (the datafile
// attached to the game needs a display to load).
#pragma once

#include <allegro.h>
#include <cstdio>
#include <cstdlib>

#include "view/assets.h"

inline void start_headless(const char *datafile_path) {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    datafile = load_datafile(datafile_path);
    if (!datafile) {
        std::fprintf(stderr, "cannot load %s\n", datafile_path);
        std::exit(1);
    }
}
