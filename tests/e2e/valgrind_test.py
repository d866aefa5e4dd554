"""One short game under valgrind's memcheck: no memory error, and nothing definitely lost."""

import os
import re
import sys
import unittest

from harness import Game, comets_to_go

SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "valgrind.supp")


class memcheck(unittest.TestCase):
    def test_a_short_game_has_no_memory_errors_and_loses_nothing(self):
        log = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"zarvok-memcheck-{os.getpid()}.log")
        self.addCleanup(lambda: os.path.exists(log) and os.remove(log))
        # Errors, and blocks that nothing points to any more, fail the run with status 99. ALSA
        # reads an empty configuration: the game plays without a sound device wherever the test
        # runs, since the library's ALSA driver loses two small blocks when it opens one.
        # A game whose script fires a comet and holds once it has fallen into the Sun.
        game = Game(env={"ALSA_CONFIG_PATH": "/dev/null"}, seed=2,
                    script=[(1,), (1, "NEW_GAME"), (11, "FIRE"), (300,), "hold"],
                    wrapper=["valgrind", "--tool=memcheck", "--error-exitcode=99",
                             "--leak-check=full", "--show-leak-kinds=definite",
                             "--errors-for-leak-kinds=definite", "--track-origins=yes",
                             "--num-callers=30", f"--suppressions={SUPPRESSIONS}",
                             f"--log-file={log}"])
        self.addCleanup(game.close)

        # Everything runs many times slower under memcheck, the warm-up most of all, and a
        # frame can take longer than a short key press: the keys are held for a second.
        game.start_playing(timeout=600)
        self.assertEqual(comets_to_go(game.step(313, timeout=1200)), 14, "the comet did not hit")
        status, err = game.quit(press=1, timeout=300)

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
