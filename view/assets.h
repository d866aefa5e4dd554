// The game's images: one Allegro datafile attached to the end of the executable.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "view/view.h"

struct BITMAP;
struct DATAFILE;

extern DATAFILE *datafile;

// Every sprite is a square of this side with the picture centred in it.
const int SPRITE_SIZE = 100;

// Entries of the datafile, stored in the order of their names.
enum asset {
    data_background,
    data_comet,
    data_earth,
    data_jupiter,
    data_mars,
    data_mercury,
    data_neptune,
    data_pluto,
    data_saturn,
    data_sun,
    data_uranus,
    data_venus,
    grabber_info,
    asset_count
};

BITMAP *asset_bitmap(asset index);

// What the library's loader needs to load the attached datafile, twice over: the 16-bit
// bitmaps it makes, and as much again for its own records and whatever else takes memory
// meanwhile.
const size_t LOADING_ROOM = 2 * 2 *
                            (static_cast<size_t>(WORLD_WIDTH) * WORLD_HEIGHT +
                             static_cast<size_t>(asset_count - 2) * SPRITE_SIZE * SPRITE_SIZE);

// Checks the datafile attached to a program, given as the program file's bytes, before the
// library loads it: the library's loader trusts every size it reads and crashes on a damaged
// file. Empty if the game's thirteen objects are there as the game uses them; otherwise what
// is wrong.
std::string check_attached(const std::vector<unsigned char> &program);
