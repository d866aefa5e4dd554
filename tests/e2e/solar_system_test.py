"""The solar system in motion, as a player sees it on a real X server: frames that the game's
script holds on the screen, then the keys; and the game that cannot start."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import ZARVOK, Game, shows_text


def warm(c):
    """A pixel of the Sun's picture or glow; the stars are white, the sky black."""
    return c[0] > 60 and c[0] > c[2] + 30


def sun_bounds(shot):
    """The Sun's drawn box: how far its picture reaches from the middle of the screen along the
    middle row and column (sunspots are small, so gaps of a few pixels are bridged)."""

    def reach(x, y, dx, dy):
        end, gap = (x, y), 0
        while 0 <= x < shot.w and 0 <= y < shot.h and gap < 4:
            if warm(shot.pixel(x, y)):
                end, gap = (x, y), 0
            else:
                gap += 1
            x, y = x + dx, y + dy
        return end

    left, right = reach(512, 384, -1, 0)[0], reach(512, 384, 1, 0)[0] + 1
    top, bottom = reach(512, 384, 0, -1)[1], reach(512, 384, 0, 1)[1] + 1
    return left, top, right, bottom


def sun_width(shot):
    left, _, right, _ = sun_bounds(shot)
    return right - left


def starting_sun(bounds):
    """Whether the Sun's box is within its 43-pixel box at (490, 362) of the starting view."""
    x0, y0, x1, y1 = bounds
    return 490 <= x0 and x1 <= 533 and 362 <= y0 and y1 <= 405


class solar_system(unittest.TestCase):
    def test_prompt_then_orbiting_planets_zoom_tab_and_escape(self):
        # The first frame, half a second of frames, a third of a second of the zoom's key, and
        # the normal view's, each held on the screen; then the keys play.
        game = Game(seed=7, script=[(1,), "hold", (30,), "hold", (20, "ZOOM_IN"), "hold",
                                    (1, "NORMAL_VIEW"), "hold"])
        self.addCleanup(game.close)
        game.start_playing()
        first = game.step(1)

        # The Sun sits in the middle of the screen in its 43-pixel box at (490, 362).
        x0, y0, x1, y1 = sun_bounds(first)
        self.assertTrue(starting_sun((x0, y0, x1, y1)), (x0, y0, x1, y1))
        self.assertGreater(x1 - x0, 38)

        # The planets move: the picture changes between two frames, away from the Sun too.
        later = game.step(31)
        self.assertGreater(later.changed(first, 0, 0, 480, 768) +
                           later.changed(first, 540, 0, 1024, 768), 20)

        # Zooming in, the Sun grows; the normal view brings back the starting one.
        self.assertGreater(sun_width(game.step(51)), 60, "a larger Sun")
        self.assertTrue(starting_sun(sun_bounds(game.step(52))), "the Sun in its starting box")

        # The same from the keys: plus held zooms in until the Sun has grown, Tab brings back
        # the starting view.
        game.hold_until("equal", lambda s: sun_width(s) > 60, "a larger Sun")
        game.press_until("Tab", lambda s: starting_sun(sun_bounds(s)), 60,
                         "the Sun in its starting box")

        game.press_until("Escape", lambda s: shows_text(s, "Highscores:", 512, 10,
                                                        (200, 200, 0), centred=True),
                         60, "the high-score screen")
        status, err = game.leave()
        self.assertEqual(status, 0, err)


class start_up_failures(unittest.TestCase):
    def run_alone(self, program, env):
        return subprocess.run([program], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=120)

    def test_no_display_gives_a_message_and_a_failure_status(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        result = self.run_alone(ZARVOK, env)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("zarvok: cannot", result.stderr)

    def damaged_copies(self):
        """The game with its datafile taken off, and with its datafile corrupted."""
        tmp = tempfile.mkdtemp(prefix="zarvok-e2e-")
        self.addCleanup(shutil.rmtree, tmp)
        bare = os.path.join(tmp, "zarvok-bare")
        shutil.copy(ZARVOK, bare)
        subprocess.run(["exedat", "-d", bare], check=True, capture_output=True)
        corrupt = os.path.join(tmp, "zarvok-corrupt")
        shutil.copy(ZARVOK, corrupt)
        size = os.path.getsize(corrupt)
        with open(corrupt, "r+b") as f:
            f.seek(size - 64 * 1024)
            f.write(b"\xa5" * 32 * 1024)
        # The type of the last object, the grabber's settings, made that of an image: read as
        # one, it once made the library free memory twice and abort.
        retyped = os.path.join(tmp, "zarvok-retyped")
        shutil.copy(ZARVOK, retyped)
        with open(retyped, "r+b") as f:
            f.seek(size - 52)
            self.assertEqual(f.read(4), b"info")
            f.seek(size - 52)
            f.write(b"BMP ")
        return {"no datafile": bare, "corrupt datafile": corrupt, "last object retyped": retyped}

    def test_a_missing_or_damaged_datafile_gives_a_message_and_a_failure_status(self):
        for what, program in self.damaged_copies().items():
            with self.subTest(what):
                game = Game(program)
                self.addCleanup(game.close)
                status, err = game.finish()
                self.assertEqual(status, 1, err)
                self.assertIn("zarvok: cannot load the game's images", err)


if __name__ == "__main__":
    unittest.main()
