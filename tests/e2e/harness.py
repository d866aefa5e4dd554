"""Runs the real game in its own virtual X server, drives it with xdotool and reads its screen."""

import atexit
import ctypes
import functools
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 1024, 768
YELLOW = (255, 255, 0)
PROMPT = ("Press any key to continue.", 341, 384, (255, 255, 255))

ZARVOK = os.environ.get("ZARVOK", "build/zarvok")
# The test build of the game, which takes a script of controls, a seed and hand-overs
# (tests/test_hooks.cpp).
TEST_BUILD = os.environ.get("ZARVOK_DUMP_BUILD", "build/tests/zarvok_dump")
# The recordings of ours (tools/record-games).
RECORDINGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "recordings")
RENDER_TEXT = os.environ.get("RENDER_TEXT", "build/tests/render_text")

# What the game says on a machine without a sound device, such as the test machine.
NO_SOUND = "zarvok: no sound device; playing without sound\n"


class Screenshot:
    def __init__(self, ppm):
        # A binary PPM: "P6", width, height, maximum value, each perhaps after comment lines,
        # then one byte of white space and the pixels.
        fields, pos = [], 0
        while len(fields) < 4:
            end = ppm.index(b"\n", pos)
            line = ppm[pos:end].split(b"#")[0]
            fields += line.split()
            pos = end + 1
        self.w, self.h = int(fields[1]), int(fields[2])
        self.data = ppm[pos:]

    def pixel(self, x, y):
        i = 3 * (y * self.w + x)
        return tuple(self.data[i : i + 3])

    def changed(self, other, x0=0, y0=0, x1=WIDTH, y1=HEIGHT):
        """Pixels of the area that differ between two screenshots."""
        return sum(
            self.pixel(x, y) != other.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)
        )

    def count(self, predicate, x0=0, y0=0, x1=WIDTH, y1=HEIGHT):
        return sum(predicate(self.pixel(x, y)) for y in range(y0, y1) for x in range(x0, x1))

    def bounds(self, predicate):
        """The smallest rectangle (x0, y0, x1, y1), ends exclusive, of pixels matching."""
        xs, ys = [], []
        for y in range(self.h):
            for x in range(self.w):
                if predicate(self.pixel(x, y)):
                    xs.append(x)
                    ys.append(y)
        return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


FIRST_CHAR, LAST_CHAR = 32, 126


@functools.lru_cache(maxsize=None)
def font():
    """The library's built-in font: for each printable ASCII character its 8 pixel rows of
    '#' (ink) and '.' (background), rendered once by the library itself."""
    alphabet = "".join(chr(c) for c in range(FIRST_CHAR, LAST_CHAR + 1))
    out = subprocess.run([RENDER_TEXT, alphabet], check=True, capture_output=True, text=True)
    rows = out.stdout.split()
    return {ch: [row[8 * i : 8 * i + 8] for row in rows] for i, ch in enumerate(alphabet)}


def glyphs(text):
    """The pixel rows of a text in the library's font."""
    f = font()
    return ["".join(f[ch][y] for ch in text) for y in range(8)]


def close(c, colour, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(c, colour))


def shows_text(shot, text, x, y, colour, centred=False):
    """True if the text stands at (x, y) in the colour, opaque on black, as the game draws it."""
    rows = glyphs(text)
    if centred:
        x -= len(rows[0]) // 2
    for dy, row in enumerate(rows):
        for dx, ink in enumerate(row):
            px, py = x + dx, y + dy
            if not (0 <= px < shot.w and 0 <= py < shot.h):
                continue
            if not close(shot.pixel(px, py), colour if ink == "#" else (0, 0, 0)):
                return False
    return True


def read_number(shot, template, x, y, colour, candidates, centred=False):
    """Which of the candidate numbers fills the template (a "%d" format) at (x, y); None if
    none does. Longer texts are tried first, since "Score : 1" is also the start of "Score : 15"."""
    for n in sorted(candidates, key=lambda n: -len(template % n)):
        if shows_text(shot, template % n, x, y, colour, centred):
            return n
    return None


def comets_to_go(shot):
    """The status box's count of the comets still to fire, or None where it is not readable."""
    return read_number(shot, "Comets to go : %d", 884, 738, YELLOW, range(16))


