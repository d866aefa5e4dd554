"""A whole game as a player plays it: title, fifteen comets, the end of the game with its
high-score check, Escape and the high-score screen; the keys of play through the X server; and
the clock that makes every run open otherwise.

The whole game runs from a seed and a script of the controls of every frame, and holds at the
frames it looks at: what it sees depends on frames alone, never on how fast they ran. The key
waits (the prompt, the congratulations, the final table) take real keys."""

import time
import unittest

from harness import PROMPT, YELLOW, Game, arrow, comets_to_go, read_number, shows_text

RED = (255, 0, 0)
GREEN, BLUE, CYAN = (0, 255, 0), (0, 0, 255), (0, 255, 255)
SCORES = range(-15, 166)  # every score fifteen comets can make
# A start whose first frames keep the status box and every aimed comet's arrow in sight.
SEED = 7
SHOTS_AFTER_THE_FIRST = 14
WATCHES = 12  # of 60 frames each, once all are fired: long enough for the last comet to land
ALL_FIRED = 17 + 11 * SHOTS_AFTER_THE_FIRST  # frames shown when the fifteenth comet goes


def score(shot):
    return read_number(shot, "Score : %d", 884, 728, YELLOW, SCORES)


def moved(a, b, pixels=25):
    return abs(a[0] - b[0]) + abs(a[1] - b[1]) > pixels


def table_shown(shot):
    return shows_text(shot, "Highscores:", 512, 10, (200, 200, 0), centred=True)


class whole_game(unittest.TestCase):
    # The first frame; Enter, which ends no game yet but offers its 0 to the table; the frame
    # that first aims a comet. The first comet fired by short presses of Space that add up to
    # eleven held frames, the eleventh firing; the other fourteen, eleven frames each; every
    # comet's end; Enter, and the next game's first frame.
    SCRIPT = ([(1,), "hold", (1, "NEW_GAME"), (1,), "hold",
               (4, "FIRE"), (3,), (6, "FIRE"), "hold", (1, "FIRE"), "hold"] +
              [(11, "FIRE"), "hold"] * SHOTS_AFTER_THE_FIRST + [(60,), "hold"] * WATCHES +
              [(1, "NEW_GAME"), "hold"])

    def test_title_fifteen_comets_high_score_and_escape(self):
        game = Game(seed=SEED, script=self.SCRIPT)
        self.addCleanup(game.close)
        path = f"{game.home}/.zarvok_score"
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

        game.start_playing()
        shot = game.step(1)
        self.assertEqual((score(shot), comets_to_go(shot)), (0, 15))
        self.assertIsNone(arrow(shot), "no comet is aimed before Enter")

        # Enter starts the game. It first offers the score 0 to the table, which beats the
        # table's -100s: a congratulation screen, a second's pause, a key.
        game.wait_congratulation(0, 0)
        game.dismiss()
        shot = game.step(3)
        game.save("aiming")
        self.assertEqual((score(shot), comets_to_go(shot)), (0, 15))
        where = arrow(shot)
        self.assertIsNotNone(where, "no comet aimed")

        # Ten held frames of Space in two presses fire nothing; the eleventh fires the comet,
        # and the next is aimed from elsewhere.
        self.assertEqual(arrow(game.step(16)), where, "fired before the eleventh frame")
        shots, scores = 0, set()
        for frames in [17 + 11 * n for n in range(SHOTS_AFTER_THE_FIRST + 1)]:
            shot = game.step(frames)
            scores.add(score(shot))
            now = arrow(shot)
            if (now is None) != (where is None) or (now and moved(now, where)):
                shots += 1
            where = now
        # After the fifteenth no comet is aimed.
        self.assertEqual(shots, 15)
        self.assertIsNone(where, "a comet aimed after the fifteenth")

        # Aimed at the Sun, every comet falls in or hits a planet on the way: the box counts
        # all fifteen down, and then the score stays. Every body scores, so the first hit moves
        # the score off 0; fifteen can add up to 0 again.
        for n in range(WATCHES):
            shot = game.step(ALL_FIRED + 60 * (n + 1))
            scores.add(score(shot))
        game.save("all-hit")
        final = score(shot)
        self.assertEqual(comets_to_go(shot), 0, "not every comet hit")
        self.assertIsNotNone(final)
        self.assertTrue(scores - {0, None}, f"the score stayed 0 through the game: {scores}")

        # Enter ends the game: the score beats the table's -100s and goes above or below the
        # first game's 0. Then the next game, with a fresh status box.
        place = 0 if final > 0 else 1
        game.wait_congratulation(final, place)
        game.dismiss()
        shot = game.step(ALL_FIRED + 60 * WATCHES + 1)
        self.assertEqual((score(shot), comets_to_go(shot)), (0, 15))

        shot = game.press_until("Escape", table_shown, 60, "the high-score screen")
        table = [final, 0] if place == 0 else [0, final]
        self.assertTrue(shows_text(shot, str(table[0]), 512, 30, YELLOW, centred=True))
        self.assertTrue(shows_text(shot, str(table[1]), 512, 40, (250, 250, 0), centred=True))
        status, err = game.leave()
        self.assertEqual(status, 0, err)
        with open(path) as f:
            self.assertEqual(f.read(), f"{table[0]}\n{table[1]}\n" + "-100\n" * 28)


