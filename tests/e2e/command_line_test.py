"""The command line: --help and --version answer without a display; anything the game does not
take is refused with a line that names it, the usage and exit status 2, before the game looks
for a display."""

import os
import re
import subprocess
import tempfile
import unittest

from harness import ZARVOK

# The project's version, as the build hands it to the game.
with open(os.path.join(os.path.dirname(__file__), "..", "..", "CMakeLists.txt")) as f:
    VERSION = re.search(r"project\(zarvok VERSION ([0-9.]+)", f.read()).group(1)
USAGE = "Usage: zarvok [--window | --fullscreen | --video-mode]\n       zarvok --help | --version\n"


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

    def test_anything_else_is_refused_with_the_usage(self):
        for args, wrong in [(("--x",), "--x"), (("scores",), "scores"),
                            (("--window", "-f"), "-f"), (("--help", "--x"), "--x")]:
            with self.subTest(args=args):
                self.assertEqual(run(*args),
                                 (2, "", f"zarvok: unknown option '{wrong}'\n" + USAGE, []))


if __name__ == "__main__":
    unittest.main()
