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
#include "view/picture.h"
#include "view/view.h"

// The library's icon for the windows it opens, as XPM data; documented, not declared.
extern "C" void *allegro_icon;
// The X driver's own update of a rectangle of the screen bitmap: converted to the display's
// pixels if they differ, then put on the window. Exported by the library, not declared.
extern "C" void _xwin_update_screen(int x, int y, int w, int h);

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

// The screen's size, and the largest the seen part of the screen can be: the library's screen
// bitmap has this size, whatever the window's, so that the window can grow without the screen
// being made anew. Never smaller than the picture, which a smaller screen cuts.
int display_width() {
    return DisplayWidth(_xwin.display, _xwin.screen);
}

int display_height() {
    return DisplayHeight(_xwin.display, _xwin.screen);
}

int canvas_width() {
    return std::max(display_width(), WORLD_WIDTH);
}

int canvas_height() {
    return std::max(display_height(), WORLD_HEIGHT);
}

screen_choice choice;

// The library's mode is a window, whose size is the seen part of the screen: the player and the
// window manager may change it, and full screen by the window manager is such a window too.
bool follow_window = false;

// The size of the first window: twice the picture's where the screen holds that and a tenth
// more each way, for the window's frame and the desktop's panels (a HiDPI screen); otherwise
// the picture's own.
void first_window(int &w, int &h) {
    bool twice =
        display_width() * 10 >= WORLD_WIDTH * 22 && display_height() * 10 >= WORLD_HEIGHT * 22;
    w = twice ? 2 * WORLD_WIDTH : WORLD_WIDTH;
    h = twice ? 2 * WORLD_HEIGHT : WORLD_HEIGHT;
}

// The window's size asked for: the chosen one, within the picture's size and the screen's.
void window_size(int &w, int &h) {
    if (choice.window_width <= 0 || choice.window_height <= 0) {
        first_window(w, h);
        return;
    }
    w = std::clamp(choice.window_width, WORLD_WIDTH, canvas_width());
    h = std::clamp(choice.window_height, WORLD_HEIGHT, canvas_height());
}

// The window's size now, or nothing if it cannot be had.
bool window_now(int &w, int &h) {
    x_lock lock;
    XWindowAttributes a;
    if (!XGetWindowAttributes(_xwin.display, _xwin.wm_window, &a))
        return false;
    w = a.width;
    h = a.height;
    return true;
}

