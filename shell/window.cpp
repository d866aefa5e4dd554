#include "shell/window.h"

#include <allegro.h>
#include <xalleg.h>

#include <X11/Xatom.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "input/controls.h"
#include "view/view.h"

// The library's icon for the windows it opens, as XPM data; documented, not declared.
extern "C" void *allegro_icon;

namespace {

const char NAME[] = "Zarvok";
// The instance part of the windows' class, which names the program.
const char INSTANCE[] = "zarvok";

// Xlib calls made while the library's own thread may be using the display.
class x_lock {
  public:
    x_lock() { XLOCK(); }
    ~x_lock() { XUNLOCK(); }
    x_lock(const x_lock &) = delete;
    x_lock &operator=(const x_lock &) = delete;
};

Atom atom(const char *name) {
    return XInternAtom(_xwin.display, name, False);
}

// Name, class and icon on one of the library's windows.
void dress(Window w) {
    Display *d = _xwin.display;
    XStoreName(d, w, NAME);
    XChangeProperty(d, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(NAME), sizeof NAME - 1);
    XClassHint hint = {const_cast<char *>(INSTANCE), const_cast<char *>(NAME)};
    XSetClassHint(d, w, &hint);
    // Format 32 properties are handed to Xlib as longs, whatever their size.
    std::vector<unsigned long> icon(window_icon, window_icon + window_icon_words);
    XChangeProperty(d, w, atom("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(icon.data()),
                    static_cast<int>(icon.size()));
}

// The library's windows: the one a window manager manages, and the full-screen one, once
// there is one.
void dress_windows() {
    set_window_title(NAME);
    x_lock lock;
    for (Window w : {_xwin.wm_window, _xwin.fs_window})
        if (w)
            dress(w);
    XFlush(_xwin.display);
}

// A window manager that says so on the root window, as the current ones do.
bool window_manager() {
    x_lock lock;
    Atom type;
    int format;
    unsigned long items, left;
    unsigned char *data = nullptr;
    int status = XGetWindowProperty(_xwin.display, DefaultRootWindow(_xwin.display),
                                    atom("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW, &type,
                                    &format, &items, &left, &data);
    bool found = status == Success && type == XA_WINDOW && items == 1;
    if (data)
        XFree(data);
    return found;
}

// The window that holds w on the root window: the window manager's frame around it, or w.
Window frame_of(Window w) {
    Display *d = _xwin.display;
    for (;;) {
        Window root, parent, *children = nullptr;
        unsigned count;
        if (!XQueryTree(d, w, &root, &parent, &children, &count))
            return w;
        if (children)
            XFree(children);
        if (parent == root || !parent)
            return w;
        w = parent;
    }
}

// Waits a while until the window is up on the screen, in its frame if a window manager runs
// (one that frames its windows). True if it shows the whole of the game's picture, at its full
// size.
bool window_up(bool managed) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        bool viewable = false, framed = false, whole = false;
        {
            x_lock lock;
            XWindowAttributes a;
            if (XGetWindowAttributes(_xwin.display, _xwin.wm_window, &a)) {
                viewable = a.map_state == IsViewable;
                framed = !managed || frame_of(_xwin.wm_window) != _xwin.wm_window;
                whole = a.width == WORLD_WIDTH && a.height == WORLD_HEIGHT;
            }
        }
        if ((viewable && framed) || std::chrono::steady_clock::now() > deadline)
            return viewable && whole;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Moves the window so that the whole of it shows where the screen can hold it; window
// managers put a new window's frame in a corner, with the bottom rows of a large picture off
// the screen. The frame may still be taking its shape when the window first shows, so the
// window is placed again until it stands where its frame says it should.
void place_window() {
    for (int tries = 0; tries < 20; tries++) {
        {
            x_lock lock;
            Display *d = _xwin.display;
            Window w = _xwin.wm_window, frame = frame_of(w), child;
            XWindowAttributes f;
            int x, y;
            if (!XGetWindowAttributes(d, frame, &f) ||
                !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child))
                return;
            int screen_w = DisplayWidth(d, _xwin.screen), screen_h = DisplayHeight(d, _xwin.screen);
            int left =
                frame_position(screen_w, f.width + 2 * f.border_width, WORLD_WIDTH, x - f.x, f.x);
            int top =
                frame_position(screen_h, f.height + 2 * f.border_width, WORLD_HEIGHT, y - f.y, f.y);
            if (left == f.x && top == f.y)
                return;
            // The window manager takes the place asked for the window as its frame's.
            XMoveWindow(d, w, left, top);
            XSync(d, False);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool set(int card) {
    return set_gfx_mode(card, WORLD_WIDTH, WORLD_HEIGHT, 0, 0) == 0;
}

std::string size(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

} // namespace

std::string library_error() {
    return allegro_error[0] ? std::string(": ") + allegro_error : "";
}

void name_windows() {
    xwin_set_window_name(INSTANCE, NAME);
    allegro_icon = nullptr;
}

std::string start_problem() {
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name)
        return "cannot open an X display: DISPLAY is not set";
    if (Display *d = XOpenDisplay(name)) {
        XCloseDisplay(d);
        return "cannot start the Allegro library" + library_error();
    }
    return std::string("cannot open the X display \"") + name + "\" named by DISPLAY";
}

void add_layout_keys() {
    x_lock lock;
    Display *d = _xwin.display;
    int low, high, per;
    XDisplayKeycodes(d, &low, &high);
    KeySym *syms = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &per);
    if (!syms)
        return;
    // The library names keys by their place on the keyboard; what a key types, unshifted, is
    // the first symbol of its X key code.
    for (int code = low; code <= high && code < 256; code++) {
        KeySym typed = syms[(code - low) * per];
        if (typed == XK_plus)
            add_key(ZOOM_IN, _xwin.keycode_to_scancode[code]);
        else if (typed == XK_minus)
            add_key(ZOOM_OUT, _xwin.keycode_to_scancode[code]);
    }
    XFree(syms);
}

std::string set_mode() {
    set_color_depth(16);
    dress_windows();
    int w = 0, h = 0;
    bool small = get_desktop_resolution(&w, &h) == 0 && (w < WORLD_WIDTH || h < WORLD_HEIGHT);
    std::string cut = small ? "zarvok: the screen is " + size(w, h) + ", smaller than the game's " +
                                  size(WORLD_WIDTH, WORLD_HEIGHT) +
                                  ": the edges of the game, where the score and the messages "
                                  "stand, will be cut off"
                            : "";
    // A window the player can move shows in turn what a full screen cuts off for good.
    if (small && window_manager() && set(GFX_AUTODETECT_WINDOWED) && window_up(true)) {
        std::fprintf(stderr, "%s; move the window to see them\n", cut.c_str());
        dress_windows();
        place_window();
        return "";
    }
    bool full_screen = set(GFX_AUTODETECT_FULLSCREEN);
    if (!full_screen) {
        std::fprintf(stderr, "zarvok: no full-screen %s 16-bit mode%s; trying a window\n",
                     size(WORLD_WIDTH, WORLD_HEIGHT).c_str(), library_error().c_str());
        if (!set(GFX_AUTODETECT_WINDOWED))
            return "cannot set a " + size(WORLD_WIDTH, WORLD_HEIGHT) + " 16-bit graphics mode" +
                   library_error();
    }
    if (small)
        std::fprintf(stderr, "%s\n", cut.c_str());
    dress_windows();
    if (!full_screen) {
        window_up(window_manager());
        place_window();
    }
    return "";
}

int frame_position(int screen, int frame, int picture, int offset, int now) {
    if (frame <= screen)
        return (screen - frame) / 2;
    if (picture <= screen)
        return std::min(offset, screen - picture) - offset;
    return now;
}
