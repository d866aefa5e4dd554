"""The Debian package: built by CPack, checked by lintian, built again elsewhere to the same
bytes, unpacked, and the game run from where it was unpacked."""

import configparser
import filecmp
import gzip
import os
import re
import shutil
import stat
import struct
import subprocess
import tempfile
import unittest
from xml.etree import ElementTree

from harness import PROMPT, Game, shows_text

BUILD_DIR = os.environ.get("BUILD_DIR", "build")
VERSION = os.environ.get("ZARVOK_VERSION", "1.0")
# What a second build takes over from the first, so that both make the same program.
SETTINGS = ("CMAKE_BUILD_TYPE", "CMAKE_CXX_COMPILER", "CMAKE_CXX_FLAGS", "CMAKE_EXE_LINKER_FLAGS",
            "CMAKE_INSTALL_PREFIX", "ZARVOK_INSTALL_BINDIR", "ZARVOK_AUTHOR", "ZARVOK_CONTACT",
            "ZARVOK_HOMEPAGE", "ZARVOK_SCREENSHOT_URL", "ZARVOK_MAINTAINER")

ICON_SIZES = (16, 32, 48, 64, 128, 256)
FILES = {
    "usr/games/zarvok",
    "usr/share/applications/zarvok.desktop",
    "usr/share/metainfo/org.example.zarvok.metainfo.xml",
    "usr/share/man/man6/zarvok.6.gz",
    "usr/share/doc/zarvok/copyright",
    "usr/share/doc/zarvok/changelog.gz",
} | {f"usr/share/icons/hicolor/{s}x{s}/apps/zarvok.png" for s in ICON_SIZES}


def run(*command, **kwargs):
    done = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(command)}: exit status {done.returncode}\n"
                             f"{done.stdout[-3000:]}{done.stderr[-3000:]}")
    return done.stdout


def png_header(path):
    """(width, height, colour type) of a PNG file."""
    with open(path, "rb") as f:
        head = f.read(26)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path
    width, height, _, colour = struct.unpack(">IIBB", head[16:26])
    return width, height, colour


def cache(build_dir):
    """The settings of a build folder's CMake cache, by name."""
    settings = {}
    with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
        for line in f:
            name, sep, value = line.rstrip("\n").partition("=")
            if sep and not line.startswith(("#", "//")):
                settings[name.split(":")[0]] = value
    return settings


def make_package(build_dir, wrapper=()):
    """Builds the Debian package in a build folder; returns its path."""
    arch = run("dpkg", "--print-architecture").strip()
    deb = os.path.join(build_dir, f"zarvok_{VERSION}_{arch}.deb")
    if os.path.exists(deb):
        os.remove(deb)
    run(*wrapper, "cpack", "-G", "DEB", cwd=build_dir)
    return deb


def differences(a, b):
    """The files, relative to two folders, that differ between them or are found in one only."""
    def files(top):
        return {os.path.relpath(os.path.join(folder, name), top)
                for folder, _, names in os.walk(top) for name in names}
    in_a, in_b = files(a), files(b)
    return sorted((in_a ^ in_b) | {f for f in in_a & in_b if not filecmp.cmp(
        os.path.join(a, f), os.path.join(b, f), shallow=False)})


