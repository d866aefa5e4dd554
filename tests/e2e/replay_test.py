"""Recorded games in the real program: every recording of ours plays back to its recorded end
(as fast as the machine draws, and once at the pace of play), shows its end on the screen; a game
played in the program is recorded, kept and plays back, however it ended; neither changes when
something else in the process seeds and draws from the C library's random generator; and the
title plays the best game back while nobody plays, until a key brings the prompt back.

What is compared is what the frames did, never how fast they ran: a busy machine only makes
the tests slower."""

import glob
import os
import re
import shutil
import signal
import tempfile
import time
import unittest

from harness import (PROMPT, RECORDINGS, WIDTH, HEIGHT, YELLOW, Game, comets_to_go, read_number,
                     shows_text)

BUSY_RAND = os.environ.get("BUSY_RAND", "build/tests/libbusy_rand.so")
SCORES = range(-15, 166)
KEPT = os.path.join(".local", "share", "zarvok")


def score(shot):
    return read_number(shot, "Score : %d", 884, 728, YELLOW, SCORES)


def said(out):
    """The score and frames of the line a playback ends with, if it came out as recorded."""
    found = re.search(r"[:;] score (-?\d+) in (\d+) frames, as recorded\n$", out)
    return (int(found.group(1)), int(found.group(2))) if found else None


def play_back(test, path, option="--timedemo", env=None):
    """Plays the recording back in the program on its own X server; returns the exit status and
    standard output."""
    game = Game(args=(option, path), env=env)
    test.addCleanup(game.close)
    game.process.wait(timeout=600)
    out = game.process.stdout.read().decode()
    status, err = game.finish()
    test.assertEqual(err, "")
    return status, out


class playback(unittest.TestCase):
    def play(self, path, option="--timedemo", env=None):
        return play_back(self, path, option, env)

    def test_every_recording_of_ours_plays_back_as_recorded(self):
        paths = sorted(glob.glob(os.path.join(RECORDINGS, "*.zvr")))
        paths.append(os.path.join(RECORDINGS, "..", "..", "data", "demo.zvr"))
        self.assertGreaterEqual(len(paths), 6)
        for path in paths:
            with self.subTest(os.path.basename(path)):
                status, out = self.play(path)
                self.assertEqual(status, 0, out)
                self.assertTrue(out.startswith(f"zarvok: timedemo of {path}: "), out)
                self.assertRegex(out, r"\d+ frames in [\d.]+ s, [\d.]+ frames a second, "
                                      r"[\d.]+ s of processor time; score -?\d+ in \d+ frames, "
                                      r"as recorded\n$")

    def test_a_recording_plays_back_at_the_pace_of_play(self):
        path = os.path.join(RECORDINGS, "sun.zvr")
        status, out = self.play(path, "--replay")
        self.assertEqual((status, out),
                         (0, f"zarvok: replay of {path}: score -12 in 428 frames, as recorded\n"))

    def test_the_random_numbers_of_others_change_no_playback(self):
        for name in ("earth.zvr", "pause.zvr"):
            with self.subTest(name):
                status, out = self.play(os.path.join(RECORDINGS, name),
                                        env={"LD_PRELOAD": BUSY_RAND})
                self.assertEqual(status, 0, out)
                self.assertIsNotNone(said(out), out)

    def test_the_last_frame_played_back_shows_the_recorded_end(self):
        # The test build holds the playback once its 428th frame, the last, is on the screen.
        game = Game(args=("--replay", os.path.join(RECORDINGS, "sun.zvr")),
                    script=[(428,), "hold"])
        self.addCleanup(game.close)
        frames, shot = game.wait_held()
        self.assertEqual(frames, 428)
        self.assertEqual(score(shot), -12)
        self.assertEqual(comets_to_go(shot), 0)
        game.go_on()
        game.process.wait(timeout=120)
        self.assertEqual(game.finish()[0], 0)


