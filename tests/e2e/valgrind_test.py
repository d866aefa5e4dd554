"""One short game under valgrind's memcheck: no memory error, and nothing definitely lost."""

import os
import re
import sys
import time
import unittest

from harness import PROMPT, Game, comets_to_go, shows_text


class memcheck(unittest.TestCase):
    def test_a_short_game_has_no_memory_errors_and_loses_nothing(self):
        log = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"zarvok-memcheck-{os.getpid()}.log")
        self.addCleanup(lambda: os.path.exists(log) and os.remove(log))
        # Errors, and blocks that nothing points to any more, fail the run with status 99. ALSA
        # reads an empty configuration: the game plays without a sound device wherever the test
        # runs, since the library's ALSA driver loses two small blocks when it opens one.
        game = Game(env={"ALSA_CONFIG_PATH": "/dev/null"},
                    wrapper=["valgrind", "--tool=memcheck", "--error-exitcode=99",
                             "--leak-check=full", "--show-leak-kinds=definite",
                             "--errors-for-leak-kinds=definite", "--track-origins=yes",
                             "--num-callers=30", f"--log-file={log}"])
        self.addCleanup(game.close)

        # Everything runs many times slower under memcheck, the warm-up most of all, and a
        # frame can take longer than a short key press: the keys are held for a second.
        game.wait_for(lambda s: shows_text(s, *PROMPT), timeout=300, what="the prompt")
        game.hold("space", 1)
        game.wait_for(lambda s: comets_to_go(s) == 15, timeout=120, what="the status box")
        # A loaded machine can slow a frame past a press, and a comet takes hundreds of frames
        # to fall in: Enter (ignored while aiming) and Space are pressed again until one hits.
        deadline = time.monotonic() + 400
        while comets_to_go(game.screenshot()) in (None, 15):
            self.assertLess(time.monotonic(), deadline, "no comet hit anything")
            game.hold("Return", 1)
            game.hold("space", 1)
        status, err = game.quit(press=1, timeout=120)

        with open(log) as f:
            report = f.read()
        summary = [" ".join(line.split("== ", 1)[-1].split()) for line in report.splitlines()
                   if re.search(r"ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|"
                                r"still reachable|total heap usage", line)]
        print("memcheck: " + "; ".join(summary), file=sys.stderr)
        self.assertEqual(status, 0, report + err)
        self.assertIn("ERROR SUMMARY: 0 errors", report)
        self.assertRegex(report, r"definitely lost: 0 bytes|All heap blocks were freed")


if __name__ == "__main__":
    unittest.main()
