"""A gamepad as a player on the sofa uses it, with no keyboard at hand but for Escape: a button
answers the prompt and the final high-score screen, the second button starts a game, the stick
turns the aimed comet and the d-pad speeds it up, the first button fires, the shoulder buttons
zoom, the third brings the normal view back, the fourth pauses. No device can be made here:
the pad is a joystick driver of the tests' own (tests/fake_pad.cpp), preloaded into the real
game, which finds it as it finds a real one, and moved through a file."""

import os
import subprocess
import tempfile
import time
import unittest

from harness import PROMPT, Game, arrow, comets_to_go, shows_text
from pause_test import paused
from solar_system_test import starting_sun, sun_bounds, sun_width

FAKE_PAD = os.environ.get("FAKE_PAD", "build/tests/libfake_pad.so")
AT_REST = [0, 0, -128, 0, 0, -128, 0, 0]  # the triggers rest at their low end
LEFT_X, DPAD_Y = 0, 7
FIRE, NEW_GAME, NORMAL_VIEW, PAUSE, ZOOM_IN = 0, 1, 2, 3, 5


def red(c):
    return c[0] > 200 and c[1] < 40 and c[2] < 40


def arrow_pixels(shot):
    """How many pixels of the aiming arrow's red show, outside the message lines."""
    return shot.count(red) - shot.count(red, 212, 10, 812, 40)


def moved(a, b, pixels):
    return abs(a[0] - b[0]) + abs(a[1] - b[1]) > pixels


class Pad:
    """The pad's state, written where the preloaded driver reads it at every poll."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "pad")
        self.set()

    def set(self, axes=(), buttons=()):
        """Moves the axes given as (axis, position) and holds the buttons; the rest at rest."""
        position = list(AT_REST)
        for axis, value in axes:
            position[axis] = value
        word = "".join("1" if b in buttons else "0" for b in range(11))
        with open(self.path + ".new", "w") as f:
            f.write(" ".join(map(str, position)) + " " + word + "\n")
        os.replace(self.path + ".new", self.path)

    def hold_until(self, game, predicate, what, axes=(), buttons=(), timeout=60):
        """Holds the pad so until the screen shows what is awaited, then lets go."""
        self.set(axes, buttons)
        try:
            return game.wait_for(predicate, timeout=timeout, what=what)
        finally:
            self.set()

    def press(self, button, seconds=0.15):
        self.set(buttons=[button])
        time.sleep(seconds)
        self.set()

    def press_until(self, game, button, predicate, what, timeout=30):
        """Presses the button, and again, until the screen shows what is awaited: a slow frame
        or a key wait's first second may miss a press."""
        deadline = time.monotonic() + timeout
        while True:
            self.press(button)
            try:
                return game.wait_for(predicate, timeout=3, what=what)
            except AssertionError:
                if game.process.poll() is not None or time.monotonic() > deadline:
                    raise


class gamepad(unittest.TestCase):
    def test_a_whole_session_from_the_pad(self):
        folder = tempfile.TemporaryDirectory(prefix="zarvok-pad-")
        self.addCleanup(folder.cleanup)
        pad = Pad(folder.name)
        game = Game(env={"LD_PRELOAD": os.path.abspath(FAKE_PAD), "ZARVOK_TEST_PAD": pad.path})
        self.addCleanup(game.close)

        game.wait_for(lambda s: shows_text(s, *PROMPT), what="the prompt")
        pad.press_until(game, FIRE, lambda s: comets_to_go(s) == 15, "the first frame")
        self.assertIsNone(arrow(game.screenshot()), "no game yet")
        # A table of zeros: the first game's 0 does not enter it, and the game starts at once.
        shot = game.start_game(press=lambda: pad.press(NEW_GAME),
                               fire=lambda: pad.press(FIRE, 0.3))

        # The stick turns the comet about its place: the arrow's middle moves a little.
        start = arrow(shot)
        pad.hold_until(game, lambda s: arrow(s) and moved(arrow(s), start, 4),
                       "the arrow turned", axes=[(LEFT_X, 128)])
        # Up on the d-pad speeds it up: the arrow grows.
        length = arrow_pixels(game.screenshot())
        pad.hold_until(game, lambda s: arrow_pixels(s) > length * 1.5, "a longer arrow",
                       axes=[(DPAD_Y, -128)])
        # The first button, held, fires: the box counts the comets' hits, the first some
        # hundreds of frames later.
        to_go = comets_to_go(game.wait_for(comets_to_go, what="the status box"))
        pad.hold_until(game, lambda s: (comets_to_go(s) or to_go) < to_go, "a comet's hit",
                       buttons=[FIRE], timeout=300)

        pad.hold_until(game, lambda s: sun_width(s) > 60, "a larger Sun", buttons=[ZOOM_IN])
        pad.press_until(game, NORMAL_VIEW, lambda s: starting_sun(sun_bounds(s)),
                        "the normal view")

        pad.press_until(game, PAUSE, paused, "the pause")
        pad.press_until(game, PAUSE, lambda s: not paused(s), "the game going on")

        # Escape, from the keyboard; the pad's button answers the final high-score screen.
        game.press_until("Escape",
                         lambda s: shows_text(s, "Highscores:", 512, 10, (200, 200, 0), True),
                         60, "the high-score screen")
        time.sleep(1.2)  # the screen takes no press in its first second
        deadline = time.monotonic() + 60
        while game.process.poll() is None and time.monotonic() < deadline:
            pad.press(FIRE)
            try:
                game.process.wait(timeout=3)
            except subprocess.TimeoutExpired:
                pass
        self.assertEqual(game.finish(), (0, ""))


if __name__ == "__main__":
    unittest.main()
