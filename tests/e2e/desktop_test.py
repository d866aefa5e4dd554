"""The game as a citizen of an X desktop: its windows carry its name, class and icon; the window
it opens where the display has no full-screen mode of its size shows whole, under a window
manager too; a screen smaller than the game is said so, and a window manager gets a window the
player can move; the keypad and other keyboard layouts zoom and start games; without an X
display it says which display it could not open."""

import ctypes
import os
import re
import shlex
import subprocess
import tempfile
import time
import unittest

from harness import HEIGHT, PROMPT, WIDTH, ZARVOK, Game, Screenshot, arrow, shows_text

NO_FULL_SCREEN = os.environ.get("NO_FULL_SCREEN", "build/tests/libno_full_screen.so")
ICON_SIZES = [16, 32, 48, 64, 128]


class DesktopGame(Game):
    """The game on a private X server set up first, with a window manager or a keyboard layout.
    Once `window_photographed` names the game's window, screenshots are of that window, as
    large as the window with black where it is off the screen: weston places the window where
    it likes, and each time it is a window again after full screen, 32 pixels further up and
    left."""

    window_photographed = None

    def __init__(self, *args, window_manager=False, layout=None, **kwargs):
        self.window_manager, self.layout = window_manager, layout
        super().__init__(*args, **kwargs)

    def screenshot(self):
        if not self.window_photographed:
            return super().screenshot()
        w = next(w for w in self.windows() if w["id"] == self.window_photographed)
        part = Screenshot(self.photograph(w["id"]))
        # xwd photographs what of the window is on the screen.
        left, top = max(0, -w["x"]), max(0, -w["y"])
        data = bytearray(3 * w["w"] * w["h"])
        for row in range(min(part.h, w["h"] - top)):
            at = 3 * ((top + row) * w["w"] + left)
            width = min(part.w, w["w"] - left)
            data[at:at + 3 * width] = part.data[3 * row * part.w:3 * (row * part.w + width)]
        return Screenshot(b"P6\n%d %d\n255\n" % (w["w"], w["h"]) + bytes(data))

    def start_x(self, screen, attempts=3):
        super().start_x(screen, attempts)
        # A client that stays connected: when the last one leaves, the server resets and
        # forgets the keyboard layout.
        self.helper(["xprop", "-root", "-spy", "_XKB_RULES_NAMES"])
        if self.layout:
            subprocess.run(["setxkbmap", "-layout", self.layout],
                           env=dict(os.environ, DISPLAY=self.display), check=True)
        if self.window_manager:
            # The game starts once the window manager has finished starting, as on a desktop.
            # Openbox claims the screen first and reads its settings after: a request to map a
            # window that comes meanwhile waits in its queue until some other event wakes it,
            # and the game, waiting for its window to show, makes none.
            ready = os.path.join(self.tmp, "window-manager-ready")
            manager = self.helper(["openbox", "--sm-disable", "--startup",
                                   "touch " + shlex.quote(ready)])
            deadline = time.monotonic() + 60
            while not os.path.exists(ready):
                if manager.poll() is not None or time.monotonic() > deadline:
                    raise AssertionError("the window manager did not start")
                time.sleep(0.1)

    def x(self, *command):
        """What an X client prints about this server."""
        return subprocess.run(command, env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True).stdout

    def windows(self):
        """The game's windows: (id, name, class, icon sizes, viewable, x, y, width, height)."""
        found = []
        for line in self.x("xwininfo", "-root", "-tree").splitlines():
            if '("zarvok" "Zarvok")' not in line and '"Zarvok"' not in line:
                continue
            wid = line.split()[0]
            props = self.x("xprop", "-id", wid, "WM_NAME", "WM_CLASS", "_NET_WM_ICON")
            info = self.x("xwininfo", "-id", wid)
            number = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
            found.append({
                "name": re.search(r'WM_NAME\(\w+\) = "(.*)"', props).group(1),
                "class": re.search(r"WM_CLASS\(\w+\) = (.*)", props).group(1),
                "icons": [int(s) for s in re.findall(r"Icon \((\d+) x \d+\)", props)],
                "viewable": "IsViewable" in info,
                "x": number("Absolute upper-left X"), "y": number("Absolute upper-left Y"),
                "w": number("Width"), "h": number("Height"),
                "id": wid,
            })
        return found

    def shown_window(self):
        """The game's window on the screen at its full size, once there is one."""
        deadline = time.monotonic() + 30
        while True:
            shown = [w for w in self.windows()
                     if w["viewable"] and (w["w"], w["h"]) == (WIDTH, HEIGHT)]
            if shown:
                return shown[0]
            if time.monotonic() > deadline:
                raise AssertionError(f"no window of the game shows: {self.windows()}")
            time.sleep(0.2)

    def settled_window(self, problems):
        """The game's window once it stands where it should: `problems` lists what is still
        wrong with a window's place. The game and the window manager may move it a few times
        after it first shows, later on a busy machine."""
        deadline = time.monotonic() + 30
        while True:
            w = self.shown_window()
            wrong = problems(w)
            if not wrong:
                return w
            if time.monotonic() > deadline:
                raise AssertionError(f"the window at ({w['x']}, {w['y']}): {'; '.join(wrong)}")
            time.sleep(0.2)

    def frame_extents(self, wid):
        """The window manager's frame around a window: left, right, top, bottom."""
        found = re.search(r"= (\d+), (\d+), (\d+), (\d+)",
                          self.x("xprop", "-id", wid, "_NET_FRAME_EXTENTS"))
        return tuple(int(v) for v in found.groups()) if found else (0, 0, 0, 0)

    def quit_at(self, left, top):
        """Escape and a key on the high-score screen of a picture whose corner is at (left, top),
        with a table of zeros: the screen shows when the first line of the table that is on
        the screen does."""
        line = max(0, -(top + 30) // 10 + 1)
        shade = 255 - 5 * line
        deadline = time.monotonic() + 60
        while not shows_text(self.screenshot(), "0", left + WIDTH // 2, top + 30 + 10 * line,
                             (shade, shade, 0), centred=True):
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for the high-score screen")
            self.hold("Escape")
        return self.leave()


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def close_as_weston_does(display, window):
    """What weston does when its frame's close button is clicked: a window that takes
    WM_DELETE_WINDOW, as its WM_PROTOCOLS say, is sent it; any other is killed."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(XEvent)]
    for f in (x.XFlush, x.XCloseDisplay):
        f.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(display.encode())
    protocols = x.XInternAtom(d, b"WM_PROTOCOLS", False)
    delete = x.XInternAtom(d, b"WM_DELETE_WINDOW", False)
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(window, 16)
    event.xclient.message_type = protocols
    event.xclient.format = 32
    event.xclient.data[0] = delete
    x.XSendEvent(d, int(window, 16), False, 0, ctypes.byref(event))
    x.XFlush(d)
    x.XCloseDisplay(d)


def prompt_at(left, top):
    text, x, y, colour = PROMPT
    return lambda shot: shows_text(shot, text, left + x, top + y, colour)


class windows(unittest.TestCase):
    def test_every_window_is_named_zarvok_and_carries_the_icon(self):
        for manager in (False, True):
            with self.subTest(window_manager=manager):
                game = DesktopGame(window_manager=manager)
                self.addCleanup(game.close)
                game.wait_for(prompt_at(0, 0), what="the prompt")
                found = game.windows()
                self.assertTrue(found)
                if not manager:
                    # Every window on the screen is the game's.
                    tops = game.x("xwininfo", "-root", "-children")
                    self.assertEqual(len(re.findall(r"^\s+0x[0-9a-f]+ ", tops, re.M)), len(found))
                for w in found:
                    self.assertEqual(w["name"], "Zarvok")
                    self.assertEqual(w["class"], '"zarvok", "Zarvok"')
                    self.assertEqual(w["icons"], ICON_SIZES)
                status, err = game.quit()
                self.assertEqual((status, err), (0, ""))

    def test_the_window_shows_whole_wherever_the_screen_can_hold_it(self):
        # (screen, whether a window manager runs)
        for width, height, manager in [(1024, 768, True), (1280, 1024, True), (1366, 768, True),
                                       (1024, 768, False)]:
            with self.subTest(screen=f"{width}x{height}", window_manager=manager):
                # Without a window manager the library's full screen fails; under one, the
                # player asks for the window.
                game = DesktopGame(screen=f"{width}x{height}x24", window_manager=manager,
                                   env={} if manager else {"LD_PRELOAD": NO_FULL_SCREEN},
                                   args=("--window",) if manager else ())
                self.addCleanup(game.close)
                w = game.settled_window(lambda w: self.misplaced(game, w, width, height))
                game.wait_for(prompt_at(w["x"], w["y"]), what="the prompt in the window")
                status, err = game.quit_at(w["x"], w["y"])
                self.assertEqual(status, 0, err)
                self.assertRegex(err, "^$" if manager else
                                 r"^zarvok: no full-screen 1024x768 16-bit mode: .*; "
                                 r"trying a window\n$")

    @staticmethod
    def misplaced(game, w, width, height):
        """What keeps the window from showing whole on the screen, with its frame in the middle
        where the frame fits."""
        wrong = []
        if not (0 <= w["x"] and w["x"] + WIDTH <= width and 0 <= w["y"] and
                w["y"] + HEIGHT <= height):
            wrong.append("not all of it shows")
        left, right, top, bottom = game.frame_extents(w["id"])
        if WIDTH + left + right <= width:
            before, after = w["x"] - left, width - (w["x"] + WIDTH + right)
            if abs(before - after) > 1:
                wrong.append(f"{before} pixels left of the frame, {after} right of it")
        if HEIGHT + top + bottom <= height:
            before, after = w["y"] - top, height - (w["y"] + HEIGHT + bottom)
            if abs(before - after) > 1:
                wrong.append(f"{before} pixels above the frame, {after} below it")
        return wrong


class close_button(unittest.TestCase):
    def test_closing_the_window_saves_the_table_and_ends_the_game(self):
        # On a screen of the game's size the window's picture fills the screen.
        game = DesktopGame(window_manager=True, args=("--window",))
        self.addCleanup(game.close)
        path = os.path.join(game.home, ".zarvok_score")
        with open(path, "w") as f:
            f.write("-5\n" * 30)
        game.settled_window(lambda w: [] if (w["x"], w["y"]) == (0, 0) else ["not at (0, 0)"])
        game.start_playing()
        # The first game's 0 enters the table, which is saved at once; the window is closed
        # while the congratulation shows, and the ending saves the table again.
        game.end_game(0, 0)
        game.hold("alt+F4", 0.3)
        status, err = game.finish(timeout=30)
        self.assertEqual((status, err), (0, ""))
        with open(path) as f:
            self.assertEqual(f.read(), "0\n" + "-5\n" * 29)


class close_button_under_weston(unittest.TestCase):
    def test_closing_the_window_saves_the_table_and_ends_the_game(self):
        game = DesktopGame(desktop="weston", args=("--window",))
        self.addCleanup(game.close)
        path = os.path.join(game.home, ".zarvok_score")
        with open(path, "w") as f:
            f.write("-5\n" * 30)
        window = game.shown_window()["id"]
        game.window_photographed = window
        self.assertIn("WM_DELETE_WINDOW", game.x("xprop", "-id", window, "WM_PROTOCOLS"))
        game.start_playing()
        game.end_game(0, 0)
        close_as_weston_does(game.display, window)
        status, err = game.finish(timeout=30)
        self.assertEqual((status, err), (0, ""))
        with open(path) as f:
            self.assertEqual(f.read(), "0\n" + "-5\n" * 29)


# Screens smaller than the game both ways, in its height only and in its width only.
SMALL_SCREENS = [(800, 600), (1280, 720), (900, 1024)]


def small(width, height):
    """What the game says on a screen smaller than itself."""
    return (f"zarvok: the screen is {width}x{height}, smaller than the game's 1024x768: the "
            "edges of the game, where the score and the messages stand, will be cut off")


class small_screen(unittest.TestCase):
    def test_without_a_window_manager_the_full_screen_shows_the_middle(self):
        for width, height in SMALL_SCREENS:
            with self.subTest(screen=f"{width}x{height}"):
                game = DesktopGame(screen=f"{width}x{height}x24")
                self.addCleanup(game.close)
                # The 1024x768 picture is centred on the screen.
                left, top = (width - WIDTH) // 2, (height - HEIGHT) // 2
                game.wait_for(prompt_at(left, top), what="the prompt")
                status, err = game.quit_at(left, top)
                self.assertEqual((status, err), (0, small(width, height) + "\n"))

    def test_under_a_window_manager_the_game_is_a_window_the_player_can_move(self):
        for width, height in SMALL_SCREENS:
            with self.subTest(screen=f"{width}x{height}"):
                self.movable_window(width, height)

    def movable_window(self, width, height):
        game = DesktopGame(screen=f"{width}x{height}x24", window_manager=True)
        self.addCleanup(game.close)
        # The game and the window manager may still move the window after it first shows.
        def prompt_in_window(shot):
            w = game.shown_window()
            return prompt_at(w["x"], w["y"])(shot)

        game.wait_for(prompt_in_window, what="the prompt in the window")
        w = game.shown_window()
        self.assertNotEqual(game.frame_extents(w["id"]), (0, 0, 0, 0), "the window has a frame")
        # Moved to the screen's lower right corner, the window shows its own, with the score.
        # The window manager places the frame where the window is asked to go.
        left, _, top, _ = game.frame_extents(w["id"])
        game.xdotool("windowmove", w["id"], str(width - WIDTH - left), str(height - HEIGHT - top))
        corner = (width - WIDTH, height - HEIGHT)
        moved = game.settled_window(
            lambda w: [] if (w["x"], w["y"]) == corner else [f"not moved to {corner}"])
        game.hold("space")
        game.wait_for(lambda s: shows_text(s, "Comets to go : 15", moved["x"] + 884,
                                           moved["y"] + 738, (255, 255, 0)),
                      what="the status box in the moved window")
        status, err = game.quit_at(moved["x"], moved["y"])
        self.assertEqual((status, err),
                         (0, small(width, height) + "; move the window to see them\n"))


def sun_width(shot):
    """Pixels in the Sun's colours along the middle row of the screen, near its middle."""
    return sum(1 for x in range(WIDTH // 2 - 200, WIDTH // 2 + 200)
               if (lambda r, g, b: r > 150 and r - b > 80)(*shot.pixel(x, HEIGHT // 2)))


class keys(unittest.TestCase):
    def until(self, game, key, predicate, what):
        """Presses the key until the screen satisfies the predicate."""
        for _ in range(40):
            game.hold(key, 0.2)
            if predicate(game.screenshot()):
                return
        self.fail(f"{key} does not {what}")

    def test_the_keypad_and_a_german_layout_zoom_and_start_a_game(self):
        game = DesktopGame(layout="de")
        self.addCleanup(game.close)
        game.wait_for(prompt_at(0, 0), what="the prompt")
        game.hold("space")
        game.wait_for(lambda s: shows_text(s, "Comets to go : 15", 884, 738, (255, 255, 0)),
                      what="the status box")
        normal = lambda s: 30 <= sun_width(s) <= 80  # 43 pixels across, a planet or two beside
        self.assertTrue(normal(game.screenshot()))
        # The German keyboard's + and - keys, then the keypad's.
        for zoom_in, zoom_out in [("plus", "minus"), ("KP_Add", "KP_Subtract")]:
            self.until(game, zoom_in, lambda s: sun_width(s) > 150, "zoom in")
            self.until(game, "Tab", normal, "bring back the normal view")
            self.until(game, zoom_out, lambda s: sun_width(s) < 20, "zoom out")
            self.until(game, "Tab", normal, "bring back the normal view")
        self.assertIsNone(arrow(game.screenshot()), "no comet is aimed before a game")
        game.start_game(press=lambda: game.hold("KP_Enter"))
        status, err = game.quit()
        self.assertEqual((status, err), (0, ""))


class no_display(unittest.TestCase):
    def test_the_message_names_the_display(self):
        with tempfile.TemporaryDirectory() as home:
            env = dict(os.environ, HOME=home)
            env.pop("DISPLAY", None)
            unset = subprocess.run([ZARVOK], env=env, capture_output=True, text=True, timeout=60)
            self.assertEqual((unset.returncode, unset.stderr),
                             (1, "zarvok: cannot open an X display: DISPLAY is not set\n"))
            # A display number with no server behind it.
            number = next(n for n in range(9000, 9100)
                          if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
            env["DISPLAY"] = f":{number}"
            dead = subprocess.run([ZARVOK], env=env, capture_output=True, text=True, timeout=60)
            self.assertEqual((dead.returncode, dead.stderr),
                             (1, f'zarvok: cannot open the X display ":{number}" named by '
                                 f"DISPLAY\n"))


if __name__ == "__main__":
    unittest.main()