// Waits a while until the window is up on the screen, in its frame if a window manager runs
// (one that frames its windows). True if it shows at the size asked for.
bool window_up(bool managed, int w, int h) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        bool viewable = false, framed = false, whole = false;
        {
            x_lock lock;
            XWindowAttributes a;
            if (XGetWindowAttributes(_xwin.display, _xwin.wm_window, &a)) {
                viewable = a.map_state == IsViewable;
                framed = !managed || frame_of(_xwin.wm_window) != _xwin.wm_window;
                whole = a.width == w && a.height == h;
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
            XWindowAttributes f, a;
            int x, y;
            if (!XGetWindowAttributes(d, frame, &f) || !XGetWindowAttributes(d, w, &a) ||
                !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child))
                return;
            int left = frame_position(display_width(), f.width + 2 * f.border_width, a.width,
                                      x - f.x, f.x);
            int top = frame_position(display_height(), f.height + 2 * f.border_width, a.height,
                                     y - f.y, f.y);
            if (left == f.x && top == f.y)
                return;
            // The window manager takes the place asked for the window as its frame's.
            XMoveWindow(d, w, left, top);
            XSync(d, False);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string size(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

// Where a window manager makes windows full screen, full screen is its: the library's full
// screen is a window that no window manager knows, which the desktop's close, Alt+Tab and the
// taskbar cannot reach.
bool full_screen_managed = false;

// The window manager's full-screen state of the game's window, asked for or dropped.
void ask_full_screen(bool full) {
    x_lock lock;
    Display *d = _xwin.display;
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
    XFlush(d);
}

// Whether the window manager has made the window full screen.
bool full_screen_state() {
    return has(property_atoms(_xwin.wm_window, "_NET_WM_STATE", XA_ATOM),
               "_NET_WM_STATE_FULLSCREEN");
}

// Waits a while until the window manager has made the window full screen, or a window again.
void wait_for_full_screen(bool full) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (full_screen_state() != full && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The library's screen is the canvas's size, the window w x h: the library's drawing window
// takes the canvas's size inside the window, which shows as much of it as the window's size,
// and the window manager may make the window as large as the canvas.
void widen(int w, int h) {
    int cw = canvas_width(), ch = canvas_height();
    {
        x_lock lock;
        Display *d = _xwin.display;
        // The library puts on the screen the changes of the whole canvas, not only of the part
        // that the window first showed.
        _xwin.screen_width = cw;
        _xwin.screen_height = ch;
        XResizeWindow(d, _xwin.window, static_cast<unsigned>(cw), static_cast<unsigned>(ch));
        XSizeHints *hints = XAllocSizeHints();
        if (hints) {
            hints->flags = PMinSize | PMaxSize | PBaseSize;
            hints->min_width = std::min(w, WORLD_WIDTH);
            hints->min_height = std::min(h, WORLD_HEIGHT);
            hints->max_width = cw;
            hints->max_height = ch;
            hints->base_width = w;
            hints->base_height = h;
            XSetWMNormalHints(d, _xwin.wm_window, hints);
            XFree(hints);
        }
        XFlush(d);
    }
    set_clip_rect(screen, 0, 0, cw - 1, ch - 1);
}

// The rectangles of the screen bitmap on the window, sent to the X server at once so that it
// does the work while the game draws the next frame.
void put_on_display(const std::vector<area> &written) {
    x_lock lock;
    for (const area &r : written)
        _xwin_update_screen(static_cast<int>(r.left), static_cast<int>(r.top),
                            static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top));
    XFlush(_xwin.display);
}

// A graphics mode whose screen bitmap has the display's own 32-bit pixels where the display has
// them, so that the picture goes to the display scaled and converted in one step, with no
// other conversion by the library; the picture and all that is drawn on it stay 16-bit.
bool set_graphics(int card, int w, int h, int vw, int vh) {
    int depth = desktop_color_depth() > 16 ? 32 : 16;
    set_color_depth(depth);
    bool set = set_gfx_mode(card, w, h, vw, vh) == 0;
    set_color_depth(16);
    if (!set && depth == 32)
        set = set_gfx_mode(card, w, h, vw, vh) == 0;
    if (set)
        update_display = put_on_display;
    return set;
}

// A window of the size asked for, on a screen of the canvas's size.
bool open_window() {
    int w, h;
    window_size(w, h);
    follow_window = false;
    if (!set_graphics(GFX_AUTODETECT_WINDOWED, w, h, canvas_width(), canvas_height()))
        return false;
    widen(w, h);
    set_seen_size(w, h);
    follow_window = true;
    return true;
}

// The library's full screen, w x h, which its window shows whole.
bool open_library_full_screen(int w, int h) {
    follow_window = false;
    if (!set_graphics(GFX_AUTODETECT_FULLSCREEN, w, h, 0, 0))
        return false;
    set_seen_size(w, h);
    return true;
}

// Full screen changes the video mode to the picture's size.
bool video_mode_full_screen() {
    return choice.kind == VIDEO_MODE && switches_video_modes();
}

// The screen mode set, in its ways.
bool set_screen_mode(screen_mode m) {
    if (m == IN_WINDOW)
        return open_window();
    if (video_mode_full_screen())
        return open_library_full_screen(WORLD_WIDTH, WORLD_HEIGHT);
    if (!full_screen_managed)
        return open_library_full_screen(canvas_width(), canvas_height());
    int w, h;
    window_size(w, h);
    if (!open_window())
        return false;
    window_up(true, w, h);
    ask_full_screen(true);
    wait_for_full_screen(true);
    return true;
}

// What follows a new graphics mode: the new windows dressed, a window placed.
void settle(screen_mode m) {
    choice.mode = m;
    dress_windows();
    if (m == IN_WINDOW) {
        int w, h;
        window_size(w, h);
        window_up(window_manager(), w, h);
        place_window();
    }
}

// Keeps the window's size as the player left it, before the game leaves the window.
void note_window_size() {
    int w, h;
    if (choice.mode == IN_WINDOW && window_now(w, h)) {
        choice.window_width = w;
        choice.window_height = h;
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

std::string set_mode(screen_choice wanted, bool asked) {
    set_color_depth(16);
    dress_windows();
    choice = wanted;
    int w = display_width(), h = display_height();
    bool small = w < WORLD_WIDTH || h < WORLD_HEIGHT;
    std::string cut = small ? "zarvok: the screen is " + size(w, h) + ", smaller than the game's " +
                                  size(WORLD_WIDTH, WORLD_HEIGHT) +
                                  ": the edges of the game, where the score and the messages "
                                  "stand, will be cut off"
                            : "";
    bool manager = window_manager();
    full_screen_managed = full_screen_manager();
    if (wanted.mode == FULL_SCREEN && wanted.kind == VIDEO_MODE && !switches_video_modes())
        std::fprintf(stderr, "zarvok: the X server cannot change video modes: full screen is "
                             "at the desktop's resolution\n");
    // A window the player can move shows in turn what a full screen cuts off for good, unless
    // the player asks for full screen.
    if (small && manager && !(asked && wanted.mode == FULL_SCREEN)) {
        if (open_window() && window_up(true, WORLD_WIDTH, WORLD_HEIGHT)) {
            std::fprintf(stderr, "%s; move the window to see them\n", cut.c_str());
            settle(IN_WINDOW);
            return "";
        }
        // The window does not show whole: full screen shows at least the middle.
        if (!asked)
            wanted.mode = FULL_SCREEN;
    }
    if (!set_screen_mode(wanted.mode)) {
        if (wanted.mode == FULL_SCREEN)
            std::fprintf(stderr, "zarvok: no full-screen %s 16-bit mode%s; trying a window\n",
                         size(WORLD_WIDTH, WORLD_HEIGHT).c_str(), library_error().c_str());
        else
            std::fprintf(stderr, "zarvok: no %s 16-bit window%s; trying full screen\n",
                         size(WORLD_WIDTH, WORLD_HEIGHT).c_str(), library_error().c_str());
        wanted.mode = wanted.mode == FULL_SCREEN ? IN_WINDOW : FULL_SCREEN;
        if (!set_screen_mode(wanted.mode))
            return "cannot set a " + size(WORLD_WIDTH, WORLD_HEIGHT) + " 16-bit graphics mode" +
                   library_error();
    }
    if (small)
        std::fprintf(stderr, "%s\n", cut.c_str());
    settle(wanted.mode);
    return "";
}

screen_choice current_choice() {
    note_window_size();
    return choice;
}

void flush_screen() {
    x_lock lock;
    XSync(_xwin.display, False);
}

std::string switch_mode() {
    note_window_size();
    screen_mode other = choice.mode == FULL_SCREEN ? IN_WINDOW : FULL_SCREEN;
    if (full_screen_managed && follow_window && !video_mode_full_screen()) {
        // The desktop may have switched it meanwhile, by the window manager's own keys.
        other = full_screen_state() ? IN_WINDOW : FULL_SCREEN;
        choice.mode = other;
        ask_full_screen(other == FULL_SCREEN);
        wait_for_full_screen(other == FULL_SCREEN);
        if (other == IN_WINDOW)
            place_window();
        answer_x_events();
        return "";
    }
    screen_mode now = other;
    if (!set_screen_mode(other)) {
        std::fprintf(stderr, "zarvok: cannot switch to %s%s\n", name_of(other),
                     library_error().c_str());
        now = choice.mode;
        if (!set_screen_mode(choice.mode))
            return "cannot set a " + size(WORLD_WIDTH, WORLD_HEIGHT) + " 16-bit graphics mode" +
                   library_error();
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

void follow_window_size() {
    int w, h;
    if (follow_window && window_now(w, h))
        set_seen_size(w, h);
}
