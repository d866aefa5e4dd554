// The game on an X desktop: the name, class and icon of its windows, the graphics mode in a
// window or full screen and the switch between them, where the window stands, and screens
// smaller than the game.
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

enum screen_mode { IN_WINDOW, FULL_SCREEN };

// Sets the 16-bit mode of WORLD_WIDTH x WORLD_HEIGHT: in a window, or full screen, which is the
// library's (with a change of video mode where the X server can) or, where the X server cannot
// change video modes and a window manager runs, a window the window manager makes full screen
// with the picture in its middle. A screen smaller than the game gets a window the player can
// move where a window manager runs, unless the player `asked` for full screen just now. Where
// the mode wanted cannot be set, the other. Says on standard error what the player should know
// about it. Empty if a mode was set; otherwise why none could be.
std::string set_mode(screen_mode wanted, bool asked);

// The mode the game is in.
screen_mode current_mode();

// Waits until the X server has taken everything drawn on the screen so far.
void flush_screen();

// Switches to the other mode, keeping what the screen shows. Where the other mode cannot be
// set, says so on standard error and stays. What the X server said of it, the keyboard lost as
// the windows went among it, has been answered on return. Empty if the game has a screen;
// otherwise why it has none.
std::string switch_mode();

// Where a window's frame goes along one axis of the screen, `screen` pixels long: centred if
// the whole frame fits; if only the picture does, so that all of the picture shows and as much
// of the frame before it (the title bar, on the vertical axis) as there is room for; otherwise
// where it is (`now`). The frame is `frame` long, and the picture, `picture` long, starts
// `offset` into it.
int frame_position(int screen, int frame, int picture, int offset, int now);
