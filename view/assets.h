// The game's images: one Allegro datafile attached to the end of the executable.
#pragma once

#include <string>
#include <vector>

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

// Checks the datafile attached to a program, given as the program file's bytes, before the
// library loads it: the library's loader trusts every size it reads and crashes on a damaged
// file. Empty if the game's thirteen objects are there as the game uses them; otherwise what
// is wrong.
std::string check_attached(const std::vector<unsigned char> &program);