class recording(unittest.TestCase):
    def kept(self, game, name):
        return os.path.join(game.home, KEPT, name)

    def wait_for_file(self, game, path):
        """The keeping thread writes a game's recording once the game has ended: a moment later."""
        deadline = time.monotonic() + 120
        while not os.path.exists(path):
            self.assertLess(time.monotonic(), deadline, f"{path} was never kept")
            time.sleep(0.05)

    def replays(self, path):
        """The score and frames of the recording as it plays back in the program, as recorded."""
        status, out = play_back(self, path)
        self.assertEqual(status, 0, out)
        return said(out)

    def test_a_game_played_is_kept_and_plays_back_however_it_ended(self):
        # From a seed, a first frame, Enter, fifteen shots at the Sun, every comet's end, Enter:
        # a finished game, then a second one ended by Escape or a signal with comets in flight.
        # The first Enter starts the first game. The table's scores are beyond reach, so that
        # no Enter brings a congratulation.
        script = [(1,), (1, "NEW_GAME"), (15 * 11, "FIRE"), (900,), (1, "NEW_GAME"),
                  (5 * 11, "FIRE"), (30,), "hold"]
        for ending in ("Escape", "a signal"):
            with self.subTest(ending):
                home = tempfile.mkdtemp(prefix="zarvok-recorded-")
                self.addCleanup(shutil.rmtree, home, True)
                with open(os.path.join(home, ".zarvok_score"), "w") as f:
                    f.write("1000\n" * 30)
                game = Game(home=home, seed=7, script=script, env={"LD_PRELOAD": BUSY_RAND})
                self.addCleanup(game.close)
                game.start_playing()
                game.wait_held()
                # The finished game is kept once the next has started.
                best, last = self.kept(game, "best-game.zvr"), self.kept(game, "last-game.zvr")
                self.wait_for_file(game, best)
                with open(best, "rb") as f:
                    finished = f.read()
                game.go_on()
                if ending == "Escape":
                    status, err = game.quit()
                    self.assertEqual(status, 0, err)
                else:
                    game.process.send_signal(signal.SIGTERM)
                    status, err = game.finish()
                    self.assertEqual(status, 128 + signal.SIGTERM, err)
                with open(best, "rb") as f:
                    self.assertEqual(f.read(), finished, "the game quit is not the best")
                # The second game goes on under the keys after the script, until it ends.
                finished_game, last_game = self.replays(best), self.replays(last)
                self.assertEqual(finished_game[1], 165 + 900 + 1)
                self.assertGreaterEqual(last_game[1], 55 + 30)
                self.assertEqual(oct(os.stat(last).st_mode & 0o777), "0o644")

    def test_no_recording_is_kept_with_no_record(self):
        game = Game(seed=7, script=[(1,), (1, "NEW_GAME"), (11, "FIRE"), (1,)],
                    args=("--no-record",))
        self.addCleanup(game.close)
        game.start_playing()
        game.wait_for(lambda s: comets_to_go(s) == 15 and score(s) == 0, what="the game")
        status, err = game.quit()
        self.assertEqual(status, 0, err)
        self.assertFalse(os.path.exists(os.path.join(game.home, KEPT)))


class attraction(unittest.TestCase):
    def test_the_title_plays_the_best_game_back_until_a_key_brings_the_prompt_back(self):
        home = tempfile.mkdtemp(prefix="zarvok-attract-")
        self.addCleanup(shutil.rmtree, home, True)
        os.makedirs(os.path.join(home, KEPT))
        shutil.copy(os.path.join(RECORDINGS, "earth.zvr"),
                    os.path.join(home, KEPT, "best-game.zvr"))
        game = Game(home=home)
        self.addCleanup(game.close)
        caption = "Replay of the best game so far: 150 points. Press any key to play."
        title = game.wait_for(lambda s: shows_text(s, *PROMPT), what="the prompt")

        # Some 30 s later the game plays back behind its caption; the planets move.
        def replaying(shot):
            return shows_text(shot, caption, WIDTH // 2, HEIGHT - 16, (255, 255, 255),
                              centred=True)
        first = game.wait_for(replaying, timeout=120, what="the replay at the title")
        game.save("attract-replay")
        game.wait_for(lambda s: replaying(s) and s.changed(first, 0, 40, WIDTH, 720) > 0,
                      what="the replay going on")

        # A key brings back the title and its prompt as they were, and answers nothing more.
        game.press_until("a", lambda s: shows_text(s, *PROMPT), 60, "the prompt again")
        back = game.wait_for(lambda s: shows_text(s, *PROMPT), what="the prompt")
        game.save("attract-prompt")
        self.assertEqual(back.changed(title), 0, "the title as it was")

        # The next key starts play as ever: the status box of no game yet.
        game.hold("space")
        game.wait_for(lambda s: comets_to_go(s) == 15 and score(s) == 0, what="the first frame")
        status, err = game.quit()
        self.assertEqual(status, 0, err)


if __name__ == "__main__":
    unittest.main()
