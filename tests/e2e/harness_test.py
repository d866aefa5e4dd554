"""The harness cleans up after a test, whatever the test does: one that ends with the game's
quit() and never closes it, one that fails with the game still running, and one stopped by a
signal or killed outright leave no X server, window manager or game behind, and their runner,
which reads their output, sees it end when they end. However slowly the machine runs them, the
test only waits longer: each limit is many times what the step takes."""

import os
import queue
import signal
import subprocess
import sys
import tempfile
import threading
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
        game.wait_for(lambda s: shows_text(s, *PROMPT), timeout=300, what="the prompt")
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


class Runner:
    """A test run as its runner runs it, in a process of its own whose output is read as it
    comes: line by line, until it closes."""

    def __init__(self, script):
        self.process = subprocess.Popen([sys.executable, script], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines, self.err = queue.Queue(), []
        self.readers = [threading.Thread(target=self.read_lines, daemon=True),
                        threading.Thread(target=lambda: self.err.append(self.process.stderr.read()),
                                         daemon=True)]
        for reader in self.readers:
            reader.start()

    def read_lines(self):
        for line in self.process.stdout:
            self.lines.put(line)
        self.lines.put("")

    def line(self, timeout=600):
        """The next line of output, "" once it has closed."""
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError("the test printed nothing more") from None

    def closed(self, timeout):
        """Whether the output has closed within the time."""
        for reader in self.readers:
            reader.join(timeout)
        return not any(reader.is_alive() for reader in self.readers)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.closed(60):
            self.process.stdout.close()
            self.process.stderr.close()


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
                runner = Runner(script)
                self.addCleanup(runner.stop)
                started = runner.line().split()
                if not started:
                    runner.closed(60)
                    self.fail(f"the test did not start: {''.join(runner.err)}")
                *pids, tmp = started
                self.addCleanup(lambda tmp=tmp: os.path.isdir(tmp) and
                                subprocess.run(["rm", "-rf", tmp]))
                if number:
                    self.assertEqual(runner.line(), "playing\n")
                    runner.process.send_signal(number)
                # The test ends in its own time, then its output ends with it: nothing it
                # started holds on to it.
                try:
                    runner.process.wait(timeout=600)
                except subprocess.TimeoutExpired:
                    self.fail("the test did not end")
                self.assertTrue(runner.closed(60), "the test's output stayed open after it ended")
                deadline = time.monotonic() + 60
                while any(alive(int(pid)) for pid in pids) and time.monotonic() < deadline:
                    time.sleep(0.1)
                self.assertEqual([pid for pid in pids if alive(int(pid))], [],
                                 "processes left running")
                if removes_files:
                    self.assertFalse(os.path.exists(tmp), "temporary files left")


if __name__ == "__main__":
    unittest.main()
