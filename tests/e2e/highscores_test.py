"""The high-score table: read at start-up, shown after Escape, written back after a key; and
every kind of score file the game may find in its place."""

import fcntl
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import HEIGHT, WIDTH, ZARVOK, Game, close, shows_text

# The first game of a run scores 0, which enters this table at the bottom.
TABLE = list(range(500, 471, -1)) + [-1000]
ENTERED = TABLE[:-1] + [0]
NOBODY = 65534


def lines(table):
    return "".join(f"{n}\n" for n in table)


def describe(path):
    """What a path is, as the test sees it: its kind and mode, its owner if another account,
    and what it holds or points to."""
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return "nothing"
    if os.path.islink(path):
        return "link to " + os.readlink(path)
    owner = f" of {st.st_uid}" if st.st_uid != os.geteuid() else ""
    if os.path.isfile(path):
        try:
            with open(path, errors="replace") as f:
                return f"file {st.st_mode & 0o7777:o}{owner}: " + f.read()
        except PermissionError:  # a test not run by the superuser
            return f"file {st.st_mode & 0o7777:o}{owner}, unreadable"
    return f"mode {st.st_mode:o}"


def table_shown(shot):
    return shows_text(shot, "Highscores:", 512, 10, (200, 200, 0), centred=True)


RED = (255, 0, 0)