def arrow(shot):
    """The middle of the aiming arrow's red pixels outside the message lines, or None."""
    xs, ys = [], []
    for y in range(shot.h):
        for x in range(shot.w):
            if 10 <= y < 40 and 212 <= x < 812:
                continue
            r, g, b = shot.pixel(x, y)
            if r > 200 and g < 40 and b < 40:
                xs.append(x)
                ys.append(y)
    return (sum(xs) / len(xs), sum(ys) / len(ys)) if xs else None


def congratulating(shot):
    """The congratulation screen: its yellow line of text a third of the way down."""
    row = HEIGHT // 3 + 3  # through the middle of the letters
    return any(close(shot.pixel(x, row), YELLOW) for x in range(200, 824))


class RandomPlay:
    """A run of random play for a test case: its seed, printed so that ZARVOK_PLAY_SEED can
    replay it, its length (ZARVOK_PLAY_SECONDS, or `seconds`), its random generator, and a home
    folder whose score table every finished game enters, so that Enter brings the
    congratulation screen."""

    def __init__(self, test, name, seconds):
        self.seed = int(os.environ.get("ZARVOK_PLAY_SEED", random.randrange(2**32)))
        self.seconds = float(os.environ.get("ZARVOK_PLAY_SECONDS", seconds))
        print(f"{name}: seed {self.seed}, {self.seconds:.0f} s", file=sys.stderr)
        self.rng = random.Random(self.seed)
        home = tempfile.TemporaryDirectory(prefix="zarvok-play-")
        test.addCleanup(home.cleanup)
        self.home = home.name
        with open(os.path.join(self.home, ".zarvok_score"), "w") as f:
            f.write("-100\n" * 30)


# The games not closed yet: whatever a test forgets, they end with the test's process.
running = set()


@atexit.register
def close_all():
    for game in list(running):
        game.close()


def on_terminate(number, frame):
    """A test stopped by a signal (ctest's time limit, a terminal closed) closes its games
    first."""
    close_all()
    signal.signal(number, signal.SIG_DFL)
    os.kill(os.getpid(), number)


for number in (signal.SIGTERM, signal.SIGHUP):
    signal.signal(number, on_terminate)

PR_SET_PDEATHSIG = 1
libc = ctypes.CDLL(None, use_errno=True)


def ends_with_test(number):
    """For a child process: the signal that ends it when the test's process ends, even killed
    outright, before it could close anything."""
    parent = os.getpid()

    def set_up():
        libc.prctl(PR_SET_PDEATHSIG, number)
        if os.getppid() != parent:  # the test ended before the signal was set
            os.kill(os.getpid(), number)

    return set_up


def stop(process, timeout=10):
    """Ends a process: asked first, then killed if it does not end in time."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def wait_until(condition, what, timeout=60, every=0.05):
    """Polls the condition until it holds; fails the test after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting until " + what)
        time.sleep(every)


def file_text(path):
    """What a file holds, as text."""
    with open(path) as f:
        return f.read()


