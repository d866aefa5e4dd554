"""Every way the game can end keeps the scores entered: a signal, SIGKILL, the X server gone, and
two games played at once with one home directory.

ZARVOK_LOST_X_RUNS sets how many times the X server is killed at each of two moments (10 by
default); the test prints what the runs ended with."""

import collections
import contextlib
import os
import shutil
import signal
import sys
import tempfile
import unittest

from harness import Game

# The first game of a run scores 0, which enters this table at the bottom.
TABLE = list(range(500, 471, -1)) + [-1000]
ENTERED = TABLE[:-1] + [0]
LOST_X = "zarvok: lost the connection to the X server\n"


def lines(table):
    return "".join(f"{n}\n" for n in table)


def started(table, home, attempts=3):
    """A game on a score file holding the table, playing its first frames. This test starts
    many X servers: where other servers come and go on the machine, one can take the display
    number from under a game before it connects, and the game is then started again."""
    for attempt in range(attempts):
        game = Game(home=home)
        path = os.path.join(game.home, ".zarvok_score")
        if table is not None:
            with open(path, "w") as f:
                f.write(lines(table))
        try:
            game.start_playing()
            return game, path
        except AssertionError as e:
            game.close()
            if "cannot start the Allegro library" not in str(e) or attempt == attempts - 1:
                raise


@contextlib.contextmanager
def game_with(table, home=None):
    game, path = started(table, home)
    try:
        yield game, path
    finally:
        game.close()


def read(path):
    with open(path) as f:
        return f.read()


class ending(unittest.TestCase):
    def enter_zero(self, game, at):
        """Ends the first game, whose 0 enters the table; with at="play", the congratulation
        is answered and the next game runs."""
        game.end_game(0, 29)
        if at == "play":
            game.dismiss()

    def test_a_signal_saves_the_table_and_ends_with_its_status(self):
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            # At the congratulation the score is entered but not yet saved.
            for at in ("the congratulation", "play"):
                with self.subTest(signal=number.name, at=at), game_with(TABLE) as (game, path):
                    self.enter_zero(game, at)
                    game.process.send_signal(number)
                    status, err = game.finish()
                    self.assertEqual(status, 128 + number, err)
                    self.assertEqual(err, "")
                    self.assertEqual(read(path), lines(ENTERED))

    def test_a_score_is_in_the_file_once_its_congratulation_is_answered(self):
        with game_with(TABLE) as (game, path):
            self.enter_zero(game, "play")
            game.process.kill()
            status, _ = game.finish()
            self.assertEqual(status, -signal.SIGKILL)
            self.assertEqual(read(path), lines(ENTERED))

    def test_the_x_server_gone_saves_the_table_and_ends_with_status_1(self):
        runs = int(os.environ.get("ZARVOK_LOST_X_RUNS", 10))
        endings = collections.Counter()
        for at in ("the congratulation", "play"):
            for _ in range(runs):
                with game_with(TABLE) as (game, path):
                    self.enter_zero(game, at)
                    game.xvfb.kill()
                    status, err = game.finish()
                    saved = "saved" if read(path) == lines(ENTERED) else "not saved"
                    endings[(at, status, err.strip(), saved)] += 1
        print("X server killed:", file=sys.stderr)
        for (at, status, err, saved), n in sorted(endings.items()):
            print(f"  {n} at {at}: status {status}, {err!r}, {saved}", file=sys.stderr)
        self.assertEqual(sorted(endings), [("play", 1, LOST_X.strip(), "saved"),
                                           ("the congratulation", 1, LOST_X.strip(), "saved")])

    def test_two_games_with_one_home_keep_both_scores(self):
        # Both first games score 0 and enter it at place 21; the second 0 goes below the first.
        table = list(range(500, 479, -1)) + [-1000] * 9
        both = table[:21] + [0, 0] + [-1000] * 7
        for order in (["a", "b", "quit b", "quit a"], ["b", "quit b", "a", "quit a"]):
            with self.subTest(order=order):
                home = tempfile.mkdtemp(prefix="zarvok-home-")
                self.addCleanup(shutil.rmtree, home, True)
                with game_with(table, home) as (a, path), game_with(None, home) as (b, _):
                    games = {"a": a, "b": b}
                    for g in games.values():
                        g.end_game(0, 21)
                    for step in order:
                        game = games[step[-1]]
                        if step.startswith("quit"):
                            self.assertEqual(game.quit(), (0, ""))
                        else:
                            game.dismiss()
                    self.assertEqual(read(path), lines(both))


if __name__ == "__main__":
    unittest.main()