def shows_line(shot, y, text):
    """Whether the screen shows the red line of text centred at the height y under a screen
    that follows a save, or, for "", no red line there."""
    if text:
        return shows_text(shot, text, WIDTH // 2, y, RED, centred=True)
    return not any(close(shot.pixel(x, y + 3), RED) for x in range(WIDTH))


class highscores(unittest.TestCase):
    def test_the_table_from_the_file_is_shown_after_escape_and_written_back(self):
        # The game held at its first frame, from a seed that keeps Jupiter off the status box.
        game = Game(seed=7, script=[(1,), "hold"])
        self.addCleanup(game.close)
        path = os.path.join(game.home, ".zarvok_score")
        # A hand-written file: fewer than thirty numbers, odd spacing, a negative one.
        with open(path, "w") as f:
            f.write("900 800\n\n 700\t-5\n")
        scores = [900, 800, 700, -5] + [0] * 26

        game.start_playing()
        shot = game.step(1)
        self.assertTrue(shows_text(shot, "Comets to go : 15", 884, 738, (255, 255, 0)) and
                        shows_text(shot, "Score : 0", 884, 728, (255, 255, 0)), "the status box")

        shot = game.press_until("Escape", table_shown, 60, "the high-score screen")
        for i, score in enumerate(scores):
            fade = 255 - 5 * i
            self.assertTrue(
                shows_text(shot, str(score), 512, 30 + 10 * i, (fade, fade, 0), centred=True),
                f"entry {i}: {score}")
        with open(path) as f:
            self.assertEqual(f.read(), "900 800\n\n 700\t-5\n", "not saved before the key")

        status, err = game.leave()
        self.assertEqual(status, 0, err)
        with open(path) as f:
            self.assertEqual(f.read(), "".join(f"{s}\n" for s in scores))


    def test_every_kind_of_score_file_is_kept_or_left_alone_with_a_message(self):
        # Each case: what the game finds, how it runs, whether its first game's 0 enters, what
        # the program says and ends with, and the file afterwards. A game runs unprivileged as
        # a player without the superuser's rights (as nobody when the test runs as root),
        # size-limited with a file-size limit of 0, or as it is.
        not_kept = "zarvok: the high scores are not kept: {path}: {why}\n"
        not_saved = "zarvok: the high scores could not be saved: {path}: {why}\n"
        damaged = ("zarvok: {path}: skipped 1 item that is not a score; "
                   "the file as it was is kept as {path}.bad\n")
        # Where the scores cannot be saved, the recording of the game played cannot be kept
        # either, and that is said after them.
        not_recorded = "zarvok: the recordings of games are not kept: {{home}}/{where}: {why}\n"
        damaged_not_kept = ("zarvok: {path}: skipped 1 item that is not a score; the file as "
                            "it was could not be kept: {path}.bad: Is a directory\n")
        cases = [
            # what, how to make it, how it runs, enters, message, status, file afterwards
            ("a FIFO", lambda home, path: os.mkfifo(path), None, False,
             not_kept.format(path="{path}", why="not a regular file"), 0, None),
            ("a link to /dev/null", lambda home, path: os.symlink("/dev/null", path), None,
             False, not_kept.format(path="{path}", why="not a regular file"), 0, None),
            ("unreadable", self.unreadable, "unprivileged", False,
             not_kept.format(path="{path}", why="Permission denied"), 0, None),
            ("a read-only home", self.read_only_home, "unprivileged", True,
             not_saved.format(path="{path}", why="Permission denied") +
             not_recorded.format(where=".local", why="Permission denied"), 1, None),
            ("a full file system", self.full_file_system, None, True,
             not_saved.format(path="{path}", why="No space left on device") +
             not_recorded.format(where=".local/share/zarvok/last-game.zvr",
                                 why="No space left on device"), 1, None),
            ("a file-size limit", self.players_file, "size-limited", True,
             not_saved.format(path="{path}", why="File too large") +
             not_recorded.format(where=".local/share/zarvok/last-game.zvr",
                                 why="File too large"), 1, None),
            ("a home path of 300 characters", self.long_home, None, True, "", 0,
             "file 600: " + lines(ENTERED)),
            ("a word among the scores", self.damaged_file, None, True, damaged, 0,
             "file 600: " + lines(ENTERED)),
            # Where the file as it was cannot be kept, the scores are saved all the same.
            ("a folder in the place of the damaged file's copy", self.damaged_file_and_folder,
             None, True, damaged + damaged_not_kept, 0, "file 600: " + lines(ENTERED)),
            ("a lock on the home held by another", self.locked_home, None, True, "", 0,
             "file 600: " + lines(ENTERED)),
            ("the superuser with a player's home", self.players_home, None, True, "", 0,
             f"file 600 of {NOBODY}: " + lines(ENTERED)),
            # Nothing makes the home: neither the game nor the sound library, which makes its
            # folder there on a desktop.
            ("a missing home", lambda home, path: os.path.join(home, "gone"), None, False,
             not_saved.format(path="{home}", why="No such file or directory"), 1, None),
        ]
        for what, make, runs, enters, message, status, after in cases:
            with self.subTest(what):
                home = tempfile.mkdtemp(prefix="zarvok-home-")
                self.addCleanup(shutil.rmtree, home, True)
                os.chmod(home, 0o755)
                made = make(home, os.path.join(home, ".zarvok_score"))
                if made == "":
                    continue  # not possible here
                home = made or home
                path = os.path.join(home, ".zarvok_score")
                before = describe(path)
                # What the screens that follow say of it, in a red line: the file is not kept,
                # or the save of a score failed, the home written as ~.
                trouble = message.format(path="~/.zarvok_score", home=home).split("\n")[0]
                trouble = ("T" + trouble[len("zarvok: t"):]
                           if trouble.startswith("zarvok: the high scores") else "")
                # A save that fails with no score of its own to keep fails after the last
                # screen, and loses nothing.
                if not enters and "could not be saved" in trouble:
                    trouble = ""
                game = Game(home=home, **self.running(runs))
                try:
                    game.start_playing()
                    if enters:
                        game.end_game(0, 29)
                        self.assertTrue(shows_line(game.screenshot(), HEIGHT // 3 + 20, trouble),
                                        "under the congratulation: " + trouble)
                        game.dismiss()
                    shot = game.press_until("Escape", table_shown, 30, "the final table")
                    self.assertTrue(shows_line(shot, 30 + 290 + 20, trouble),
                                    "under the table: " + trouble)
                    got = game.leave()
                finally:
                    game.close()
                self.assertEqual(got, (status, message.format(path=path, home=home)))
                self.assertEqual(describe(path), after or before)
                if make == self.damaged_file:
                    self.assertEqual(describe(path + ".bad"), before, "the file as it was")
                if make == self.damaged_file_and_folder:
                    self.assertEqual(describe(path + ".bad"), "mode 40755", "left alone")

    @staticmethod
    def unreadable(home, path):
        with open(path, "w") as f:
            f.write(lines(TABLE))
        os.chmod(path, 0)

    @staticmethod
    def players_file(home, path):
        with open(path, "w") as f:
            f.write(lines(TABLE))

    @staticmethod
    def damaged_file(home, path):
        with open(path, "w") as f:
            f.write(lines(TABLE[:5]) + "garbage\n" + lines(TABLE[5:]))
        os.chmod(path, 0o600)

    @classmethod
    def damaged_file_and_folder(cls, home, path):
        cls.damaged_file(home, path)
        os.mkdir(path + ".bad")

    def locked_home(self, home, path):
        """Anyone who may read the home directory may lock it, and never let go."""
        with open(path, "w") as f:
            f.write(lines(TABLE))
        os.chmod(path, 0o600)
        held = os.open(home, os.O_RDONLY | os.O_DIRECTORY)
        self.addCleanup(os.close, held)
        fcntl.flock(held, fcntl.LOCK_SH)

    @staticmethod
    def players_home(home, path):
        """The superuser plays with a player's home, as `sudo -E` gives it."""
        if os.geteuid() != 0:
            print("skipped: the superuser with a player's home needs the superuser")
            return ""
        with open(path, "w") as f:
            f.write(lines(TABLE))
        os.chmod(path, 0o600)
        os.chown(home, NOBODY, NOBODY)
        os.chown(path, NOBODY, NOBODY)

    @staticmethod
    def read_only_home(home, path):
        with open(path, "w") as f:
            f.write(lines(TABLE))
        os.chmod(path, 0o644)
        os.chmod(home, 0o555)

    def full_file_system(self, home, path):
        if os.geteuid() != 0:
            print("skipped: a full file system needs the superuser to mount one")
            return ""
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8k", "tmpfs", home], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", home])
        with open(path, "w") as f:
            f.write(lines(TABLE))
        try:
            with open(os.path.join(home, "filler"), "wb") as f:
                while True:
                    f.write(b"x" * 1024)
                    f.flush()
        except OSError:
            return home

    @staticmethod
    def long_home(home, path):
        long = os.path.join(home, "a" * 150, "b" * (300 - len(home) - 152))
        os.makedirs(long)
        with open(os.path.join(long, ".zarvok_score"), "w") as f:
            f.write(lines(TABLE))
        os.chmod(os.path.join(long, ".zarvok_score"), 0o600)
        return long

    def running(self, how):
        """How to run the game as a player who is not the superuser ("unprivileged": a copy of
        the program that such a player may run, started with lower rights), or with a
        file-size limit of 0 ("size-limited")."""
        if how == "size-limited":
            return {"wrapper": ["prlimit", "--fsize=0"]}
        if how != "unprivileged" or os.geteuid() != 0:
            return {}
        folder = tempfile.mkdtemp(prefix="zarvok-program-")
        self.addCleanup(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)
        program = shutil.copy(ZARVOK, folder)
        return {"program": program,
                "wrapper": ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}",
                            "--clear-groups"]}


if __name__ == "__main__":
    unittest.main()
