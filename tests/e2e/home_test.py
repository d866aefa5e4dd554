"""Homes that others touch: games that share one keep every score, whatever holds the lock
back or stands in its place; and the superuser playing with a player's home (as sudo -E runs
it) writes, gives away, reads and opens nothing outside it that the player could not.

The superuser's cases need the superuser; the player is the account nobody."""

import ctypes
import os
import shutil
import signal
import stat
import struct
import subprocess
import tempfile
import threading
import unittest

from harness import TEST_BUILD, ZARVOK, Game, file_text, holds, wait_until

SLOW_FSYNC = os.environ.get("SLOW_FSYNC", "build/tests/libslow_fsync.so")
NOBODY = 65534

# Twenty-one scores above 0 and nine below: the 0 of each game's first game enters at place 21.
TABLE = list(range(500, 479, -1)) + [-1000] * 9
# The first frame, held until the test lets the game go on; then Enter for a frame, which ends
# no game yet but enters the first one's 0 into the table.
ENTER = [(1,), "hold", (1, "NEW_GAME")]


def lines(table):
    return "".join(f"{n}\n" for n in table)


def with_zeros(n):
    return lines(TABLE[:21] + [0] * n + TABLE[21:30 - n])


def temporaries_in(folder):
    """The new files of saves left anywhere in a folder."""
    return [name for _, _, files in os.walk(folder) for name in files if ".saving-" in name]


def everything_in(folder):
    """What a folder holds, deep: each path with its kind, mode, owner and contents."""
    found = {}
    for top, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(top, name)
            st = os.lstat(path)
            what = (stat.S_IFMT(st.st_mode), st.st_mode & 0o7777, st.st_uid, st.st_gid)
            if stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    what += (f.read(),)
            found[os.path.relpath(path, folder)] = what
    return found


class opened:
    """Counts the openings of a file, which a look that opens nothing never makes."""

    IN_OPEN, IN_NONBLOCK = 0x20, 0o4000

    def __init__(self, path):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(self.IN_NONBLOCK)
        self.libc.inotify_add_watch(self.fd, path.encode(), self.IN_OPEN)

    def count(self):
        n = 0
        try:
            events = os.read(self.fd, 65536)
        except BlockingIOError:
            return 0
        while events:
            _, mask, _, length = struct.unpack("iIII", events[:16])
            n += bool(mask & self.IN_OPEN)
            events = events[16 + length:]
        return n

    def close(self):
        os.close(self.fd)


