"""The game's sound without speakers: the game reads an ALSA configuration of the test's own,
whose default device is ALSA's file plug-in, which writes everything the game plays to a file,
read back here as the samples the game asked for (16-bit unsigned stereo at 44100 Hz; silence
is 0x8000).

That device takes samples faster than a sound card would, so the file runs ahead of the clock:
where the file stood when the test pressed a key or saw the screen change marks the moment.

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

from harness import NO_SOUND, PROMPT, Game, arrow, comets_to_go, shows_text

RATE = 44100
FRAME_BYTES = 4  # two channels of two bytes
SILENCE = 0x8000
FULL_SCALE = 32767  # the largest distance from silence that is not cut off
NO_DEVICE = NO_SOUND.rstrip("\n")
LOUDNESS_METER = os.environ.get("LOUDNESS_METER", "build/tests/loudness_meter")
FILE_DEVICE = ('pcm.!default {{ type file; slave.pcm {{ type null }}; file "{}/out.raw"; '
               'format "raw" }}\n')


def moved(a, b):
    return (a is None) != (b is None) or (a and abs(a[0] - b[0]) + abs(a[1] - b[1]) > 25)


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

    def track(self, game, key, seconds, after=0.3):
        """Holds a key, noting every few milliseconds how far the file has got; returns the
        notes as (seconds since the key went down, size)."""
        notes, up = [], False
        game.xdotool("keydown", key)
        down = time.monotonic()
        while (t := time.monotonic() - down) < seconds + after:
            if not up and t >= seconds:
                game.xdotool("keyup", key)
                up = True
            notes.append((t, self.size()))
            time.sleep(0.002)
        return notes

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


def play_a_minute(game, seed, seconds=60):
    """Plays as a new player does: turns the comet a little and now and then changes its
    speed, fires, watches the comet for a few seconds, and starts a new game once the fifteen
    are gone; for `seconds` from the first shot. The game has started, and no game's score
    should enter the table, so that no congratulation waits for a key."""
    chance = random.Random(seed)
    began, shots = time.monotonic(), 0
    while time.monotonic() - began < seconds:
        game.hold(chance.choice(["Left", "Right"]), chance.uniform(0.02, 0.3))
        if chance.random() < 0.3:
            game.hold(chance.choice(["Up", "Down"]), chance.uniform(0.05, 0.4))
        game.hold("space", 0.3)  # a shot takes eleven frames of Space
        shots += 1
        if shots % 16 == 0:
            game.hold("Return")
        time.sleep(chance.uniform(1.0, 3.5))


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
    def start(self, game):
        """The prompt answered and the first game started; returns the aiming arrow's place."""
        game.wait_for(lambda s: shows_text(s, *PROMPT), what="the prompt")
        game.hold("space")
        game.wait_for(lambda s: comets_to_go(s) == 15, what="the status box")
        return arrow(game.start_game())

    def fire(self, game, where):
        """Short presses of Space until the aimed comet has left and the aimer moved
        elsewhere; returns the arrow's new place."""
        for _ in range(100):
            now = arrow(game.screenshot())
            if moved(now, where):
                return now
            game.hold("space", 0.08)
        self.fail("the comet would not leave")

    def hit(self, game, to_go):
        game.wait_for(lambda s: comets_to_go(s) == to_go, timeout=120,
                      what=f"{to_go} comets to go")

    def test_sound_follows_the_play(self):
        home, env = home_with_device(self, FILE_DEVICE.format)
        out = Recording(os.path.join(home, "out.raw"))
        # A first comet aimed from where its arrow cannot be seen is fired to find the next, and
        # its sounds would come before the first shot: another run aims elsewhere.
        for _ in range(3):
            game = Game(home=home, env=env)
            self.addCleanup(game.close)
            where = self.start(game)
            if comets_to_go(game.wait_for(comets_to_go, what="the status box")) == 15:
                break
            game.close()
            os.remove(out.path)
        else:
            self.fail("three runs aimed their first comet where its arrow cannot be seen")

        # The first shot: silence until Space, the whoosh before the aimer is seen to move.
        before = out.size()
        notes = out.track(game, "space", 0.25)  # at 60 frames a second, a shot in 0.18 s
        where = self.fire(game, where)
        seen = out.size()
        whoosh = out.first_sound(0, seen)
        self.assertIsNotNone(whoosh, "no sound with the first shot")
        self.assertGreaterEqual(whoosh, before, "sound before the first shot")
        whoosh_peak, _ = out.loudest(whoosh, whoosh + RATE // 10 * FRAME_BYTES)

        # The strike, heard on after the whoosh and the next comet's pip are over (0.4 s); on a
        # busy machine the file may run behind the game, and a strike land early in it.
        self.hit(game, 14)
        out.wait(1.0)
        struck = out.size()
        burst, _ = out.loudest(whoosh + int(0.45 * RATE) * FRAME_BYTES, struck)
        self.assertGreater(burst, FULL_SCALE // 32, "no burst when the comet struck")

        # M: the next comet leaves and strikes in silence.
        out.wait(1.0)
        game.hold("m", 0.3)
        out.wait(0.2)
        muted = out.size()
        where = self.fire(game, where)
        self.hit(game, 13)
        self.assertIsNone(out.first_sound(muted, out.size()), "sound after M")

        # M again: a tick, and sound with the next shot and its strike.
        pressed = out.size()
        game.hold("m", 0.3)
        out.wait(0.2)
        unmuted = out.size()
        self.assertIsNotNone(out.first_sound(pressed, unmuted), "no tick after the second M")
        where = self.fire(game, where)
        self.hit(game, 12)
        again = out.first_sound(unmuted, out.size())
        self.assertIsNotNone(again, "no sound after the second M")

        # The other twelve one after the other: Space held until all have struck. (Once all
        # are fired, Space does nothing.)
        deadline = time.monotonic() + 180
        while comets_to_go(game.screenshot()) != 0:
            self.assertLess(time.monotonic(), deadline, "the comets did not all strike")
            game.hold("space", 0.3)
        out.wait(1.0)
        peak, _ = out.loudest(0, out.size())
        _, _, wraps = out.measure(0, out.size())
        self.assertEqual(wraps, 0, "a sum that wrapped round")

        # The final high-score screen has its tune.
        quitting = out.size()
        status, err = game.quit()
        self.assertEqual(status, 0, err)
        self.assertIsNotNone(out.first_sound(quitting, out.size()), "no tune at the end")
        self.assertEqual(err, "", "the game or ALSA wrote to standard error")

        heard = next((t for t, size in notes if size > whoosh), None)
        print(f"sound: the whoosh was in the file "
              f"{'later than' if heard is None else f'{1000 * heard:.0f} ms after'} Space went "
              f"down, {ms(seen - whoosh):.0f} ms of output before the aimer was seen to move; "
              f"whoosh peak {whoosh_peak}, strike {burst}, loudest of all {peak} of "
              f"{FULL_SCALE}; {out.size() // 1024} KiB of output", file=sys.stderr)

    def test_a_minute_of_play_is_at_game_loudness(self):
        home, env = home_with_device(self, FILE_DEVICE.format)
        with open(os.path.join(home, ".zarvok_score"), "w") as f:
            f.write("1000\n" * 30)
        out = Recording(os.path.join(home, "out.raw"))
        game = Game(home=home, env=env)
        self.addCleanup(game.close)
        self.start(game)
        seed = int(os.environ.get("ZARVOK_PLAY_SEED", random.randrange(2**32)))
        began = out.size()
        play_a_minute(game, seed)
        out.wait(2.0)
        lufs, true_peak, _ = out.measure(began, out.size())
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
        game = Game(home=home, env=env)
        game.keep_sound_line = True
        self.addCleanup(game.close)
        where = self.start(game)
        self.fire(game, where)
        game.hold("m", 0.3)
        status, err = game.quit()
        self.assertEqual(status, 0, err)
        self.assertEqual(err, NO_DEVICE + "\n")


if __name__ == "__main__":
    unittest.main()
