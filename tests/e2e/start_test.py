"""An odd start is an ordinary start: the game started without its standard descriptors, as
some launchers start it, plays, saves and ends as it should; started with too few descriptors,
it names that as the cause; started with too little memory, it ends with a line of its own,
never a crash inside the library.

ZARVOK_MEMORY_STEPS sets how many limits below the least that starts the game are tried (40 by
default, 100 KB apart); the test prints what they ended with."""

import collections
import os
import signal
import sys
import time
import unittest

from harness import PROMPT, Game, shows_text

# The first game of a run scores 0, which enters this table at the bottom.
TABLE = list(range(500, 471, -1)) + [-1000]
ENTERED = TABLE[:-1] + [0]


def lines(table):
    return "".join(f"{n}\n" for n in table)


def run(wrapper, timeout=60):
    """Runs the game under the wrapper until its prompt shows or it ends: "started", with the
    game ended by SIGTERM, and how it ended, (status, standard error)."""
    game = Game(wrapper=wrapper)
    try:
        deadline = time.monotonic() + timeout
        while game.process.poll() is None:
            if shows_text(game.screenshot(), *PROMPT):
                game.process.send_signal(signal.SIGTERM)
                return ("started", *game.finish())
            if time.monotonic() > deadline:
                raise AssertionError(f"under {wrapper} the game neither started nor ended")
            time.sleep(0.2)
        return ("ended", *game.finish())
    finally:
        game.close()


def limited(kilobytes):
    """The game with its address space limited: "started" once its prompt shows, or how it
    ended, (status, standard error)."""
    how, status, err = run(["prlimit", f"--as={kilobytes * 1024}"])
    return "started" if how == "started" else (status, err)


class start(unittest.TestCase):
    def test_a_game_started_without_its_standard_descriptors_plays_and_ends(self):
        # Descriptor 2 closed, the X connection took its place and the first message went into
        # it: the game hung before its prompt, and a signal did not end it.
        for closed in ("0", "1", "2", "0 1 2"):
            with self.subTest(closed=closed):
                redirections = " ".join(f"{fd}>&-" for fd in closed.split())
                game = Game(wrapper=["sh", "-c", f'exec "$@" {redirections}', "sh"])
                self.addCleanup(game.close)
                path = os.path.join(game.home, ".zarvok_score")
                with open(path, "w") as f:
                    f.write(lines(TABLE))
                game.start_playing()
                game.end_game(0, 29)
                game.process.send_signal(signal.SIGTERM)
                status, err = game.finish()
                self.assertEqual(status, 128 + signal.SIGTERM, err)
                self.assertEqual(err, "")
                with open(path) as f:
                    self.assertEqual(f.read(), lines(ENTERED))

    def test_too_few_descriptors_are_named_as_the_cause(self):
        # Each message names the limit's own reason: it was once that no images were attached,
        # or that the library could not read them.
        for limit in (4, 5, 6):
            with self.subTest(limit=limit):
                how, status, err = run(["prlimit", f"--nofile={limit}"])
                # Started, it ends by the signal, or with status 1 if its last save failed.
                failed = "could not be saved" in err
                self.assertEqual(status, 128 + signal.SIGTERM if how == "started" and not failed
                                 else 1, err)
                for line in err.splitlines():
                    self.assertTrue(line.endswith(": Too many open files"), line)

    def test_too_little_memory_ends_with_the_games_own_line(self):
        # The least limit that starts the game, to 100 KB; every limit tried on the way that
        # does not start it ends it with lines of its own and status 1.
        ended = collections.Counter()

        def tried(kilobytes):
            got = limited(kilobytes)
            if got != "started":
                status, err = got
                said = err.strip().splitlines()
                self.assertEqual((status, bool(said), all(s.startswith("zarvok: ") for s in said)),
                                 (1, True, True), f"with {kilobytes} KB: {got}")
                ended[said[-1]] += 1
            return got == "started"

        low, high = 24 * 1024, 256 * 1024
        self.assertFalse(tried(low), "the game starts with too little memory to try")
        self.assertTrue(tried(high), "the game does not start with plenty of memory")
        while high - low > 100:
            middle = (low + high) // 2
            if tried(middle):
                high = middle
            else:
                low = middle
        # Just below it the library loads the game's images: the band where its loader once
        # freed memory twice and aborted.
        steps = int(os.environ.get("ZARVOK_MEMORY_STEPS", 40))
        for kilobytes in range(high - 100 * steps, high, 100):
            tried(kilobytes)
        print(f"the least address space that starts the game: {high} KB; the limits below it "
              "ended with:", file=sys.stderr)
        for said, n in sorted(ended.items()):
            print(f"  {n}: {said}", file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
