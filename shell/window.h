// The game on an X desktop: the name, class and icon of its windows, the graphics mode with its
// window fallback and where that window stands, and screens smaller than the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The window's icon at several sizes, as the X property _NET_WM_ICON holds it (drawn by
// tools/mkart.cpp at build time).
extern const uint32_t window_icon[];
extern const size_t window_icon_words;

// The windows the library opens are the game's: its name, class and icon, not the library's.
// Before allegro_init.
void name_windows();

// The library's last error, as ": what" to end a message, or nothing.
std::string library_error();

// Why allegro_init failed, for the player: most often there is no X display to open.
std::string start_problem();

// Adds to the zoom keys those that type + and - on the player's keyboard, where it has them
// elsewhere than a US keyboard (on a German one, for instance). After install_keyboard.
void add_layout_keys();

// Sets the 16-bit mode of WORLD_WIDTH x WORLD_HEIGHT: full screen, or a window where the
// display offers no such full-screen mode, or where the screen is smaller than the game and a
// window manager lets the player move a window to see all of it. Says on standard error what
// the player should know about it. Empty if a mode was set; otherwise why none could be.
std::string set_mode();

// Where a window's frame goes along one axis of the screen, `screen` pixels long: centred if
// the whole frame fits; if only the picture does, so that all of the picture shows and as much
// of the frame before it (the title bar, on the vertical axis) as there is room for; otherwise
// where it is (`now`). The frame is `frame` long, and the picture, `picture` long, starts
// `offset` into it.
int frame_position(int screen, int frame, int picture, int offset, int now);
