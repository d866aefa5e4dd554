"""The harness cleans up after a test, whatever the test does: one that ends with the game's
quit() and never closes it, one that fails with the game still running, and one stopped by a
signal or killed outright leave no X server, window manager or game behind, and their runner,
which reads their output, sees it end when they end."""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

# A test as a contributor may write it, on a desktop with a window manager: it prints the
# processes it started, then ends as `ending` says.
FORGETFUL = """
import os, sys, time, unittest
sys.path.insert(0, {here!r})
from desktop_test import DesktopGame
from harness import PROMPT, shows_text

class forgetful(unittest.TestCase):
    def test(self):
        game = DesktopGame(window_manager=True)
        pids = [game.xvfb.pid, game.process.pid] + [h.pid for h in game.helpers]
        print(" ".join(map(str, pids)), game.tmp, flush=True)
        game.wait_for(lambda s: shows_text(s, *PROMPT), what="the prompt")
        print("playing", flush=True)
        {ending}

unittest.main()
"""


def alive(pid):
    """True while a process runs (a zombie that nobody has reaped yet has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rpartition(")")[2].split()[0] not in ("Z", "X")
    except FileNotFoundError:
        return False


class cleanup(unittest.TestCase):
    def test_nothing_is_left_behind_however_the_test_ends(self):
        # (what, the test's last line, the signal sent once it plays, whether its files go)
        cases = [
            ("quits and never closes", "game.quit()", None, True),
            ("fails with the game running", "self.fail('on purpose')", None, True),
            ("stopped by SIGTERM", "time.sleep(600)", signal.SIGTERM, True),
            ("killed", "time.sleep(600)", signal.SIGKILL, False),
        ]
        folder = tempfile.TemporaryDirectory(prefix="zarvok-harness-")
        self.addCleanup(folder.cleanup)
        for what, ending, number, removes_files in cases:
            with self.subTest(what):
                script = os.path.join(folder.name, "forgetful_test.py")
                with open(script, "w") as f:
                    f.write(FORGETFUL.format(here=HERE, ending=ending))
                runner = subprocess.Popen([sys.executable, script], stdin=subprocess.DEVNULL,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                          text=True)
                started = runner.stdout.readline().split()
                if not started:
                    self.fail(f"the test did not start: {runner.communicate()[1]}")
                *pids, tmp = started
                self.addCleanup(lambda tmp=tmp: os.path.isdir(tmp) and
                                subprocess.run(["rm", "-rf", tmp]))
                if number:
                    self.assertEqual(runner.stdout.readline(), "playing\n")
                    runner.send_signal(number)
                # Its output ends with it: nothing it started holds on to it.
                try:
                    runner.communicate(timeout=60)
                except subprocess.TimeoutExpired:
                    runner.kill()
                    runner.communicate()
                    self.fail("the test's output stayed open after it ended")
                deadline = time.monotonic() + 30
                while any(alive(int(pid)) for pid in pids) and time.monotonic() < deadline:
                    time.sleep(0.1)
                self.assertEqual([pid for pid in pids if alive(int(pid))], [],
                                 "processes left running")
                if removes_files:
                    self.assertFalse(os.path.exists(tmp), "temporary files left")


if __name__ == "__main__":
    unittest.main()
