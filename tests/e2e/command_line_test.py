"""The command line: --help and --version answer without a display; anything the game does not
take is refused with a line that names it, the usage and exit status 2, before the game looks
for a display."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import ZARVOK

# The project's version, as the build hands it to the game.
with open(os.path.join(os.path.dirname(__file__), "..", "..", "CMakeLists.txt")) as f:
    VERSION = re.search(r"project\(zarvok VERSION ([0-9.]+)", f.read()).group(1)
USAGE = ("Usage: zarvok [--window | --fullscreen | --video-mode] [--no-record]\n"
         "       zarvok [--window | --fullscreen | --video-mode] --replay FILE\n"
         "       zarvok [--window | --fullscreen | --video-mode] --timedemo FILE\n"
         "       zarvok --help | --version\n")


def run(*args):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home)
        env.pop("DISPLAY", None)
        done = subprocess.run([ZARVOK, *args], env=env, capture_output=True, text=True,
                              timeout=60)
        # Nothing is written in the home directory.
        return done.returncode, done.stdout, done.stderr, os.listdir(home)


class command_line(unittest.TestCase):
    def test_help_and_version_answer_without_a_display(self):
        status, out, err, written = run("--help")
        self.assertEqual((status, err, written), (0, "", []))
        self.assertTrue(out.startswith(USAGE), out)
        for said in ("--window", "--fullscreen", "F11 / Alt+Enter", "~/.zarvok_score",
                     "zarvok/zarvok.cfg"):
            self.assertIn(said, out)
        self.assertEqual(run("--version"), (0, f"zarvok {VERSION}\n", "", []))

    def test_help_and_version_that_cannot_be_written_fail_and_say_why(self):
        # Where the output goes: closed, or a device that takes nothing.
        for option, what in (("--help", "help"), ("--version", "version")):
            for redirection, why in ((">&-", "Bad file descriptor"),
                                     (">/dev/full", "No space left on device")):
                with self.subTest(option=option, output=redirection):
                    done = subprocess.run(["sh", "-c", f'exec "$0" {option} {redirection}',
                                           ZARVOK], capture_output=True, text=True, timeout=60)
                    self.assertEqual((done.returncode, done.stderr),
                                     (1, f"zarvok: cannot write the {what}: {why}\n"))

    def test_anything_else_is_refused_with_the_usage(self):
        for args, wrong in [(("--x",), "unknown option '--x'"),
                            (("scores",), "unknown option 'scores'"),
                            (("--window", "-f"), "unknown option '-f'"),
                            (("--help", "--x"), "unknown option '--x'"),
                            (("--replay",), "option '--replay' needs a recording"),
                            (("--window", "--timedemo"), "option '--timedemo' needs a recording")]:
            with self.subTest(args=args):
                self.assertEqual(run(*args), (2, "", f"zarvok: {wrong}\n" + USAGE, []))

    def test_a_recording_that_cannot_be_played_back_is_refused_before_the_display(self):
        folder = tempfile.mkdtemp(prefix="zarvok-recordings-")
        self.addCleanup(shutil.rmtree, folder)
        good = os.path.join(os.path.dirname(__file__), "..", "recordings", "sun.zvr")
        with open(good, "rb") as f:
            whole = f.read()
        cut, text, fifo = (os.path.join(folder, name) for name in ("cut.zvr", "text", "fifo"))
        with open(cut, "wb") as f:
            f.write(whole[:-10])
        with open(text, "w") as f:
            f.write("0\n" * 30)
        os.mkfifo(fifo)
        missing = os.path.join(folder, "missing.zvr")
        for path, why in [(missing, "no such file"),
                          (cut, "damaged or cut short: its check sum does not match"),
                          (text, "not a recording of a game of Zarvok"),
                          (fifo, "not a regular file"), ("/dev/zero", "not a regular file"),
                          (folder, "not a regular file")]:
            for option in ("--replay", "--timedemo"):
                with self.subTest(path=path, option=option):
                    self.assertEqual(run(option, path), (1, "", f"zarvok: {path}: {why}\n", []))


if __name__ == "__main__":
    unittest.main()
