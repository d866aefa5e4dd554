// The player's choice of a window or full screen, kept from one run to the next in
// $XDG_CONFIG_HOME/zarvok/zarvok.cfg (~/.config/zarvok/zarvok.cfg by default).
#pragma once

#include <string>

#include "shell/window.h"

// The file's path; empty when there is no home directory to keep it in.
std::string choices_filename();

// The mode last chosen, or `otherwise` if none was. A file that the game did not write (not a
// regular file, too long, not plain text, other words) counts as none; anything but a regular
// file is never opened.
screen_mode remembered_mode(screen_mode otherwise);

// The choice last kept: the mode, the kind of full screen and the window's size; what the file
// does not say is as a first run has it (full screen at the desktop's resolution, the first
// window's size).
screen_choice remembered_choice();

// Keeps the mode chosen for the next run: the file is written anew, with this choice alone, and
// replaces the old one whole; its folders are made as needed, never through a link out of the
// home, all with the player's rights (files/files.h). Empty if it was kept; otherwise why not.
std::string remember_mode(screen_mode chosen);
std::string remember_choice(const screen_choice &chosen);