def holds(pid, path):
    """Whether the process has the file open."""
    try:
        return any(os.readlink(f"/proc/{pid}/fd/{fd}") == path
                   for fd in os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return False


class Game:
    """One run of the game on a private X server, with a temporary home directory; `wrapper`
    is a command that runs the game, such as a memory checker, and `args` its arguments. Once the
    game has ended (finish), its X server stops; close() also removes the temporary files. A game
    not closed is closed when the test's process ends, and its X server and the game end with
    that process however it ends. The player's choices go to the home directory's .config, never
    to the tester's. The X server is Xvfb, or with desktop="weston" the Xwayland of a weston
    compositor on its headless back end, whose own window manager then runs.

    With a `script` (a list of steps: (frames, control, ...) holds the controls by name for so
    many frames, "hold" stands the game still once the frame before is on the screen, until
    go_on(); step() does both) or a `seed`, the test build of the game runs instead: the frames
    of play take the script's controls until it ends, then the keys', and the random numbers
    start from the seed. What a test sees then depends on frames alone, never on how fast the
    machine runs them."""

    def __init__(self, program=None, home=None, env=None, screen="1024x768x24", wrapper=(),
                 args=(), desktop="xvfb", script=None, seed=None):
        self.tmp = tempfile.mkdtemp(prefix="zarvok-e2e-")
        self.home = home or self.tmp
        self.keep_sound_line = False
        self.desktop = desktop
        self.xvfb = self.process = None
        self.helpers = []  # clients that serve the X server, stopped before it
        running.add(self)
        if desktop == "weston":
            self.start_weston(screen)
        else:
            self.start_x(screen)
        environment = dict(os.environ, DISPLAY=self.display, HOME=self.home)
        environment.pop("XDG_CONFIG_HOME", None)
        environment.pop("XDG_DATA_HOME", None)
        # The test build's hand-overs: the test's own temporary folder, unless the game runs
        # as another account that needs one of its own (env's ZARVOK_DUMP).
        self.dump = (env or {}).get("ZARVOK_DUMP", self.tmp)
        if script is not None or seed is not None:
            program = program or TEST_BUILD
            environment["ZARVOK_DUMP"] = self.dump
        if script is not None:
            path = os.path.join(self.dump, "script")
            with open(path, "w") as f:
                for step in script:
                    f.write("hold\n" if step == "hold" else " ".join(str(s) for s in step) + "\n")
            environment["ZARVOK_SCRIPT"] = path
        if seed is not None:
            environment["ZARVOK_SEED"] = str(seed)
        environment.update(env or {})
        self.process = subprocess.Popen(
            [*wrapper, program or ZARVOK, *args],
            env=environment,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            preexec_fn=ends_with_test(signal.SIGKILL),
        )

    def wait_held(self, timeout=120):
        """Waits until the game stands still at a "hold" of its script; returns the number of
        frames shown so far and the screen, which stays as it is until go_on()."""
        held = os.path.join(self.dump, "held")
        deadline = time.monotonic() + timeout
        while not os.path.exists(held):
            if self.process.poll() is not None:
                raise AssertionError(f"the game ended before its hold: {self.finish()}")
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for the hold{self.keep(self.screenshot())}")
            time.sleep(0.05)
        with open(held) as f:
            return int(f.read()), self.screenshot()

    def go_on(self):
        """Lets the game go on from a hold."""
        os.remove(os.path.join(self.dump, "held"))

    def step(self, frames=None, timeout=120):
        """Waits for the next hold and lets the game go on from it; returns its screen. With
        `frames`, the hold must come after so many frames shown: a frame shown where the script
        does not count on one (the title's replay, while the prompt waited too long) would move
        every hold after it."""
        shown, shot = self.wait_held(timeout)
        if frames is not None and shown != frames:
            raise AssertionError(f"held after {shown} frames, not {frames}{self.keep(shot)}")
        self.go_on()
        return shot

    def helper(self, command, **kwargs):
        """Starts a client of the X server that lives as long as the server."""
        process = subprocess.Popen(command, env=dict(os.environ, DISPLAY=self.display, HOME=self.tmp),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL,
                                   preexec_fn=ends_with_test(signal.SIGTERM), **kwargs)
        self.helpers.append(process)
        return process

    def start_x(self, screen, attempts=3):
        """Starts a private X server on a free display and waits until it takes clients."""
        log = os.path.join(self.tmp, "xvfb.log")
        for _ in range(attempts):
            read, write = os.pipe()
            with open(log, "w") as err:
                self.xvfb = subprocess.Popen(
                    # No key repeats: a key held for a slowed-down game must not also answer
                    # the key waits that follow. No reset when the last client leaves: the
                    # probe below is one, and a game that connects while the server resets
                    # cannot start. Nothing of the test's own output is passed on: a runner
                    # that reads it would wait for every process that holds it.
                    ["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp",
                     "-ardelay", "3600000", "-noreset"],
                    pass_fds=(write,),
                    stdin=subprocess.DEVNULL,
                    stdout=subprocess.DEVNULL,
                    stderr=err,
                    preexec_fn=ends_with_test(signal.SIGTERM),
                )
            os.close(write)
            with os.fdopen(read) as f:
                number = f.readline().strip()
            self.display = ":" + number
            deadline = time.monotonic() + 10
            while number and self.xvfb.poll() is None and time.monotonic() < deadline:
                probe = subprocess.run(
                    ["xdotool", "getdisplaygeometry"],
                    env=dict(os.environ, DISPLAY=self.display),
                    capture_output=True,
                )
                if probe.returncode == 0:
                    return
                time.sleep(0.1)
            self.xvfb.kill()
            self.xvfb.wait()
        with open(log) as f:
            raise AssertionError("no X server would start: " + f.read())

    def start_weston(self, screen, timeout=60):
        """Starts weston on its headless back end with Xwayland, and waits until its X server
        takes clients: weston starts Xwayland when the first client connects."""
        width, height = screen.split("x")[:2]
        runtime = os.path.join(self.tmp, "runtime")
        os.mkdir(runtime, 0o700)
        log = os.path.join(self.tmp, "weston.log")
        with open(log, "w") as err:
            self.xvfb = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", "--xwayland", "--no-config",
                 f"--width={width}", f"--height={height}", "--idle-time=0",
                 f"--socket=zarvok-{os.getpid()}-{id(self)}"],
                env=dict(os.environ, XDG_RUNTIME_DIR=runtime),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                preexec_fn=ends_with_test(signal.SIGTERM))
        deadline = time.monotonic() + timeout
        self.display = None
        while time.monotonic() < deadline and self.xvfb.poll() is None:
            with open(log) as f:
                found = re.search(r"xserver listening on display (:\d+)", f.read())
            if found:
                self.display = found.group(1)
                probe = subprocess.run(["xdotool", "getdisplaygeometry"],
                                       env=dict(os.environ, DISPLAY=self.display),
                                       capture_output=True)
                if probe.returncode == 0:
                    return
            time.sleep(0.1)
        with open(log) as f:
            raise AssertionError("weston's X server would not start: " + f.read())

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display), check=True)

    def hold(self, key, seconds=0.15):
        """Presses a key long enough for the game's key state to see it."""
        self.press([key], seconds)

    def hold_until(self, key, predicate, what, timeout=60):
        """Holds a key down until the screen satisfies the predicate, then lets it go; returns
        the screenshot. What the key does while held must not undo itself, since a slow machine
        may show the screen many frames later."""
        self.xdotool("keydown", key)
        try:
            return self.wait_for(predicate, timeout=timeout, what=what)
        finally:
            self.xdotool("keyup", key)

    def press(self, keys, seconds):
        """Holds the keys together for the seconds."""
        for key in keys:
            self.xdotool("keydown", key)
        time.sleep(seconds)
        for key in reversed(keys):
            self.xdotool("keyup", key)

    def photograph(self, window="-root"):
        """A window's picture as PPM."""
        xwd = subprocess.run(["xwd", "-silent", "-display", self.display,
                              *(["-root"] if window == "-root" else ["-id", window])],
                             check=True, capture_output=True)
        return subprocess.run(["convert", "xwd:-", "ppm:-"], input=xwd.stdout, check=True,
                              capture_output=True).stdout

    def screenshot(self):
        if self.desktop == "weston":
            return self.composed()
        return Screenshot(self.photograph())

    def composed(self):
        """The screen as the compositor shows it: Xwayland's root window holds no picture, so
        each of its top windows that shows is photographed and laid where it stands, bottom
        first, on black. A window in the compositor's frame is photographed itself, where
        Xwayland says it stands, without the frame: a frame's picture need not place it there."""
        def children(window):
            listing = subprocess.run(["xwininfo", "-id", window, "-children"],
                                     capture_output=True, text=True,
                                     env=dict(os.environ, DISPLAY=self.display)).stdout
            return re.findall(r"^\s+(0x[0-9a-f]+) .*\s\d+x\d+\S*\s+\+(-?\d+)\+(-?\d+)$",
                              listing, re.M)

        width, height = (int(v) for v in subprocess.run(
            ["xdotool", "getdisplaygeometry"], capture_output=True, text=True, check=True,
            env=dict(os.environ, DISPLAY=self.display)).stdout.split())
        shot = Screenshot(b"P6\n%d %d\n255\n" % (width, height) + bytes(3 * width * height))
        data = bytearray(shot.data)
        root = re.search(r"Window id: (0x[0-9a-f]+)", subprocess.run(
            ["xwininfo", "-root"], capture_output=True, text=True,
            env=dict(os.environ, DISPLAY=self.display)).stdout).group(1)
        for top in children(root):
            for wid, x, y in children(top[0]) or [top]:
                try:
                    part = Screenshot(self.photograph(wid))
                except subprocess.CalledProcessError:
                    continue  # not mapped
                x, y = int(x), int(y)
                for row in range(max(0, -y), min(part.h, height - y)):
                    left, right = max(0, -x), min(part.w, width - x)
                    if left < right:
                        at = 3 * ((y + row) * width + x + left)
                        data[at:at + 3 * (right - left)] = \
                            part.data[3 * (row * part.w + left):3 * (row * part.w + right)]
        shot.data = bytes(data)
        return shot

    def save(self, shot_name):
        """Keeps a screenshot as PNG beside the test's temporary files, for looking at."""
        path = os.path.join(self.tmp, shot_name + ".png")
        shot = self.screenshot()
        subprocess.run(["convert", "ppm:-", path], check=True,
                       input=b"P6\n%d %d\n255\n" % (shot.w, shot.h) + shot.data)
        return path

    def keep(self, shot):
        """Keeps the screen a test gave up on, as PPM, in the folder ZARVOK_E2E_SHOTS names (if
        any), and says where."""
        folder = os.environ.get("ZARVOK_E2E_SHOTS")
        if not folder:
            return ""
        os.makedirs(folder, exist_ok=True)
        fd, path = tempfile.mkstemp(suffix=".ppm", dir=folder)
        with os.fdopen(fd, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (shot.w, shot.h) + shot.data)
        return f"; the last screen is {path}"

    def wait_for(self, predicate, timeout=30, what="the screen"):
        """Takes screenshots until one satisfies the predicate; returns it."""
        deadline = time.monotonic() + timeout
        while True:
            if self.process.poll() is not None:
                raise AssertionError(f"the game ended while waiting for {what}: {self.finish()}")
            shot = self.screenshot()
            if predicate(shot):
                return shot
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}{self.keep(shot)}")
            time.sleep(0.2)

    def start_playing(self, timeout=30):
        """Answers the prompt and waits for the first frame to replace it."""
        self.wait_for(lambda s: shows_text(s, *PROMPT), timeout=timeout, what="the prompt")
        self.hold("space")
        self.wait_for(lambda s: not shows_text(s, *PROMPT), timeout=timeout,
                      what="the first frame")

    def start_game(self, timeout=30, game_picture=lambda shot: shot, press=None, fire=None):
        """Enter (or the press given), which starts a game once play shows, pressed again until
        the aiming arrow shows: a frame slower than the press can miss it, and the game ignores
        Enter while it aims. A comet may be aimed from where its arrow cannot be seen (under the
        Sun, or among the message lines): Space (or the fire given) then fires it, and the next
        is aimed from elsewhere. Returns the game's picture that shows the arrow, taken from a
        screenshot by game_picture."""
        press = press or (lambda: self.hold("Return"))
        fire = fire or (lambda: self.hold("space", 0.3))
        deadline = time.monotonic() + timeout
        while True:
            press()
            try:
                return game_picture(self.wait_for(lambda s: arrow(game_picture(s)) is not None,
                                                  timeout=3, what="the aiming arrow"))
            except AssertionError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise
                fire()

    def fire(self, game_picture=lambda shot: shot, timeout=60):
        """Fires a comet, whether or not its arrow shows, and waits until the status box counts
        it. A comet or Jupiter passing over the box can hide it for a few presses, which may
        then fire more than one."""
        to_go = comets_to_go(game_picture(self.wait_for(
            lambda s: comets_to_go(game_picture(s)), what="a comet to fire")))

        def fired(shot):
            now = comets_to_go(game_picture(shot))
            return now is not None and now < to_go

        for _ in range(40):
            # At 60 frames a second, a quarter of a second fires one comet at most.
            self.hold("space", 0.25)
            if fired(self.screenshot()):
                return
        self.wait_for(fired, timeout=timeout, what="a comet fired")

    def end_game(self, score, place, timeout=30):
        """Enter, which ends the game (the first one of a run scores 0), and waits for the
        congratulation for the score at its place. A frame slower than the press can miss it,
        so Enter is pressed again until the screen shows; the congratulation drops the presses
        made before it takes a key, and the next game ignores Enter while it aims."""
        self.expect_congratulation(score, place)
        self.press_until("Return", self.congratulation, timeout, f"the congratulation for {score}")

    def expect_congratulation(self, score, place):
        """The congratulation for the score at its place, as the predicate dismiss() waits to
        see go."""
        text = f"You achieved a highscore of {score}, placed {place}. Congratulations."
        self.congratulation = lambda s: shows_text(s, text, WIDTH // 2, HEIGHT // 3, YELLOW,
                                                   centred=True)

    def wait_congratulation(self, score, place, timeout=60):
        """Waits for the congratulation for the score at its place, brought by the script's
        NEW_GAME; returns the screenshot."""
        self.expect_congratulation(score, place)
        return self.wait_for(self.congratulation, timeout=timeout,
                             what=f"the congratulation for {score}")

    def dismiss(self, timeout=30):
        """Answers the congratulation, which takes a key only after a second and drops the
        presses made before: a game slowed down can take a press too early, so it is pressed
        again until the screen goes, replaced by the next frame."""
        time.sleep(1.2)
        self.press_until("space", lambda s: not self.congratulation(s), timeout,
                         "the end of the congratulation")

    def press_until(self, key, predicate, timeout, what):
        deadline = time.monotonic() + timeout
        while True:
            self.hold(key)
            try:
                return self.wait_for(predicate, timeout=3, what=what)
            except AssertionError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise

    def quit(self, press=0.15, timeout=30):
        """Escape, then a key once the high-score screen takes one; returns what finish() does.
        A slowed-down game needs longer presses (seconds) and waits (timeout). A frame slower
        than the press can miss Escape, so it is pressed again until the screen shows; presses
        made before the screen takes keys are emptied from the key buffer by the game."""
        deadline = time.monotonic() + timeout
        while True:
            self.hold("Escape", press)
            if self.process.poll() is not None:
                raise AssertionError(f"the game ended before its high-score screen: {self.finish()}")
            if shows_text(self.screenshot(), "Highscores:", WIDTH // 2, 10, (200, 200, 0),
                          centred=True):
                break
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for the high-score screen")
        return self.leave(press, timeout)

    def leave(self, press=0.15, timeout=30):
        """Answers the final high-score screen once it shows; returns what finish() does. The
        screen drops the keys pressed in its first second, and a game slowed down can drop a
        press made just after it, so the key is pressed again until the game ends."""
        time.sleep(1.2)
        deadline = time.monotonic() + timeout
        while True:
            self.hold("space", press)
            try:
                self.process.wait(timeout=3)
            except subprocess.TimeoutExpired:
                if time.monotonic() < deadline:
                    continue
            return self.finish()

    def finish(self, timeout=60):
        """Waits for the game to end, then stops its X server; returns (exit status, standard
        error). The line that says there is no sound device, as on the test machine, is left
        out unless keep_sound_line. A game that ends takes well under a second, or ten on a
        machine ten times slower: the time limit only keeps a game that never ends from
        holding the test for ever."""
        try:
            _, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            _, err = self.process.communicate()
            raise AssertionError("the game did not end")
        finally:
            self.stop_x()
        err = err.decode()
        return self.process.returncode, err if self.keep_sound_line else err.replace(NO_SOUND, "", 1)

    def stop_x(self):
        """Stops the X server and the clients that serve it."""
        for helper in reversed(self.helpers):
            stop(helper)
        if self.xvfb:
            stop(self.xvfb)

    def close(self):
        """Ends the game if it still runs, stops its X server and removes its temporary files
        (KEEP_E2E keeps them, for a look at the screenshots it saved)."""
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process:
            self.process.stdout.close()
            self.process.stderr.close()
        self.stop_x()
        if not os.environ.get("KEEP_E2E"):
            shutil.rmtree(self.tmp, ignore_errors=True)
        running.discard(self)
