"""Every way the game can end keeps the scores entered: a signal, SIGKILL, the X server gone, and
two games played at once with one home directory. Each game's script stands it still after its
first frame until the test lets it go on, then holds Enter for a frame, which ends no game yet
but enters the first one's 0 into the table; the congratulation, the final table and the prompt
take real keys.

ZARVOK_LOST_X_RUNS sets how many times the X server is killed at each of two moments (10 by
default); the test prints what the runs ended with."""

import collections
import contextlib
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from harness import Game, file_text, holds, wait_until

TERMINAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "terminal.py")

# The first game of a run scores 0, which enters this table at the bottom.
TABLE = list(range(500, 471, -1)) + [-1000]
ENTERED = TABLE[:-1] + [0]
LOST_X = "zarvok: lost the connection to the X server\n"
ENTER = [(1,), "hold", (1, "NEW_GAME")]


def lines(table):
    return "".join(f"{n}\n" for n in table)


def started(table, home, wrapper=(), script=ENTER, attempts=3):
    """A game on a score file holding the table, playing its script. This test starts many X
    servers: where other servers come and go on the machine, one can take the display number
    from under a game before it connects, and the game is then started again."""
    for attempt in range(attempts):
        game = Game(home=home, wrapper=wrapper, script=script)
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
def game_with(table, home=None, wrapper=(), script=ENTER):
    game, path = started(table, home, wrapper, script)
    try:
        yield game, path
    finally:
        game.close()


def pending(pid, number):
    """Whether a signal sent to the process waits for a thread to take it."""
    with open(f"/proc/{pid}/status") as f:
        masks = dict(line.split(":", 1) for line in f if line.startswith(("SigPnd", "ShdPnd")))
    return any(int(mask, 16) >> (number - 1) & 1 for mask in masks.values())


class ending(unittest.TestCase):
    def enter_zero(self, game, at):
        """Waits for the congratulation of the first game's 0, which has entered the table; with
        at="play", it is answered and the next game runs."""
        game.step(1)
        game.wait_congratulation(0, 29)
        if at == "play":
            game.dismiss()

    def test_a_signal_saves_the_table_and_ends_with_its_status(self):
        # How the signal comes: once; twice back to back, as `timeout` sends it to the game and
        # its group; or as a closed terminal sends SIGHUP, twice (the kernel and the shell), to
        # a game typed into an interactive shell. At the congratulation the score has just
        # entered the table.
        places = ("the congratulation", "play")
        ending = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)
        cases = ([("once", number, at) for number in ending for at in places] +
                 [("twice", number, places[0]) for number in ending] +
                 [("twice", signal.SIGTERM, places[1])] +
                 [("terminal", signal.SIGHUP, at) for at in places])
        for how, number, at in cases:
            wrapper = (sys.executable, TERMINAL) if how == "terminal" else ()
            with self.subTest(how=how, signal=number.name, at=at), \
                    game_with(TABLE, wrapper=wrapper) as (game, path):
                self.enter_zero(game, at)
                if how == "terminal":
                    game.process.send_signal(signal.SIGUSR1)
                for _ in range({"once": 1, "twice": 2}.get(how, 0)):
                    game.process.send_signal(number)
                status, err = game.finish()
                self.assertEqual(status, 128 + number, err)
                self.assertEqual(err, "")
                self.assertEqual(file_text(path), lines(ENTERED))

    def test_the_same_signal_again_during_a_save_waits_for_it(self):
        # A game stopped in its save holds the lock meanwhile: this one's save waits for it.
        with game_with(TABLE) as (game, path):
            lock = os.open(path + ".lock", os.O_RDWR | os.O_CREAT, 0o600)
            self.addCleanup(os.close, lock)
            fcntl.flock(lock, fcntl.LOCK_EX)
            game.step(1)
            wait_until(lambda: holds(game.process.pid, path + ".lock"), "the game saves",
                       timeout=120)
            game.process.send_signal(signal.SIGTERM)
            # The game notes when it takes a signal: the second is sent past the second after
            # the first was taken (the next moment, where the first was only sent).
            wait_until(lambda: not pending(game.process.pid, signal.SIGTERM),
                       "the game takes the signal", timeout=120, every=0.01)
            time.sleep(1.5)
            self.assertTrue(holds(game.process.pid, path + ".lock"),
                            "the save gave up waiting before the second signal")
            game.process.send_signal(signal.SIGTERM)
            fcntl.flock(lock, fcntl.LOCK_UN)
            status, err = game.finish()
            self.assertEqual(file_text(path), lines(ENTERED), "the second signal cut the save short")
            self.assertEqual(status, -signal.SIGTERM, err)
            self.assertEqual(err, "")

    def test_a_score_is_in_the_file_once_its_congratulation_is_answered(self):
        with game_with(TABLE) as (game, path):
            self.enter_zero(game, "play")
            game.process.kill()
            status, _ = game.finish()
            self.assertEqual(status, -signal.SIGKILL)
            self.assertEqual(file_text(path), lines(ENTERED))

    def test_the_x_server_gone_saves_the_table_and_ends_with_status_1(self):
        runs = int(os.environ.get("ZARVOK_LOST_X_RUNS", 10))
        endings = collections.Counter()
        for at in ("the congratulation", "play"):
            for _ in range(runs):
                with game_with(TABLE) as (game, path):
                    self.enter_zero(game, at)
                    game.xvfb.kill()
                    status, err = game.finish()
                    saved = "saved" if file_text(path) == lines(ENTERED) else "not saved"
                    endings[(at, status, err.strip(), saved)] += 1
        print("X server killed:", file=sys.stderr)
        for (at, status, err, saved), n in sorted(endings.items()):
            print(f"  {n} at {at}: status {status}, {err!r}, {saved}", file=sys.stderr)
        self.assertEqual(sorted(endings), [("play", 1, LOST_X.strip(), "saved"),
                                           ("the congratulation", 1, LOST_X.strip(), "saved")])

    def test_the_x_server_gone_saves_what_an_earlier_save_could_not(self):
        # The save before the congratulation fails (on the file-size limit, as on a full disk);
        # room is made; then the X server goes, and the score is saved as the game ends. The
        # game cannot write where it would hold: its script does not hold.
        with game_with(TABLE, wrapper=["prlimit", "--fsize=0:unlimited"],
                       script=[(1,), (1, "NEW_GAME")]) as (game, path):
            game.wait_congratulation(0, 29)
            subprocess.run(["prlimit", f"--pid={game.process.pid}", "--fsize=unlimited:"],
                           check=True)
            game.xvfb.kill()
            status, err = game.finish()
            self.assertEqual((status, err), (1, "zarvok: the high scores could not be saved: "
                                                f"{path}: File too large\n" + LOST_X))
            self.assertEqual(file_text(path), lines(ENTERED))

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
                    # Both have read the table before either enters its score.
                    for g in games.values():
                        g.step(1)
                    for g in games.values():
                        g.wait_congratulation(0, 21)
                    for step in order:
                        game = games[step[-1]]
                        if step.startswith("quit"):
                            self.assertEqual(game.quit(), (0, ""))
                        else:
                            game.dismiss()
                    self.assertEqual(file_text(path), lines(both))


if __name__ == "__main__":
    unittest.main()
