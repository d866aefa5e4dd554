"""A whole game as a player plays it: title, fifteen comets, the end of the game with its
high-score check, Escape and the high-score screen."""

import os
import unittest

from harness import PROMPT, YELLOW, Game, arrow, comets_to_go, read_number, shows_text

RED = (255, 0, 0)
GREEN, BLUE, CYAN = (0, 255, 0), (0, 0, 255), (0, 255, 255)
SCORES = range(-15, 166)  # every score fifteen comets can make


def score(shot):
    return read_number(shot, "Score : %d", 884, 728, YELLOW, SCORES)


def moved(a, b):
    return abs(a[0] - b[0]) + abs(a[1] - b[1]) > 25


class whole_game(unittest.TestCase):
    def test_title_fifteen_comets_high_score_and_escape(self):
        game = Game()
        self.addCleanup(game.close)
        path = os.path.join(game.home, ".zarvok_score")
        with open(path, "w") as f:
            f.write("-100\n" * 30)

        # The title, the dialogue, the keys and the prompt.
        title = game.wait_for(lambda s: shows_text(s, *PROMPT), what="the prompt")
        self.assertTrue(shows_text(title, "Zarvok v.1.0", 512, 10, RED, centred=True))
        self.assertTrue(shows_text(
            title, "-Zlorp, stupid Earthlings making another movie about us!", 128, 202, GREEN))
        self.assertTrue(shows_text(
            title, "-Blurp, gut, be BLOWINK EARTH WITH A COMET!", 128, 312, BLUE))
        self.assertTrue(shows_text(title, "Arrows - aiming", 665, 394, CYAN))
        self.assertTrue(shows_text(title, "ESC    - quit", 665, 454, CYAN))
        game.save("title")

        game.hold("space")
        # Jupiter's orbit grazes the status box's corner: it may hide part of it for a moment.
        shot = game.wait_for(lambda s: comets_to_go(s) == 15 and score(s) == 0,
                             what="the status box")
        self.assertIsNone(arrow(shot), "no comet is aimed before Enter")

        # Enter starts the game. It first offers the score 0 to the table, which beats the
        # table's -100s: a congratulation screen, a second's pause, a key.
        game.end_game(0, 0)
        game.dismiss()
        # The game is aimed at once: its arrow shows, unless the comet waits under the Sun or
        # among the message lines (the loop below then fires it unseen).
        shot = game.wait_for(lambda s: comets_to_go(s) == 15, what="the game")
        game.save("aiming")
        where = arrow(shot)

        # Fire the fifteen comets without turning: each falls toward the Sun. Short presses of
        # Space add up to shots; after each shot the aimer moves elsewhere. A body or the
        # status box can hide the new aimer, and a slow machine can stretch a press over two
        # shots, so the moves seen only bound the count; the firing ends when the arrow stays
        # gone, and the exact count shows when every comet has hit.
        shots, presses, gone = 0, 0, 0
        scores = set()
        while gone < 15:
            presses += 1
            self.assertLess(presses, 250, f"only {shots} shots seen")
            game.hold("space", 0.08)
            shot = game.screenshot()
            scores.add(score(shot))
            now = arrow(shot)
            if (now is None) != (where is None) or (now and moved(now, where)):
                shots += 1
            gone = gone + 1 if now is None else 0
            where = now
        self.assertGreaterEqual(shots, 10)
        self.assertLessEqual(shots, 15)

        # Aimed at the Sun, every comet falls in or hits a planet on the way: the box counts
        # all fifteen down. Every body scores, so the first hit moves the score off 0; fifteen
        # can add up to 0 again (thirteen in the Sun, Venus and Pluto).
        def all_hit(shot):
            scores.add(score(shot))
            return comets_to_go(shot) == 0 and score(shot) is not None

        shot = game.wait_for(all_hit, timeout=60, what="fifteen hits")
        game.save("all-fired")
        final = score(shot)
        self.assertTrue(scores - {0, None}, f"the score stayed 0 through the game: {scores}")

        # Enter ends the game: the score beats the table's -100s and goes above or below the
        # first game's 0.
        place = 0 if final > 0 else 1
        game.end_game(final, place)
        game.dismiss()
        game.wait_for(lambda s: comets_to_go(s) == 15 and score(s) == 0,
                      what="the next game with a fresh status box")

        game.hold("Escape")
        shot = game.wait_for(
            lambda s: shows_text(s, "Highscores:", 512, 10, (200, 200, 0), centred=True),
            what="the high-score screen")
        table = [final, 0] if place == 0 else [0, final]
        self.assertTrue(shows_text(shot, str(table[0]), 512, 30, YELLOW, centred=True))
        self.assertTrue(shows_text(shot, str(table[1]), 512, 40, (250, 250, 0), centred=True))
        status, err = game.leave()
        self.assertEqual(status, 0, err)
        with open(path) as f:
            self.assertEqual(f.read(), f"{table[0]}\n{table[1]}\n" + "-100\n" * 28)


class openings(unittest.TestCase):
    def opening(self):
        """Where the first comet of the first game is aimed from: the middle of its arrow. The
        aimed comet waits where the random generator put it, while the planets move on with
        every frame, so two runs can be compared whatever the timing. ALSA reads an empty
        configuration and loads none of its plug-ins: on a desktop PulseAudio's would draw from
        the same generator, and two runs could differ without the game's seed. The game plays
        without sound."""
        game = Game(env={"ALSA_CONFIG_PATH": "/dev/null"})
        self.addCleanup(game.close)
        game.wait_for(lambda s: shows_text(s, *PROMPT), what="the prompt")
        game.hold("space")
        game.wait_for(lambda s: comets_to_go(s) == 15, what="the first frame")
        where = arrow(game.start_game())
        status, err = game.quit()
        self.assertEqual(status, 0, err)
        return where

    def test_two_runs_of_the_game_open_differently(self):
        # The second run starts seconds after the first: its clock, which seeds the random
        # generator, reads otherwise.
        first, second = self.opening(), self.opening()
        self.assertTrue(moved(first, second), (first, second))


if __name__ == "__main__":
    unittest.main()