class home(unittest.TestCase):
    def new_home(self, owner=None):
        folder = tempfile.mkdtemp(prefix="zarvok-home-")
        self.addCleanup(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)
        if owner is not None:
            os.chown(folder, owner, owner)
        return folder

    def as_nobody(self, program=ZARVOK):
        """A copy of the program that nobody may run, run by nobody."""
        folder = tempfile.mkdtemp(prefix="zarvok-program-")
        self.addCleanup(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)
        return {"program": shutil.copy(program, folder),
                "wrapper": ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}",
                            "--clear-groups"]}

    def games(self, folder, n, first=None, script=None, **how):
        """n games on the home, playing their first frames, or their script; `first` runs the
        first of them. A game run by nobody holds in a folder of nobody's."""
        started = []
        for i in range(n):
            kwargs = dict(first if i == 0 and first else how)
            if script is not None and "wrapper" in kwargs:
                kwargs["env"] = dict(kwargs.get("env", {}), ZARVOK_DUMP=self.new_home(NOBODY))
            game = Game(home=folder, script=script, **kwargs)
            self.addCleanup(game.close)
            game.start_playing()
            started.append(game)
        return started

    def test_games_sharing_a_home_keep_every_score(self):
        # Each case: what stands at the lock's path, how many games, how the first one runs
        # ("slow": its save flushes until the other is done, as on a busy disk; "stopped": it
        # is stopped in the middle of that save as well), and whether the games run as nobody.
        root = os.geteuid() == 0
        cases = [
            ("the first game's save slowed", None, 2, "slow", False),
            ("the first game stopped in its save", None, 2, "stopped", False),
            ("a folder at the lock's path", "folder", 3, None, False),
            ("a link at the lock's path", "link", 3, None, False),
            ("the superuser's file at the lock's path", "root's file", 3, None, True),
        ]
        for what, lock, n, first, unprivileged in cases:
            if unprivileged and not root:
                continue
            with self.subTest(what):
                folder = self.new_home(NOBODY if unprivileged else None)
                path = os.path.join(folder, ".zarvok_score")
                with open(path, "w") as f:
                    f.write(lines(TABLE))
                if unprivileged:
                    os.chown(path, NOBODY, NOBODY)
                elsewhere = os.path.join(self.new_home(), "target")
                with open(elsewhere, "w") as f:
                    f.write("theirs")
                if lock == "folder":
                    os.mkdir(path + ".lock")
                elif lock == "link":
                    os.symlink(elsewhere, path + ".lock")
                elif lock == "root's file":
                    with open(path + ".lock", "w"):
                        pass
                    os.chmod(path + ".lock", 0o644)
                how = self.as_nobody(TEST_BUILD) if unprivileged else {}
                # The first game's flushes last until the test has seen the others through.
                done = os.path.join(self.new_home(), "done")
                slowed = {"env": {"LD_PRELOAD": os.path.abspath(SLOW_FSYNC),
                                  "ZARVOK_FSYNC_UNTIL": done}}
                games = self.games(folder, n, slowed if first else None, ENTER, **how)
                if first:
                    # The first game's save holds the lock while it flushes; the other then
                    # waits for it in vain.
                    a, b = games
                    a.step(1)
                    wait_until(lambda: holds(a.process.pid, path + ".lock"),
                               "the first game saves", timeout=120)
                    if first == "stopped":
                        a.process.send_signal(signal.SIGSTOP)
                    b.step(1)
                    b.wait_congratulation(0, 21, timeout=120)
                    if first == "stopped":
                        a.process.send_signal(signal.SIGCONT)
                    open(done, "w").close()
                    a.wait_congratulation(0, 21, timeout=120)
                else:
                    # Every game has read the table before any enters its score; then all go
                    # on together.
                    for game in games:
                        game.wait_held()
                    for game in games:
                        game.go_on()
                    for game in games:
                        game.wait_congratulation(0, 21, timeout=120)
                for game in games:
                    game.dismiss()
                ended = [game.quit() for game in games]
                unlocked = ("zarvok: the high scores were saved without their lock: "
                            f"{path}.lock: held by another program for 5 seconds\n")
                self.assertEqual(ended, [(0, "")] + [(0, unlocked if first else "")] * (n - 1))
                self.assertEqual(file_text(path), with_zeros(n))
                self.assertEqual(file_text(elsewhere), "theirs")
                self.assertEqual(temporaries_in(folder), [], "a temporary was left")

    def superuser_with_a_players_home(self):
        """A home of nobody's, and a folder of the superuser's outside it, with a file."""
        if os.geteuid() != 0:
            self.skipTest("needs the superuser")
        folder = self.new_home(NOBODY)
        theirs = self.new_home()
        with open(os.path.join(theirs, "file"), "w") as f:
            f.write("the superuser's\n")
        os.chmod(os.path.join(theirs, "file"), 0o644)
        return folder, theirs

    def test_the_superuser_with_a_players_home_changes_nothing_outside_it(self):
        # F11 writes the choice; a link in the home leads out of it, to the superuser's folder.
        for linked in (".config", ".config/zarvok"):
            with self.subTest(linked=linked):
                folder, theirs = self.superuser_with_a_players_home()
                if linked != ".config":
                    os.mkdir(os.path.join(folder, ".config"), 0o700)
                    os.chown(os.path.join(folder, ".config"), NOBODY, NOBODY)
                os.symlink(theirs, os.path.join(folder, linked))
                os.lchown(os.path.join(folder, linked), NOBODY, NOBODY)  # the player's own
                before = everything_in(theirs)
                game, = self.games(folder, 1)
                game.hold("F11")
                status, err = game.quit()
                self.assertEqual((status, err), (0, "zarvok: the choice of a window or full "
                                                    "screen is not kept: "
                                                    f"{folder}/{linked}: leads out of the home\n"))
                self.assertEqual(everything_in(theirs), before)

    def test_the_superuser_with_a_link_flipped_under_it_writes_only_the_players_folder(self):
        # The player turns ~/.config from a link to a folder of theirs into one to the
        # superuser's and back, as fast as they can, while the choice is written again and again.
        folder, theirs = self.superuser_with_a_players_home()
        mine = os.path.join(folder, "mine")
        os.mkdir(mine, 0o700)
        os.chown(mine, NOBODY, NOBODY)
        config = os.path.join(folder, ".config")
        before = everything_in(theirs)
        stop = threading.Event()

        def flip():
            for i in range(10 ** 9):
                if stop.is_set():
                    return
                new = config + ".new"
                os.symlink(theirs if i % 2 else mine, new)
                os.lchown(new, NOBODY, NOBODY)
                os.rename(new, config)

        flipper = threading.Thread(target=flip)
        flipper.start()
        self.addCleanup(flipper.join)
        self.addCleanup(stop.set)
        game, = self.games(folder, 1)
        for _ in range(10):
            game.hold("F11")
        status, _ = game.quit(timeout=60)
        stop.set()
        self.assertEqual(status, 0)
        self.assertEqual(everything_in(theirs), before, "written in the superuser's folder")
        for name, what in everything_in(mine).items():
            self.assertIn(name, ("zarvok", "zarvok/zarvok.cfg"), "a temporary was left")
            self.assertEqual(what[2:4], (NOBODY, NOBODY), name)

    def test_the_superuser_with_a_players_home_takes_nothing_of_its_own_there(self):
        # The lock is a second name of the superuser's file; the score file a link to the
        # superuser's file of numbers that only the superuser may read; the score file and the
        # choice links to a device.
        for what in ("the lock", "the score file", "a device"):
            with self.subTest(what):
                folder, theirs = self.superuser_with_a_players_home()
                path = os.path.join(folder, ".zarvok_score")
                secret = os.path.join(theirs, "file")
                device = os.path.join(theirs, "device")
                watch = None
                if what == "the lock":
                    with open(path, "w") as f:
                        f.write(lines(TABLE))
                    os.chown(path, NOBODY, NOBODY)
                    os.link(secret, path + ".lock")
                elif what == "the score file":
                    with open(secret, "w") as f:
                        f.write("777\n888\n")
                    os.chmod(secret, 0o600)
                    os.symlink(secret, path)
                    os.lchown(path, NOBODY, NOBODY)
                else:
                    os.mknod(device, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
                    os.symlink(device, path)
                    os.makedirs(os.path.join(folder, ".config", "zarvok"))
                    for made in (".config", ".config/zarvok"):
                        os.chown(os.path.join(folder, made), NOBODY, NOBODY)
                    os.symlink(device, os.path.join(folder, ".config", "zarvok", "zarvok.cfg"))
                    watch = opened(device)
                    self.addCleanup(watch.close)
                before = everything_in(theirs)
                game, = self.games(folder, 1, script=ENTER if what == "the lock" else None)
                if what == "the lock":
                    game.step(1)
                    game.wait_congratulation(0, 21)
                    game.dismiss()
                game.hold("F11")
                status, err = game.quit()
                not_kept = {"the score file": "Permission denied", "a device": "not a regular file"}
                self.assertEqual((status, err), (0, f"zarvok: the high scores are not kept: {path}: "
                                                    f"{not_kept[what]}\n" if what in not_kept else ""))
                self.assertEqual(everything_in(theirs), before)
                if what == "the lock":
                    self.assertEqual(file_text(path), with_zeros(1))
                else:
                    self.assertTrue(os.path.islink(path), "the link was replaced")
                self.assertEqual(temporaries_in(folder), [], "a temporary was left")
                if watch:
                    self.assertEqual(watch.count(), 0, "the device was opened")


if __name__ == "__main__":
    unittest.main()
