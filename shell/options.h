// The command line: the options the program takes and what it prints about itself.
#pragma once

#include <cstdio>
#include <string>

#include "shell/window.h"

struct options {
    bool help = false;
    bool version = false;
    bool mode_chosen = false; // --window, --fullscreen or --video-mode, the last of them
    screen_mode mode = FULL_SCREEN;
    bool kind_chosen = false; // --fullscreen or --video-mode, the last of them
    full_screen_kind kind = DESKTOP;
    bool record = true;    // games are recorded, unless --no-record
    std::string replay;    // the recording that --replay or --timedemo plays, the last of them
    bool timedemo = false; // as fast as the machine allows
};

// Reads the arguments into `chosen`. Empty if every one is an option the program takes;
// otherwise what is wrong with the first that is not.
std::string read_options(int argc, const char *const *argv, options &chosen);

// How the program is started, for an error on the command line.
std::string usage();

// What --help prints: the usage, the options, the keys and the files.
std::string help();

// What --version prints.
std::string version();

// Opens the descriptors 0 to 2 that the program was started without (zarvok 2>&-, as some
// launchers start it) on /dev/null, before anything opens a file in their place: the X
// connection would take descriptor 2, and a message would be written into it. Which were
// missing, a bit each (1 << descriptor).
int open_missing_descriptors();

// Writes all of the text to `out` (what --help or --version prints): why it could not be
// written, empty if it was.
std::string print(FILE *out, const std::string &text);
