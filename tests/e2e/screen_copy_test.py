"""The screen shows exactly what the game drew: a frame copies to the screen only what changed
on its back buffer, and after a long stretch of random play, zooming in and out, firing,
pausing, ending games and switching between full screen and a window, the screen still holds
the back buffer pixel for pixel. A test build of the game
writes out its back buffer when asked, as it has just copied it, and stands still until the test
has looked and removed it.

ZARVOK_PLAY_SEED replays a run (each run prints its seed); ZARVOK_PLAY_SECONDS sets the
length of the play (60 by default)."""

import os
import shutil
import sys
import time
import unittest

from harness import HEIGHT, PROMPT, WIDTH, Game, RandomPlay, congratulating, shows_text

GAME = os.environ.get("ZARVOK_DUMP_BUILD", "build/tests/zarvok_dump")
# F11 and Alt+Enter switch between the library's full screen and its window, which makes its
# screen anew: the game puts back what it showed, and copies the whole buffer again.
KEYS = ["Left", "Right", "Up", "Down", "space", "Return", "equal", "minus", "0", "9", "Tab", "p",
        "F11", "alt+Return"]
LOOK_EVERY = 6  # seconds of play between comparisons


def high_bits(data):
    """The 5, 6 and 5 high bits of each pixel's red, green and blue: the 16-bit colour the game
    drew, whichever way the screen widened it."""
    five = bytes(v >> 3 for v in range(256))
    six = bytes(v >> 2 for v in range(256))
    return data[0::3].translate(five), data[1::3].translate(six), data[2::3].translate(five)


def read_ppm(path):
    with open(path, "rb") as f:
        head = f.readline(), f.readline(), f.readline()
        assert head[0].strip() == b"P6" and head[1].split() == [b"%d" % WIDTH, b"%d" % HEIGHT]
        return f.read()


class screen_copy(unittest.TestCase):
    def setUp(self):
        # Every finished game enters the table: Enter brings the congratulation screen, after
        # which the whole screen must be the buffer again. The home folder also takes the
        # requests and the buffer.
        run = RandomPlay(self, "screen copy", 60)
        self.seed, self.seconds, self.rng, self.folder = run.seed, run.seconds, run.rng, run.home
        self.game = Game(GAME, home=self.folder, env={"ZARVOK_DUMP": self.folder})
        self.addCleanup(self.game.close)

    def answer_congratulation(self):
        if congratulating(self.game.screenshot()):
            time.sleep(1.2)  # it waits a second before it takes a key
            self.game.hold("space")

    def look(self, when):
        """Asks for the buffer, then compares the screen with it."""
        game = self.game
        request = os.path.join(self.folder, "request")
        dumped = os.path.join(self.folder, "buffer.ppm")
        open(request, "w").close()
        deadline = time.monotonic() + 120
        while not os.path.exists(dumped):
            if game.process.poll() is not None:
                self.fail(f"the game ended (seed {self.seed}): {game.finish()}")
            if time.monotonic() > deadline:
                self.fail(f"no buffer written after {when:.0f} s (seed {self.seed})")
            self.answer_congratulation()
            time.sleep(0.2)
        buffer = high_bits(read_ppm(dumped))
        shot = game.screenshot()
        screen = high_bits(shot.data)
        if screen != buffer:
            at = next(i for i in range(WIDTH * HEIGHT)
                      if any(s[i] != b[i] for s, b in zip(screen, buffer)))
            differing = sum(any(s[i] != b[i] for s, b in zip(screen, buffer))
                            for i in range(WIDTH * HEIGHT))
            kept = [shutil.copy(game.save("screen"), f"screen-copy-{self.seed}-screen.png"),
                    shutil.copy(dumped, f"screen-copy-{self.seed}-buffer.ppm")]
            self.fail(f"after {when:.0f} s the screen differs from the buffer in {differing} "
                      f"pixels, the first at ({at % WIDTH}, {at // WIDTH}) (seed {self.seed}); "
                      f"see {' and '.join(os.path.abspath(k) for k in kept)}")
        os.unlink(dumped)

    def test_the_screen_holds_the_buffer_after_random_play(self):
        game, rng = self.game, self.rng
        game.wait_for(lambda s: shows_text(s, *PROMPT), what="the prompt")
        game.hold("space")
        self.look(0)
        start = time.monotonic()
        next_look = LOOK_EVERY
        looks = 1
        while (now := time.monotonic() - start) < self.seconds:
            keys = rng.sample(KEYS, rng.choice([1, 1, 2]))
            length = rng.uniform(0.03, 0.5) if rng.random() < 0.85 else rng.uniform(0.5, 2)
            game.press(keys, length)
            if now >= next_look:
                self.look(now)
                looks += 1
                next_look = now + LOOK_EVERY
            else:
                self.answer_congratulation()
        self.look(self.seconds)
        print(f"screen copy: the screen held the buffer at {looks + 1} looks", file=sys.stderr)
        game.hold("Tab")
        status, err = game.quit()
        self.assertEqual(status, 0, err)


if __name__ == "__main__":
    unittest.main()
