"""Pause as a player meets it: P stops the game and lets it go on, every other key of play does
nothing meanwhile, Escape still ends the game and saves; and the game pauses by itself when
its window loses the keyboard, in a window and in full screen, waiting for P. Run without a
gamepad, it says nothing. The first pause comes from the game's script at a frame of its own,
where the game holds for the test to look; the keys do the rest."""

import os
import re
import subprocess
import time
import unittest

from desktop_test import DesktopGame, close_as_weston_does
from harness import Game, shows_text

PAUSED = ("Paused. Press P to go on.", 512, 380, (255, 255, 255), True)
PLAY_KEYS = ["Left", "Right", "Up", "Down", "space", "Return", "equal", "minus", "0", "9",
             "Tab", "KP_Add", "KP_Enter"]


def paused(shot):
    return shows_text(shot, *PAUSED)


class Desktop(DesktopGame):
    """The game with another program's window beside it to take the keyboard."""

    def other_window(self):
        self.helpers.append(subprocess.Popen(["xlogo"], env=dict(os.environ, DISPLAY=self.display)))
        return self.x("xdotool", "search", "--sync", "--class", "xlogo").split()[0]


class pause(unittest.TestCase):
    def test_p_stops_the_game_until_p_and_escape_still_ends_it_and_saves(self):
        # A game with two comets in flight and the third aimed, paused by its script's P and
        # held there; then the keys play.
        game = Game(seed=7, script=[(1,), (1, "NEW_GAME"), (22, "FIRE"), (10,), (1, "PAUSE"),
                                    "hold"])
        self.addCleanup(game.close)
        game.start_playing()
        still = game.step(35)
        self.assertTrue(paused(still), "the line that says the game is paused")
        game.save("paused")
        # However long the pause, and whatever keys of play are pressed, nothing on the screen
        # moves: not the bodies, not the comets, not the aimed comet or its arrow.
        for key in PLAY_KEYS:
            game.hold(key, 0.2)
            self.assertEqual(game.screenshot().changed(still), 0, f"after {key}")

        going = game.press_until("p", lambda s: not paused(s), 30, "the game going on")
        game.wait_for(lambda s: s.changed(going) > 20, what="the bodies moving again")

        game.press_until("p", paused, 30, "the second pause")
        status, err = game.quit()
        self.assertEqual((status, err), (0, ""))
        with open(os.path.join(game.home, ".zarvok_score")) as f:
            self.assertEqual(f.read(), "0\n" * 30)

    def test_losing_the_keyboard_pauses_the_game_in_a_window(self):
        # On a screen of the game's size the window's picture fills the screen.
        game = Desktop(window_manager=True, args=("--window",))
        self.addCleanup(game.close)
        game.settled_window(lambda w: [] if (w["x"], w["y"]) == (0, 0) else ["not at (0, 0)"])
        game.start_playing()
        mine = game.shown_window()["id"]
        other = game.other_window()
        game.xdotool("windowactivate", "--sync", other)
        game.wait_for(paused, what="the pause when the window lost the keyboard")
        game.save("paused-in-a-window")

        # Back at the game, only P lets it go on.
        game.xdotool("windowactivate", "--sync", mine)
        game.hold("Left")
        game.hold("Return")
        self.assertTrue(paused(game.screenshot()))
        game.press_until("p", lambda s: not paused(s), 30, "the game going on")
        status, err = game.quit()
        self.assertEqual(status, 0, err)

    def test_switching_away_from_the_full_screen_game_pauses_it(self):
        game = Desktop()
        self.addCleanup(game.close)
        game.start_playing()
        game.xdotool("windowfocus", "--sync", game.other_window())
        game.wait_for(paused, what="the pause when the game lost the keyboard")
        game.press_until("p", lambda s: not paused(s), 30, "the game going on")
        status, err = game.quit()
        self.assertEqual((status, err), (0, ""))


class pause_under_weston(unittest.TestCase):
    """Under weston's Xwayland. Its headless compositor has no keyboard of its own to give a
    window: the X server gives the keys to the window under the pointer, which stays in the
    middle of the screen, and the game's covers it on a screen of the game's size. Once an X
    program has moved the keyboard, weston's window manager gives it to no X window, as when
    the player turns to a Wayland program, and without a keyboard of its own never gives it
    back: the game pauses, and the desktop's close still ends it."""

    def test_losing_the_keyboard_pauses_the_game_in_a_window_and_full_screen(self):
        for args in (("--window",), ("--fullscreen",)):
            with self.subTest(args=args):
                game = Desktop(desktop="weston", args=args)
                self.addCleanup(game.close)
                window = game.shown_window()["id"]
                if args == ("--window",):
                    game.window_photographed = window
                game.start_playing()
                root = re.search(r"Window id: (0x[0-9a-f]+)", game.x("xwininfo", "-root"))[1]
                game.xdotool("windowfocus", root)
                still = game.wait_for(paused, what="the pause when the game lost the keyboard")
                time.sleep(1)
                self.assertEqual(game.screenshot().changed(still), 0, "the game went on")
                close_as_weston_does(game.display, window)
                status, err = game.finish(timeout=30)
                self.assertEqual((status, err), (0, ""))
                game.close()


if __name__ == "__main__":
    unittest.main()
