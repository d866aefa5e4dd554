"""Random play: every key of the game but Escape, held at random for random lengths of time, for
a couple of minutes. The game keeps drawing, answers its congratulation screens, quits cleanly,
leaves a sound score file, and its memory does not grow while it plays.

ZARVOK_PLAY_SEED replays a run (each run prints its seed); ZARVOK_PLAY_SECONDS sets the
length of the play (120 by default)."""

import os
import shutil
import sys
import time
import unittest

from harness import PROMPT, YELLOW, Game, RandomPlay, congratulating, read_number, shows_text

KEYS = ["Left", "Right", "Up", "Down", "space", "Return", "equal", "minus", "0", "9", "Tab", "m"]
SCORES = range(-15, 166)  # every score fifteen comets can make
CHECK_EVERY = 5  # seconds between looks at the screen
SETTLING = 15  # seconds of play before the memory is taken as the base
GROWTH_LIMIT_KB = 2048  # how much the memory may grow over the base


def status_box(shot):
    """(score, comets to go) read off the status box, or None where it is not readable."""
    to_go = read_number(shot, "Comets to go : %d", 884, 738, YELLOW, range(16))
    score = read_number(shot, "Score : %d", 884, 728, YELLOW, SCORES)
    return None if to_go is None or score is None else (score, to_go)


def rows_changed(a, b, y0, y1):
    width = 3 * a.w
    return sum(a.data[y * width:(y + 1) * width] != b.data[y * width:(y + 1) * width]
               for y in range(y0, y1))


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return None


class random_play(unittest.TestCase):
    def setUp(self):
        run = RandomPlay(self, "random play", 120)
        self.seed, self.seconds, self.rng = run.seed, run.seconds, run.rng
        self.game = Game(home=run.home)
        self.addCleanup(self.game.close)
        self.memory = []  # (seconds of play, resident kB)
        self.congratulations = 0  # congratulation screens this test answered

    def sample_memory(self, start):
        kb = resident_kb(self.game.process.pid)
        if kb is not None:
            self.memory.append((time.monotonic() - start, kb))

    def in_play(self, what, timeout=120):
        """Brings back the starting view, where nothing hides the status box for long, and
        waits until the frame loop shows the box, answering the congratulation screen if it
        waits for a key; returns the screenshot. Tab is pressed again at each try, since a
        busy machine may run no frame during a short press and miss it."""
        game = self.game
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if game.process.poll() is not None:
                self.fail(f"{what}: the game ended (seed {self.seed}): {game.finish()}")
            game.hold("Tab", 0.3)
            shot = game.screenshot()
            if status_box(shot) is not None:
                return shot
            if congratulating(shot):
                time.sleep(1.2)  # it waits a second before it takes a key
                game.hold("space")
                self.congratulations += 1
            else:
                time.sleep(0.3)  # a body or comet passing over the status box
        kept = shutil.copy(game.save("unreadable"), f"random-play-{self.seed}.png")
        self.fail(f"{what}: the status box stays unreadable (seed {self.seed}); "
                  f"see {os.path.abspath(kept)}")

    def check_drawing(self, when):
        """The game still draws: back at the starting view the planets move, and the status
        box is readable."""
        first = self.in_play(f"after {when:.0f} s")
        self.game.wait_for(lambda s: rows_changed(first, s, 40, 720) > 0, timeout=120,
                           what=f"the planets moving after {when:.0f} s (seed {self.seed})")

    def test_random_keys_for_minutes(self):
        game, rng = self.game, self.rng
        game.wait_for(lambda s: shows_text(s, *PROMPT), what="the prompt")
        game.hold("space")
        self.in_play("at the start")
        start = time.monotonic()
        next_check = CHECK_EVERY
        presses = 0
        while (now := time.monotonic() - start) < self.seconds:
            keys = rng.sample(KEYS, rng.choice([1, 1, 1, 2]))
            kind = rng.random()  # mostly taps and short holds, a few long ones
            length = (rng.uniform(0.03, 0.4) if kind < 0.7 else
                      rng.uniform(0.4, 2) if kind < 0.95 else rng.uniform(2, 6))
            game.press(keys, length)
            presses += 1
            self.sample_memory(start)
            if rng.random() < 0.2:
                time.sleep(rng.uniform(0, 1))
            if now >= next_check:
                self.check_drawing(now)
                next_check = now + CHECK_EVERY
        score, to_go = status_box(self.in_play("at the end"))
        self.sample_memory(start)

        base = max(kb for t, kb in self.memory if t <= SETTLING)
        later = [kb for t, kb in self.memory if t > SETTLING]
        peak = max(later)
        print(f"random play: {presses} presses, {self.congratulations} congratulations "
              f"answered here, at the end a score of {score} with {to_go} comets to go",
              file=sys.stderr)
        print(f"random play: resident memory {self.memory[0][1]} kB at "
              f"first, {base} kB after {SETTLING} s, {peak} kB at most after that, "
              f"{later[-1]} kB at the end", file=sys.stderr)
        self.assertLessEqual(peak - base, GROWTH_LIMIT_KB,
                             f"the memory grew by {peak - base} kB (seed {self.seed})")

        status, err = game.quit()
        self.assertEqual(status, 0, err)
        with open(os.path.join(game.home, ".zarvok_score")) as f:
            text = f.read()
        lines = text.split("\n")
        self.assertEqual(len(lines), 31, text)  # thirty lines, each ended by a newline
        self.assertEqual(lines[-1], "")
        table = [int(line) for line in lines[:-1]]
        self.assertEqual(table, sorted(table, reverse=True), "not best first")
        self.assertTrue(all(s == -100 or -15 <= s <= 165 for s in table), table)
        print(f"random play: {sum(s != -100 for s in table)} games entered the table",
              file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
