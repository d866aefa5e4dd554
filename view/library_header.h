// The Allegro library's header, for the files that turn sprites with rotate_scaled_sprite.
//
// The library's inline rotate_scaled_sprite, compiled into each such file from its header,
// turns the picture's corner into fixed point by shifting it left 16 bits. A corner left of or
// above the bitmap is negative, and C++ leaves such a shift undefined, though every compiler
// shifts as the library means: the picture lands where it should. Declared before the header,
// so that a sanitizer build drops that one check in that one function and keeps all the others.
#pragma once

#include <cstdint>

struct BITMAP;

extern "C" {
static inline void rotate_scaled_sprite(BITMAP *, BITMAP *, int, int, int32_t, int32_t)
    __attribute__((no_sanitize("shift-base")));
}

#include <allegro.h>
