"""A window or full screen, switched by F11 and Alt+Enter at any time: in play, at the prompt, on
the congratulation and on the final table, which keep their picture and are not answered by the
switch; the game goes on where it was. Under a window manager, on an X server that cannot
change video modes, full screen is a window the window manager makes full screen, with the
picture in its middle on black: the desktop's close ends the game through the usual path, and
Alt+Tab and the taskbar reach it. The last choice, by the keys or by --window and --fullscreen,
holds for the next run."""

import os
import re
import subprocess
import tempfile
import time
import unittest

import desktop_test
from desktop_test import DesktopGame
from harness import (HEIGHT, PROMPT, WIDTH, YELLOW, Screenshot, arrow, comets_to_go,
                     congratulating, read_number, shows_text)
from pause_test import paused

CHOICE = os.path.join(".config", "zarvok", "zarvok.cfg")
BLACK = (0, 0, 0)


def picture(shot, left, top, scale=1):
    """The game's picture, whose corner is at (left, top) on the screen and each of whose pixels
    is a square of scale x scale there, as the harness reads a screen of the game's size."""
    part = Screenshot.__new__(Screenshot)
    part.w, part.h = WIDTH, HEIGHT
    rows = []
    for y in range(HEIGHT):
        at = 3 * ((top + scale * y) * shot.w + left)
        row = shot.data[at:at + 3 * scale * WIDTH]
        rows.append(row if scale == 1 else
                    b"".join(row[3 * scale * x:3 * scale * x + 3] for x in range(WIDTH)))
    part.data = b"".join(rows)
    return part


