"""The game's sound without speakers: the game reads an ALSA configuration of the test's own,
whose default device is ALSA's file plug-in, which writes everything the game plays to a file,
read back here as the samples the game asked for (16-bit unsigned stereo at 44100 Hz; silence
is 0x8000).

That device takes samples faster than a sound card would, so the file runs ahead of the clock:
where the file stood when the game held at a frame marks the moment. The games run from a seed
and a script of the controls of every frame, holding where the test looks, so that their comets,
hits and cues are the same however busy the machine is; only the key waits (the prompt, the
final table) take real keys.

With a sound device: silence until the first shot, a whoosh with it, a burst when the comet
strikes, nothing after M and a tick and sound again after a second M, a mix that may stop at
full scale but never wraps round with all fifteen comets fired in a row, a tune on the final
high-score screen, and not a word from ALSA on standard error. A minute of play as a new
player plays it is at the loudness of games (EBU R128, measured by the tests' loudness_meter)
with its true peak below full scale. With a device that does not exist: the game plays in
silence and says so in one line."""

import array
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from harness import NO_SOUND, Game, comets_to_go

RATE = 44100
FRAME_BYTES = 4  # two channels of two bytes
SILENCE = 0x8000
FULL_SCALE = 32767  # the largest distance from silence that is not cut off
NO_DEVICE = NO_SOUND.rstrip("\n")
LOUDNESS_METER = os.environ.get("LOUDNESS_METER", "build/tests/loudness_meter")
FILE_DEVICE = ('pcm.!default {{ type file; slave.pcm {{ type null }}; file "{}/out.raw"; '
               'format "raw" }}\n')
# A start whose first comets each fall into the Sun within FLIGHT frames.
SEED = 2
FLIGHT = 300
# The first frame, then Enter, which starts the first game, and the frame that aims its comet.
OPENING = [(1,), (1, "NEW_GAME"), (1,)]
FRAMES_A_MINUTE = 3600


def ms(nbytes):
    """Milliseconds of sound in so many bytes of the file."""
    return 1000 * nbytes / FRAME_BYTES / RATE


class Recording:
    """The file the game's sound goes to; offsets are in bytes, on frame boundaries."""

    def __init__(self, path):
        self.path = path

    def size(self):
        try:
            return os.path.getsize(self.path) // FRAME_BYTES * FRAME_BYTES
        except FileNotFoundError:
            return 0

    def samples(self, start, end):
        a = array.array("H")
        with open(self.path, "rb") as f:
            f.seek(start)
            a.frombytes(f.read(max(0, end - start)))
        return a

    def loudest(self, start, end):
        """The largest distance from silence in a stretch, and its offset."""
        a = self.samples(start, end)
        if not a:
            return 0, None
        low, high = min(a), max(a)
        value = low if SILENCE - low >= high - SILENCE else high
        return abs(value - SILENCE), start + a.index(value) // 2 * FRAME_BYTES

    def first_sound(self, start, end):
        """The offset of the first sample in a stretch that is not silence, or None."""
        a = self.samples(start, end)
        quiet = array.array("H", [SILENCE]) * 4096
        for i in range(0, len(a), len(quiet)):
            chunk = a[i:i + len(quiet)]
            if chunk != quiet[:len(chunk)]:
                for j, v in enumerate(chunk):
                    if v != SILENCE:
                        return start + (i + j) // 2 * FRAME_BYTES
        return None

    def measure(self, start, end):
        """The integrated loudness (LUFS), the true peak (dB of full scale) of a stretch, and
        how often a sum wrapped round in it."""
        out = subprocess.run([LOUDNESS_METER, self.path, str(start), str(end)], check=True,
                             capture_output=True, text=True).stdout.split()
        return float(out[0]), float(out[1]), int(out[2])

    def wait(self, seconds, timeout=60):
        """Waits until the file has gone on by `seconds` of sound, so that what played before
        has had the time to end in it."""
        target = self.size() + int(seconds * RATE) * FRAME_BYTES
        deadline = time.monotonic() + timeout
        while self.size() < target:
            if time.monotonic() > deadline:
                raise AssertionError("the sound file stopped growing")
            time.sleep(0.05)


def a_minute_of_play(seed):
    """The script of a minute of play as a new player plays it: turns the comet a little and
    now and then changes its speed, fires, watches the comet for a few seconds, and starts a
    new game once the fifteen are gone (Enter ends a game only then). No game's score should
    enter the table, so that no congratulation waits for a key."""
    chance = random.Random(seed)
    script, frames, shots = [], 0, 0
    while frames < FRAMES_A_MINUTE:
        steps = [(chance.randint(1, 18), chance.choice(["TURN_LEFT", "TURN_RIGHT"]))]
        if chance.random() < 0.3:
            steps.append((chance.randint(3, 24), chance.choice(["SPEED_UP", "SPEED_DOWN"])))
        steps.append((11, "FIRE"))  # a shot takes eleven frames of Space
        shots += 1
        if shots % 15 == 0:
            steps.append((1, "NEW_GAME"))
        steps.append((chance.randint(60, 210),))
        script += steps
        frames += sum(step[0] for step in steps)
    return script


def home_with_device(test, device):
    """A home directory that holds an ALSA configuration, "asound.conf", whose default is the
    device (`device` makes the configuration's text from the home's path), and the environment
    that gives it to the game as ALSA's whole configuration: the machine's own would put
    PulseAudio's device in its place whenever a PulseAudio server runs, whatever the home's
    .asoundrc says."""
    home = tempfile.mkdtemp(prefix="zarvok-sound-")
    test.addCleanup(shutil.rmtree, home, ignore_errors=True)
    path = os.path.join(home, "asound.conf")
    with open(path, "w") as f:
        f.write(device(home))
    return home, {"ALSA_CONFIG_PATH": path}