def red(c):
    return c[0] > 200 and c[1] < 40 and c[2] < 40


def arrow_pixels(shot):
    """How many pixels of the aiming arrow's red show, outside the message lines."""
    return shot.count(red) - shot.count(red, 212, 10, 812, 40)


class keyboard(unittest.TestCase):
    def test_the_keys_start_aim_fire_and_quit(self):
        # The keys through the X server, as the game reads them in real time: each is held
        # until the screen shows what it does. The seed puts the first comets in sight.
        game = Game(seed=SEED)
        self.addCleanup(game.close)
        game.start_playing()
        game.wait_for(lambda s: comets_to_go(s) == 15 and score(s) == 0, what="the status box")
        start = arrow(game.start_game())
        game.hold_until("Left", lambda s: arrow(s) and moved(arrow(s), start, 4),
                        "the arrow turned")
        # Up speeds the comet up: the arrow grows.
        length = arrow_pixels(game.screenshot())
        game.hold_until("Up", lambda s: arrow_pixels(s) > length * 1.5, "a longer arrow")
        # Space fires: the next comet is aimed from elsewhere. Held, it would go on firing
        # while the screen is read, so it is pressed briefly until the next comet shows.
        aimed = arrow(game.wait_for(arrow, what="the arrow as the keys left it"))
        game.press_until("space", lambda s: arrow(s) and moved(arrow(s), aimed), 120,
                         "the next comet")
        status, err = game.quit()
        self.assertEqual(status, 0, err)


class openings(unittest.TestCase):
    def first_frame(self, seed=None):
        """The first frame of play, held: the warm-up and the comets come from the seed, or
        without one from the clock."""
        game = Game(seed=seed, script=[(1,), "hold"])
        self.addCleanup(game.close)
        game.start_playing()
        shot = game.step(1)
        status, err = game.quit()
        self.assertEqual(status, 0, err)
        return shot

    def test_two_runs_open_alike_from_one_seed_and_otherwise_from_the_clock(self):
        first = self.first_frame(SEED)
        self.assertEqual(self.first_frame(SEED).changed(first), 0, "one seed, two openings")
        # The clock, which seeds the game, reads otherwise once a second has gone by: the
        # warm-up runs for another while, and the planets stand elsewhere: hundreds of pixels.
        clocked = self.first_frame()
        second = int(time.time()) + 1
        while time.time() < second:
            time.sleep(0.05)
        self.assertGreater(self.first_frame().changed(clocked), 100)


if __name__ == "__main__":
    unittest.main()
