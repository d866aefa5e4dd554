"""An odd start is an ordinary start: the game started without its standard descriptors, as
some launchers start it, plays, saves and ends as it should."""

import os
import signal
import unittest

from harness import Game

# The first game of a run scores 0, which enters this table at the bottom.
TABLE = list(range(500, 471, -1)) + [-1000]
ENTERED = TABLE[:-1] + [0]


def lines(table):
    return "".join(f"{n}\n" for n in table)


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


if __name__ == "__main__":
    unittest.main()