class sound(unittest.TestCase):
    def game(self, home, env, script):
        """The game from the seed, its prompt answered, held at the first hold of its script."""
        game = Game(home=home, env=env, seed=SEED, script=script)
        self.addCleanup(game.close)
        game.start_playing()
        return game

    def test_sound_follows_the_play(self):
        home, env = home_with_device(self, FILE_DEVICE.format)
        out = Recording(os.path.join(home, "out.raw"))
        # Each step ends held, as the test looks at the screen and the sound of the frames up
        # to it.
        steps = [
            OPENING + [(10, "FIRE")],                          # ten frames of Space
            [(1, "FIRE")],                                     # the eleventh: the first shot
            [(FLIGHT,)],                                       # its strike
            [(1, "SOUND_SWITCH")],                             # M
            [(11, "FIRE"), (FLIGHT,)],                         # a shot and its strike, muted
            [(1, "SOUND_SWITCH")],                             # M again
            [(11, "FIRE"), (FLIGHT,)],                         # a shot and its strike
            [(12 * 11, "FIRE"), (3 * FLIGHT,)],                # the other twelve in a row
        ]
        game = self.game(home, env, [s for step in steps for s in step + ["hold"]])
        shown = 0

        def next_hold(step, to_go):
            """Waits for the hold that ends the step, sees how many comets are to go there,
            and waits until the file has gone on by a second of sound, so that what the frames
            played is in it; returns where the file stands."""
            nonlocal shown
            shown += sum(s[0] for s in steps[step])
            frames, shot = game.wait_held()
            self.assertEqual(frames, shown)
            self.assertEqual(comets_to_go(shot), to_go, f"after step {step}")
            out.wait(1.0)
            return out.size()

        # Silence until the first shot, even with Space held.
        before = next_hold(0, 15)
        self.assertIsNone(out.first_sound(0, before), "sound before the first shot")
        game.go_on()

        # The first shot: a whoosh, and the next comet's pip.
        after_shot = next_hold(1, 15)
        whoosh = out.first_sound(before, after_shot)
        self.assertIsNotNone(whoosh, "no sound with the first shot")
        whoosh_peak, _ = out.loudest(whoosh, whoosh + RATE // 10 * FRAME_BYTES)
        game.go_on()

        # The strike.
        struck = next_hold(2, 14)
        burst, _ = out.loudest(after_shot, struck)
        self.assertGreater(burst, FULL_SCALE // 32, "no burst when the comet struck")
        game.go_on()

        # M: the next comet leaves and strikes in silence.
        muted = next_hold(3, 14)
        game.go_on()
        pressed = next_hold(4, 13)
        self.assertIsNone(out.first_sound(muted, pressed), "sound after M")
        game.go_on()

        # M again: a tick, and sound with the next shot and its strike.
        unmuted = next_hold(5, 13)
        self.assertIsNotNone(out.first_sound(pressed, unmuted), "no tick after the second M")
        game.go_on()
        again = next_hold(6, 12)
        self.assertIsNotNone(out.first_sound(unmuted, again), "no sound after the second M")
        game.go_on()

        # The other twelve one after the other, until all have struck.
        next_hold(7, 0)
        peak, _ = out.loudest(0, out.size())
        _, _, wraps = out.measure(0, out.size())
        self.assertEqual(wraps, 0, "a sum that wrapped round")
        game.go_on()

        # The final high-score screen has its tune.
        quitting = out.size()
        status, err = game.quit()
        self.assertEqual(status, 0, err)
        self.assertIsNotNone(out.first_sound(quitting, out.size()), "no tune at the end")
        self.assertEqual(err, "", "the game or ALSA wrote to standard error")

        print(f"sound: the whoosh began {ms(whoosh - before):.0f} ms of output after the game "
              f"went on to the frame of the shot; whoosh peak {whoosh_peak}, strike {burst}, "
              f"loudest of all {peak} of {FULL_SCALE}; {out.size() // 1024} KiB of output",
              file=sys.stderr)

    def test_a_minute_of_play_is_at_game_loudness(self):
        home, env = home_with_device(self, FILE_DEVICE.format)
        with open(os.path.join(home, ".zarvok_score"), "w") as f:
            f.write("1000\n" * 30)
        out = Recording(os.path.join(home, "out.raw"))
        seed = int(os.environ.get("ZARVOK_PLAY_SEED", random.randrange(2**32)))
        game = self.game(home, env, OPENING + ["hold"] + a_minute_of_play(seed) + ["hold"])
        game.wait_held()
        out.wait(1.0)
        began = out.size()
        game.go_on()
        game.wait_held(timeout=600)
        out.wait(2.0)
        lufs, true_peak, _ = out.measure(began, out.size())
        game.go_on()
        status, err = game.quit()
        self.assertEqual(status, 0, err)
        print(f"sound: a minute of play (ZARVOK_PLAY_SEED={seed}): {lufs:.1f} LUFS "
              f"integrated, true peak {true_peak:.1f} dBFS", file=sys.stderr)
        self.assertGreaterEqual(lufs, -23)
        self.assertLessEqual(lufs, -17)
        self.assertLessEqual(true_peak, -1)

    def test_no_device_no_sound_and_one_line(self):
        home, env = home_with_device(
            self, lambda home: "pcm.!default { type hw; card 9 }\nctl.!default { type hw; card 9 }\n")
        game = self.game(home, env, OPENING + [(11, "FIRE"), (1, "SOUND_SWITCH"), "hold"])
        game.keep_sound_line = True
        game.wait_held()
        game.go_on()
        status, err = game.quit()
        self.assertEqual(status, 0, err)
        self.assertEqual(err, NO_DEVICE + "\n")


if __name__ == "__main__":
    unittest.main()
