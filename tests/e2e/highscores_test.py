"""The high-score table: read at start-up, shown after Escape, written back after a key."""

import os
import time
import unittest

from harness import Game, shows_text

PROMPT = ("Press any key to continue.", 341, 384, (255, 255, 255))


def table_shown(shot):
    return shows_text(shot, "Highscores:", 512, 10, (200, 200, 0), centred=True)


class highscores(unittest.TestCase):
    def test_the_table_from_the_file_is_shown_after_escape_and_written_back(self):
        game = Game(home=None)
        self.addCleanup(game.close)
        path = os.path.join(game.home, ".zarvok_score")
        # A hand-written file: fewer than thirty numbers, odd spacing, a negative one.
        with open(path, "w") as f:
            f.write("900 800\n\n 700\t-5\n")
        scores = [900, 800, 700, -5] + [0] * 26

        game.wait_for(lambda s: shows_text(s, *PROMPT), what="the prompt")
        game.hold("space")
        game.wait_for(lambda s: not shows_text(s, *PROMPT), what="the first frame")
        shot = game.wait_for(
            lambda s: shows_text(s, "Comets to go : 15", 884, 738, (255, 255, 0)),
            what="the status box")
        self.assertTrue(shows_text(shot, "Score : 0", 884, 728, (255, 255, 0)))

        game.hold("Escape")
        shot = game.wait_for(table_shown, what="the high-score screen")
        for i, score in enumerate(scores):
            fade = 255 - 5 * i
            self.assertTrue(
                shows_text(shot, str(score), 512, 30 + 10 * i, (fade, fade, 0), centred=True),
                f"entry {i}: {score}")
        with open(path) as f:
            self.assertEqual(f.read(), "900 800\n\n 700\t-5\n", "not saved before the key")

        # The screen waits a second before it takes a key.
        time.sleep(1.2)
        game.hold("space")
        status, err = game.finish()
        self.assertEqual(status, 0, err)
        with open(path) as f:
            self.assertEqual(f.read(), "".join(f"{s}\n" for s in scores))


if __name__ == "__main__":
    unittest.main()
