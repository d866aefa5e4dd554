"""The Debian package: built by CPack, unpacked, and the game run from where it was unpacked."""

import configparser
import os
import shutil
import stat
import struct
import subprocess
import tempfile
import unittest

from harness import Game, shows_text

BUILD_DIR = os.environ.get("BUILD_DIR", "build")
VERSION = os.environ.get("ZARVOK_VERSION", "1.0")

PROMPT = ("Press any key to continue.", 341, 384, (255, 255, 255))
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
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def png_header(path):
    """(width, height, colour type) of a PNG file."""
    with open(path, "rb") as f:
        head = f.read(26)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path
    width, height, _, colour = struct.unpack(">IIBB", head[16:26])
    return width, height, colour


class package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        arch = run("dpkg", "--print-architecture").strip()
        cls.deb = os.path.join(BUILD_DIR, f"zarvok_{VERSION}_{arch}.deb")
        if os.path.exists(cls.deb):
            os.remove(cls.deb)
        run("cpack", "-G", "DEB", cwd=BUILD_DIR)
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
        self.assertEqual(self.field("Maintainer"), "Zarvok team <zarvok@example.org>")
        self.assertEqual(self.field("Homepage"), "http://zarvok.example.org/")
        depends = [d.strip().split()[0] for d in self.field("Depends").split(",")]
        self.assertIn("liballegro4.4", depends)
        self.assertIn("libc6", depends)
        summary, *long = self.field("Description").splitlines()
        self.assertIn("comet", summary)
        self.assertGreater(len(long), 3)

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

    def test_the_program_is_stripped_but_keeps_its_datafile(self):
        program = os.path.join(self.root, "usr/games/zarvok")
        sections = run("readelf", "-S", "-W", program)
        self.assertNotIn(".symtab", sections)
        self.assertNotIn(".debug_info", sections)
        self.assertTrue(os.stat(program).st_mode & stat.S_IXOTH)

        # The unpacked game runs to the prompt, plays, and ends through the high-score screen.
        game = Game(program)
        self.addCleanup(game.close)
        game.wait_for(lambda s: shows_text(s, *PROMPT), what="the prompt")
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