def placement(width, height):
    """Where the picture stands full screen on a screen of width x height, and its size: the
    largest that fits at its aspect, centred, or its own on a smaller screen."""
    if width * HEIGHT >= height * WIDTH:
        w, h = (height * WIDTH // HEIGHT, height) if height > HEIGHT else (WIDTH, HEIGHT)
    else:
        w, h = (width, width * HEIGHT // WIDTH) if width > WIDTH else (WIDTH, HEIGHT)
    return (width - w) // 2, (height - h) // 2, w, h


def status_box(pic):
    """(score, comets to go), or None where the box is not readable."""
    to_go = comets_to_go(pic)
    score = read_number(pic, "Score : %d", 884, 728, YELLOW, range(-15, 166))
    return None if to_go is None or score is None else (score, to_go)


class SwitchingGame(DesktopGame):
    """The game on a desktop, which tells whether the game is full screen and where its picture
    stands."""

    def full_screen(self):
        if self.window_manager or self.desktop == "weston":
            return any("_NET_WM_STATE_FULLSCREEN" in self.x("xprop", "-id", w["id"],
                                                            "_NET_WM_STATE")
                       for w in self.windows() if w["viewable"])
        # The library's full screen is a window that no window manager would manage.
        return any(w["viewable"] and "Override Redirect State: yes" in
                   self.x("xwininfo", "-id", w["id"]) for w in self.windows())

    def wait_mode(self, full):
        """Waits until the game is full screen, or in a window."""
        deadline = time.monotonic() + 30
        while self.full_screen() != full:
            if time.monotonic() > deadline:
                raise AssertionError(f"the game is not {'full screen' if full else 'a window'}")
            time.sleep(0.2)

    def corner(self, full):
        """Waits until the game is full screen, or in a window, and returns where the corner of
        its picture then stands, and its scale: in the middle of the screen, scaled to fill it,
        or in the window's corner at its own size."""
        self.wait_mode(full)
        width, height = (int(v) for v in self.x("xdotool", "getdisplaygeometry").split())
        self.window_photographed = None
        if not full and self.desktop == "weston":
            self.window_photographed = self.shown_window()["id"]
            return 0, 0, 1
        if not full:
            # Once the game and the window manager have put it in its place.
            w = self.settled_window(
                lambda w: desktop_test.windows.misplaced(self, w, width, height))
            return w["x"], w["y"], 1
        left, top, w, _ = placement(width, height)
        return left, top, w // WIDTH

    def switch(self, key, full, seconds=0.15):
        """Presses a switch key; returns the picture's new corner."""
        self.hold(key, seconds)
        return self.corner(full)

    def wait_in(self, corner, predicate, what, timeout=30):
        return picture(self.wait_for(lambda s: predicate(picture(s, *corner)), timeout=timeout,
                                     what=what), *corner)

    def choice(self):
        """The choice kept for the next run, as the file says it, or None."""
        try:
            with open(os.path.join(self.home, CHOICE)) as f:
                return re.search(r"mode = (\w+)", f.read()).group(1)
        except FileNotFoundError:
            return None


def prompt(pic):
    return shows_text(pic, *PROMPT)


def final_table(pic):
    return shows_text(pic, "Highscores:", WIDTH // 2, 10, (200, 200, 0), centred=True)


def stars(pic):
    """The bright pixels of the picture: the starfield's, mostly."""
    return pic.count(lambda c: min(c) > 150)


class under_a_window_manager(unittest.TestCase):
    desktop = "xvfb"  # with Openbox
    # Twice the picture's width, and more than its height: full screen, each pixel of the
    # picture is a square of four, between black bands above and below.
    switching_screen, switching_corner = (2048, 1600), (0, 32, 2)

    def game(self, **kwargs):
        return SwitchingGame(window_manager=self.desktop == "xvfb", desktop=self.desktop,
                             **kwargs)

    def test_f11_and_alt_enter_switch_at_the_prompt_in_play_and_on_the_table(self):
        width, height = self.switching_screen
        game = self.game(screen=f"{width}x{height}x24")
        self.addCleanup(game.close)
        full = game.corner(True)
        self.assertEqual(full, self.switching_corner)
        game.wait_in(full, prompt, "the prompt in the middle of the screen")
        shot = game.screenshot()
        game.save("full-screen-prompt")
        band = full[1]
        for x0, y0, x1, y1 in [(0, 0, width, band), (0, height - band, width, height)]:
            self.assertEqual(shot.count(lambda c: c != BLACK, x0, y0, x1, y1), 0,
                             f"not black around the picture in {(x0, y0, x1, y1)}")

        # The prompt stays through both switches, unanswered.
        window = game.switch("F11", False)
        game.wait_in(window, prompt, "the prompt in the window")
        game.save("window-prompt")
        self.assertEqual(game.switch("alt+Return", True), full)
        game.wait_in(full, prompt, "the prompt full screen again")

        # In play, between games: Alt+Enter switches, and starts no game as Enter would, however
        # long it is held after the switch.
        game.hold("space")
        game.wait_in(full, lambda p: status_box(p) == (0, 15), "the first frame")
        window = game.switch("alt+Return", False, seconds=1)
        pic = game.wait_in(window, lambda p: status_box(p) == (0, 15), "play in the window")
        self.assertIsNone(arrow(pic), "Alt+Enter started a game")

        # A game, a comet fired in the window; paused, as the comet in flight could score while
        # the windows change, the score and the comets still to go are the same full screen, and
        # the game goes on.
        game.start_game(game_picture=lambda s: picture(s, *window))
        game.fire(lambda s: picture(s, *window))
        pic = picture(game.press_until("p", lambda s: paused(picture(s, *window)), 30,
                                       "the pause in the window"), *window)
        before = status_box(pic)
        self.assertEqual(game.switch("F11", True), full)
        pic = game.wait_in(full, lambda p: paused(p) and status_box(p) == before,
                           "the same game full screen")
        game.save("full-screen-play")
        self.assertGreater(stars(pic), 500, "the starfield is not whole")
        game.press_until("p", lambda s: not paused(picture(s, *full)), 30, "the game going on")
        game.fire(lambda s: picture(s, *full))

        # The final table keeps its picture through a switch, and the next key ends the game.
        game.hold("Escape")
        game.wait_in(full, final_table, "the final table")
        window = game.switch("F11", False)
        game.wait_in(window, final_table, "the final table in the window")
        status, err = game.leave()
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(game.choice(), "window")

    def test_the_desktop_reaches_the_full_screen_game_and_its_close_ends_it(self):
        if self.desktop != "xvfb":
            self.skipTest("Openbox's taskbar list and keys")
        game = SwitchingGame(window_manager=True)
        self.addCleanup(game.close)
        env = dict(os.environ, DISPLAY=game.display)
        game.helper(["xmessage", "-name", "other", "another program"])
        path = os.path.join(game.home, ".zarvok_score")
        with open(path, "w") as f:
            f.write("-5\n" * 30)
        self.assertEqual(game.corner(True), (0, 0, 1))

        # On the taskbar, and Alt+Tab goes to the other program and back.
        def active():
            return re.search(r"0x[0-9a-f]+", game.x("xprop", "-root", "_NET_ACTIVE_WINDOW"))[0]

        def listed():
            return re.findall(r"^(0x[0-9a-f]+) .* (\S+)$", game.x("wmctrl", "-l"), re.M)

        deadline = time.monotonic() + 30
        while len(listed()) < 2:
            self.assertLess(time.monotonic(), deadline, f"not both on the taskbar: {listed()}")
            time.sleep(0.2)
        ours = next(int(w, 16) for w, name in listed() if name == "Zarvok")
        game.xdotool("windowactivate", "--sync", str(ours))
        game.wait_for(lambda s: shows_text(s, *PROMPT), what="the prompt")
        for wanted in ("other", "Zarvok"):
            game.xdotool("key", "alt+Tab")
            deadline = time.monotonic() + 30
            while int(active(), 16) != next(int(w, 16) for w, n in listed() if n == wanted):
                self.assertLess(time.monotonic(), deadline, f"Alt+Tab did not go to {wanted}")
                time.sleep(0.2)

        # The window manager's own switch is the game's too: the next F11 goes the other way.
        subprocess.run(["wmctrl", "-r", "Zarvok", "-b", "remove,fullscreen"], env=env, check=True)
        game.wait_mode(False)
        game.switch("F11", True)

        # The first game's 0 enters the table; the desktop closes the game before the
        # congratulation is answered, so only the ending saves it.
        game.start_playing()
        game.end_game(0, 0)
        subprocess.run(["wmctrl", "-c", "Zarvok"], env=env, check=True)
        status, err = game.finish(timeout=30)
        self.assertEqual((status, err), (0, ""))
        with open(path) as f:
            self.assertEqual(f.read(), "0\n" + "-5\n" * 29)

    def test_the_last_choice_holds_for_the_next_run_and_the_options_choose(self):
        folder = tempfile.TemporaryDirectory(prefix="zarvok-choice-")
        self.addCleanup(folder.cleanup)
        home = folder.name
        # (arguments, full screen, the choice kept after the run)
        for args, full, kept in [((), True, None), (("--window",), False, "window"),
                                 ((), False, "window"), (("--fullscreen",), True, "fullscreen"),
                                 ((), True, "fullscreen")]:
            with self.subTest(args=args):
                game = self.game(home=home, args=args)
                self.addCleanup(game.close)
                corner = game.corner(full)
                game.wait_in(corner, prompt, "the prompt")
                status, err = game.quit_at(*corner[:2])
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(game.choice(), kept)
                game.close()


class under_weston(under_a_window_manager):
    """The same under weston's Xwayland, which makes full screen what it is asked to. Its
    headless compositor has no keyboard of its own to give a window: the X server gives the keys
    to the window under the pointer, which stays in the middle of the screen. On a screen only a
    little larger than the game's window, the window covers the middle where weston puts it,
    and still after weston has moved it 32 pixels up and left at each of the test's returns to a
    window; full screen, the picture is at its own size, between black bands."""

    desktop = "weston"
    switching_screen, switching_corner = (1024, 880), (0, 56, 1)


class without_a_window_manager(unittest.TestCase):
    def test_the_library_s_modes_switch_and_the_waiting_screens_keep_their_picture(self):
        game = SwitchingGame()
        self.addCleanup(game.close)
        with open(os.path.join(game.home, ".zarvok_score"), "w") as f:
            f.write("-5\n" * 30)
        # A home where the choice cannot be kept: the game says so once and plays on.
        with open(os.path.join(game.home, ".config"), "w"):
            pass
        corner = game.corner(True)
        title = game.wait_in(corner, prompt, "the prompt")
        corner = game.switch("F11", False)
        pic = game.wait_in(corner, prompt, "the prompt in the window")
        self.assertEqual(pic.changed(title), 0, "the title screen changed")

        # The congratulation, switched twice, shows its starfield and its line, and takes the
        # next key.
        game.start_playing()
        game.end_game(0, 0)
        before = picture(game.screenshot(), *corner)
        corner = game.switch("F11", True)
        pic = game.wait_in(corner, congratulating, "the congratulation full screen")
        self.assertGreater(stars(pic), 500, "the starfield is not whole")
        corner = game.switch("alt+Return", False)
        pic = game.wait_in(corner, congratulating, "the congratulation in the window")
        self.assertEqual(pic.changed(before), 0, "the congratulation changed")
        game.dismiss()
        # The next game plays.
        game.fire(lambda s: picture(s, *corner))

        # In play the game goes on after a switch: the keyboard that the library's windows lost
        # as they went and came does not pause it.
        corner = game.switch("F11", True)
        still = picture(game.screenshot(), *corner)
        game.wait_in(corner, lambda p: p.changed(still, 312, 184, 712, 584) > 0,
                     "the planets moving on full screen")

        game.hold("Escape")
        game.wait_in(corner, final_table, "the final table")
        corner = game.switch("F11", False)
        game.wait_in(corner, final_table, "the final table in the window")
        status, err = game.leave()
        self.assertEqual(status, 0, err)
        self.assertRegex(err, r"^zarvok: the choice of a window or full screen is not kept: "
                              r".*/\.config: Not a directory\n$")


if __name__ == "__main__":
    unittest.main()
