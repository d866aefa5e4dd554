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

// How the game is full screen: at the desktop's resolution, the picture scaled to fill it at its
// aspect (view/picture.h), or by the library's change of the video mode to the picture's own
// size, where the X server can change video modes.
enum full_screen_kind { DESKTOP, VIDEO_MODE };

struct screen_choice {
    screen_mode mode = FULL_SCREEN;
    full_screen_kind kind = DESKTOP;
    // The window's size; 0 for the first window's: twice the picture's on a screen that holds
    // that with room to spare, the picture's own elsewhere.
    int window_width = 0, window_height = 0;
    bool operator==(const screen_choice &c) const {
        return mode == c.mode && kind == c.kind && window_width == c.window_width &&
               window_height == c.window_height;
    }
    bool operator!=(const screen_choice &c) const { return !(*this == c); }
};

// Sets the 16-bit graphics mode. A window can be made larger by the player, up to the screen's
// size, the picture scaled to it. Full screen is at the desktop's resolution: where a window
// manager runs, the game's window made full screen by it, so that the desktop's close, Alt+Tab
// and the taskbar reach it; elsewhere the library's full screen of the screen's size. With the
// VIDEO_MODE kind, where the X server can change video modes, it is the library's own of the
// picture's size instead. A screen smaller than the game gets a window the player can move where
// a window manager runs, unless the player `asked` for full screen just now. Where the mode
// wanted cannot be set, the other. Says on standard error what the player should know about it.
// Empty if a mode was set; otherwise why none could be.
std::string set_mode(screen_choice wanted, bool asked);

// The mode the game is in, its kind of full screen and the window's size.
screen_choice current_choice();

// Waits until the X server has taken everything drawn on the screen so far.
void flush_screen();

// Switches to the other mode. Where the other mode cannot be set, says so on standard error and
// stays. What the X server said of it, the keyboard lost as the windows went among it, has been
// answered on return; the screen may have been made anew (view/picture.h's show_again puts the
// picture back). Empty if the game has a screen; otherwise why it has none.
std::string switch_mode();

// Tells view/picture.h the size of the window, which the player or the window manager may have
// changed, where the game is in a window or the window manager's full screen.
void follow_window_size();

// Where a window's frame goes along one axis of the screen, `screen` pixels long: centred if
// the whole frame fits; if only the picture does, so that all of the picture shows and as much
// of the frame before it (the title bar, on the vertical axis) as there is room for; otherwise
// where it is (`now`). The frame is `frame` long, and the picture, `picture` long, starts
// `offset` into it.
int frame_position(int screen, int frame, int picture, int offset, int now);