class package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.settings = cache(BUILD_DIR)
        cls.deb = make_package(BUILD_DIR)
        cls.root = tempfile.mkdtemp(prefix="zarvok-deb-")
        run("dpkg-deb", "-x", cls.deb, cls.root)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def test_control_data(self):
        self.assertEqual(self.field("Package"), "zarvok")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Section"), "games")
        # The maintainer and the web address are the build's settings; the maintainer is the
        # author, at the contact address, unless one is named.
        author = f"{self.settings['ZARVOK_AUTHOR']} <{self.settings['ZARVOK_CONTACT']}>"
        self.assertEqual(self.field("Maintainer"), self.settings["ZARVOK_MAINTAINER"] or author)
        self.assertEqual(self.field("Homepage"), self.settings["ZARVOK_HOMEPAGE"])
        depends = [d.strip().split()[0] for d in self.field("Depends").split(",")]
        self.assertIn("liballegro4.4", depends)
        self.assertIn("libc6", depends)
        summary, *long = self.field("Description").splitlines()
        self.assertIn("comet", summary)
        self.assertGreater(len(long), 3)

    def test_every_file_that_names_the_author_names_the_builds(self):
        author, contact = self.settings["ZARVOK_AUTHOR"], self.settings["ZARVOK_CONTACT"]
        homepage = self.settings["ZARVOK_HOMEPAGE"]
        metainfo, copyright_file, changelog, manual = (
            "usr/share/metainfo/org.example.zarvok.metainfo.xml", "usr/share/doc/zarvok/copyright",
            "usr/share/doc/zarvok/changelog.gz", "usr/share/man/man6/zarvok.6.gz")
        texts = {}
        for path in (metainfo, copyright_file, changelog, manual):
            opener = gzip.open if path.endswith(".gz") else open
            with opener(os.path.join(self.root, path), "rt") as f:
                texts[path] = f.read()
        for path, text in texts.items():
            self.assertEqual(re.findall("@[A-Z_]+@", text), [], path)
        component = ElementTree.fromstring(texts[metainfo])
        self.assertEqual(component.findtext("url[@type='homepage']"), homepage)
        self.assertEqual(component.findtext("developer_name"), author)
        self.assertEqual(component.findtext("update_contact"), contact)
        screenshot = component.findtext("screenshots/screenshot/image")
        self.assertEqual(screenshot or "", self.settings["ZARVOK_SCREENSHOT_URL"])
        self.assertIn(f"Upstream-Contact: {author} <{contact}>\nSource: {homepage}\n",
                      texts[copyright_file])
        self.assertIn(f" -- {author} <{contact}>  ", texts[changelog])
        for name in (author, contact, homepage):
            self.assertIn(name, texts[manual])

    def test_files_owners_and_modes(self):
        listing = run("dpkg-deb", "-c", self.deb).splitlines()
        files = {}
        for line in listing:
            mode, owner, _, _, _, path = line.split(maxsplit=5)
            self.assertEqual(owner, "root/root", line)
            path = path.removeprefix("./")
            if mode.startswith("d"):
                self.assertEqual(mode, "drwxr-xr-x", line)
            else:
                files[path] = mode
        self.assertEqual(set(files), FILES)
        for path, mode in files.items():
            expected = "-rwxr-xr-x" if path == "usr/games/zarvok" else "-rw-r--r--"
            self.assertEqual(mode, expected, path)

    def test_icons_have_their_sizes_and_transparency(self):
        for size in ICON_SIZES:
            path = os.path.join(self.root, f"usr/share/icons/hicolor/{size}x{size}/apps/zarvok.png")
            self.assertEqual(png_header(path), (size, size, 6), path)  # 6: RGBA

    def test_desktop_entry_names_the_installed_game_and_icon(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(self.root, "usr/share/applications/zarvok.desktop"))
        desktop = entry["Desktop Entry"]
        # Run through the player's PATH, which has /usr/games on Debian.
        self.assertEqual(desktop["Exec"], "zarvok")
        self.assertTrue(os.path.isfile(os.path.join(self.root, "usr/games", desktop["Exec"])))
        self.assertEqual(desktop["Icon"] + ".png", "zarvok.png")

    def test_lintian_finds_nothing_to_say(self):
        lintian = subprocess.run(["lintian", "-EvIL", "+pedantic", self.deb],
                                 capture_output=True, text=True)
        self.assertEqual((lintian.returncode, lintian.stdout), (0, ""), lintian.stderr)

    def test_another_build_folder_on_another_day_makes_the_same_package(self):
        """A second build of the same sources, in a folder elsewhere, with the clock a year and
        more ahead and in another time zone, gives the package bit for bit."""
        first = self.settings
        work = tempfile.mkdtemp(prefix="zarvok-reproducible-")
        build = os.path.join(work, "elsewhere")
        settings = [f"-D{name}={first[name]}" for name in SETTINGS]
        later = ("env", "TZ=ZVK-14", "faketime", "-f", "+400d")
        run(*later, "cmake", "-S", first["CMAKE_HOME_DIRECTORY"], "-B", build, *settings,
            "-DBUILD_TESTING=OFF", "-DZARVOK_BENCH=OFF")
        run(*later, "cmake", "--build", build, "-j2")
        deb = make_package(build, later)
        if filecmp.cmp(self.deb, deb, shallow=False):
            shutil.rmtree(work)
            return
        # Kept for a closer look, with both packages unpacked.
        for name, path in (("first", self.deb), ("second", deb)):
            os.makedirs(os.path.join(work, name, "DEBIAN"))
            run("dpkg-deb", "-x", path, os.path.join(work, name))
            run("dpkg-deb", "-e", path, os.path.join(work, name, "DEBIAN"))
        found = differences(os.path.join(work, "first"), os.path.join(work, "second"))
        self.fail(f"{self.deb} and {deb} differ in {found or 'their archives alone'}; "
                  f"both are unpacked in {work}")

    def test_the_program_is_stripped_but_keeps_its_datafile(self):
        program = os.path.join(self.root, "usr/games/zarvok")
        sections = run("readelf", "-S", "-W", program)
        self.assertNotIn(".symtab", sections)
        self.assertNotIn(".debug_info", sections)
        self.assertTrue(os.stat(program).st_mode & stat.S_IXOTH)

        # The unpacked game runs to the prompt under its title, which gives the build's credits,
        # plays, and ends through the high-score screen.
        game = Game(program)
        self.addCleanup(game.close)
        game.wait_for(lambda s: shows_text(s, *PROMPT), what="the prompt")
        credit = f"Done by {self.settings['ZARVOK_AUTHOR']} <{self.settings['ZARVOK_CONTACT']}>"
        shot = game.screenshot()
        self.assertTrue(shows_text(shot, credit, 512, 20, (150, 0, 0), centred=True), credit)
        self.assertTrue(shows_text(shot, self.settings["ZARVOK_HOMEPAGE"], 512, 40, (255, 0, 0),
                                   centred=True))
        game.hold("space")
        game.wait_for(
            lambda s: shows_text(s, "Comets to go : 15", 884, 738, (255, 255, 0)),
            what="the status box")
        status, err = game.quit()
        self.assertEqual(status, 0, err)
        with open(os.path.join(game.home, ".zarvok_score")) as f:
            self.assertEqual(len(f.read().splitlines()), 30)


if __name__ == "__main__":
    unittest.main()
