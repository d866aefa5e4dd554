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

// The atoms (or windows) of a property of a window, or none.
std::vector<Atom> property_atoms(Window w, const char *name, Atom type) {
    x_lock lock;
    Atom found;
    int format;
    unsigned long items, left;
    unsigned char *data = nullptr;
    std::vector<Atom> atoms;
    if (XGetWindowProperty(_xwin.display, w, atom(name), 0, 1024, False, type, &found, &format,
                           &items, &left, &data) == Success &&
        found == type && format == 32)
        atoms.assign(reinterpret_cast<unsigned long *>(data),
                     reinterpret_cast<unsigned long *>(data) + items);
    if (data)
        XFree(data);
    return atoms;
}

// A window manager that says so on the root window, as the current ones do.
bool window_manager() {
    return property_atoms(DefaultRootWindow(_xwin.display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)
               .size() == 1;
}

bool has(const std::vector<Atom> &atoms, const char *name) {
    x_lock lock;
    return std::find(atoms.begin(), atoms.end(), atom(name)) != atoms.end();
}

// A window manager that makes a window full screen when asked.
bool full_screen_manager() {
    return window_manager() &&
           has(property_atoms(DefaultRootWindow(_xwin.display), "_NET_SUPPORTED", XA_ATOM),
               "_NET_WM_STATE_FULLSCREEN");
}

// The library's full screen changes the video mode where the X server can; elsewhere it is a
// window of the screen's size that no window manager knows.
bool switches_video_modes() {
    x_lock lock;
    int opcode, event, error;
    return XQueryExtension(_xwin.display, "XFree86-VidModeExtension", &opcode, &event, &error);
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

screen_mode mode = FULL_SCREEN;

// Full screen is the window manager's: where the X server cannot switch video modes, the
// library's full screen is a window no window manager knows, which the desktop's close, Alt+Tab
// and the taskbar cannot reach. The library's window then stays, and the window manager makes
// it full screen and back.
bool managed_full_screen = false;

// The window manager's full-screen state of the game's window, asked for or dropped.
void ask_full_screen(bool full) {
    x_lock lock;
    Display *d = _xwin.display;
    // As the window grows to the screen and back, the picture stays in its middle, on the
    // window's black.
    XSetWindowAttributes centred;
    centred.win_gravity = CenterGravity;
    XChangeWindowAttributes(d, _xwin.window, CWWinGravity, &centred);
    // Window managers make full screen only a window that may take the screen's size; as a
    // window it keeps the game's size.
    XSizeHints *hints = XAllocSizeHints();
    if (hints) {
        hints->flags = full ? 0 : PMinSize | PMaxSize | PBaseSize;
        hints->min_width = hints->max_width = hints->base_width = WORLD_WIDTH;
        hints->min_height = hints->max_height = hints->base_height = WORLD_HEIGHT;
    }
    if (hints && full)
        XSetWMNormalHints(d, _xwin.wm_window, hints);
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = _xwin.wm_window;
    e.xclient.message_type = atom("_NET_WM_STATE");
    e.xclient.format = 32;
    e.xclient.data.l[0] = full ? 1 : 0; // add or remove
    e.xclient.data.l[1] = static_cast<long>(atom("_NET_WM_STATE_FULLSCREEN"));
    e.xclient.data.l[3] = 1; // asked by the program itself
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    if (hints && !full)
        XSetWMNormalHints(d, _xwin.wm_window, hints);
    if (hints)
        XFree(hints);
    XFlush(d);
}

// Whether the window manager has made the window full screen.
bool full_screen_state() {
    return has(property_atoms(_xwin.wm_window, "_NET_WM_STATE", XA_ATOM),
               "_NET_WM_STATE_FULLSCREEN");
}

// Waits a while until the window manager has made the window full screen, or a window of the
// game's size again.
void wait_for_full_screen(bool full) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        bool done = full_screen_state() == full;
        if (done && !full) {
            x_lock lock;
            XWindowAttributes a;
            done = XGetWindowAttributes(_xwin.display, _xwin.wm_window, &a) &&
                   a.width == WORLD_WIDTH && a.height == WORLD_HEIGHT;
        }
        if (done || std::chrono::steady_clock::now() > deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The library's graphics mode for the screen mode.
bool set_library_mode(screen_mode m) {
    return set(m == FULL_SCREEN ? GFX_AUTODETECT_FULLSCREEN : GFX_AUTODETECT_WINDOWED);
}

// The screen mode set, in its ways: full screen by the window manager or the library's.
bool set_screen_mode(screen_mode m) {
    if (m == FULL_SCREEN && managed_full_screen) {
        if (!set(GFX_AUTODETECT_WINDOWED))
            return false;
        window_up(true);
        ask_full_screen(true);
        wait_for_full_screen(true);
        return true;
    }
    return set_library_mode(m);
}

// What follows a new graphics mode: the new windows dressed, a window placed.
void settle(screen_mode m) {
    mode = m;
    dress_windows();
    if (m == IN_WINDOW) {
        window_up(window_manager());
        place_window();
    }
}

// Has the library answer at once what the X server has said so far: of a switch, the keyboard
// lost and found again as the library's windows went and came.
void answer_x_events() {
    for (;;) {
        {
            x_lock lock;
            XSync(_xwin.display, False);
            if (!XEventsQueued(_xwin.display, QueuedAlready))
                return;
        }
        _xwin_handle_input();
    }
}

const char *name_of(screen_mode m) {
    return m == FULL_SCREEN ? "full screen" : "a window";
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

std::string set_mode(screen_mode wanted, bool asked) {
    set_color_depth(16);
    dress_windows();
    int w = 0, h = 0;
    bool small = get_desktop_resolution(&w, &h) == 0 && (w < WORLD_WIDTH || h < WORLD_HEIGHT);
    std::string cut = small ? "zarvok: the screen is " + size(w, h) + ", smaller than the game's " +
                                  size(WORLD_WIDTH, WORLD_HEIGHT) +
                                  ": the edges of the game, where the score and the messages "
                                  "stand, will be cut off"
                            : "";
    bool manager = window_manager();
    managed_full_screen = !switches_video_modes() && full_screen_manager();
    // A window the player can move shows in turn what a full screen cuts off for good, unless
    // the player asks for full screen.
    if (small && manager && !(asked && wanted == FULL_SCREEN)) {
        if (set(GFX_AUTODETECT_WINDOWED) && window_up(true)) {
            std::fprintf(stderr, "%s; move the window to see them\n", cut.c_str());
            settle(IN_WINDOW);
            return "";
        }
        // The window does not show whole: full screen shows at least the middle.
        if (!asked)
            wanted = FULL_SCREEN;
    }
    if (!set_screen_mode(wanted)) {
        if (wanted == FULL_SCREEN)
            std::fprintf(stderr, "zarvok: no full-screen %s 16-bit mode%s; trying a window\n",
                         size(WORLD_WIDTH, WORLD_HEIGHT).c_str(), library_error().c_str());
        else
            std::fprintf(stderr, "zarvok: no %s 16-bit window%s; trying full screen\n",
                         size(WORLD_WIDTH, WORLD_HEIGHT).c_str(), library_error().c_str());
        wanted = wanted == FULL_SCREEN ? IN_WINDOW : FULL_SCREEN;
        if (!set_screen_mode(wanted))
            return "cannot set a " + size(WORLD_WIDTH, WORLD_HEIGHT) + " 16-bit graphics mode" +
                   library_error();
    }
    if (small)
        std::fprintf(stderr, "%s\n", cut.c_str());
    settle(wanted);
    return "";
}

screen_mode current_mode() {
    return mode;
}

void flush_screen() {
    x_lock lock;
    XSync(_xwin.display, False);
}

std::string switch_mode() {
    screen_mode other = mode == FULL_SCREEN ? IN_WINDOW : FULL_SCREEN;
    if (managed_full_screen) {
        // The desktop may have switched it meanwhile, by the window manager's own keys.
        other = full_screen_state() ? IN_WINDOW : FULL_SCREEN;
        ask_full_screen(other == FULL_SCREEN);
        wait_for_full_screen(other == FULL_SCREEN);
        mode = other;
        if (other == IN_WINDOW)
            place_window();
        answer_x_events();
        return "";
    }
    // The library makes its screen anew: what it showed is put back.
    BITMAP *shown = create_bitmap(SCREEN_W, SCREEN_H);
    if (shown)
        blit(screen, shown, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
    screen_mode now = other;
    if (!set_library_mode(other)) {
        std::fprintf(stderr, "zarvok: cannot switch to %s%s\n", name_of(other),
                     library_error().c_str());
        now = mode;
        if (!set_library_mode(mode)) {
            if (shown)
                destroy_bitmap(shown);
            return "cannot set a " + size(WORLD_WIDTH, WORLD_HEIGHT) + " 16-bit graphics mode" +
                   library_error();
        }
    }
    if (shown) {
        blit(shown, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
        destroy_bitmap(shown);
    }
    settle(now);
    answer_x_events();
    return "";
}

int frame_position(int screen, int frame, int picture, int offset, int now) {
    if (frame <= screen)
        return (screen - frame) / 2;
    if (picture <= screen)
        return std::min(offset, screen - picture) - offset;
    return now;
}
