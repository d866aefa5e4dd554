// The high-score file: thirty decimal integers, one per line, best first.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

const int HIGHSCORES = 30;

// The most of the file that is read: thirty entries take at most 360 bytes, and the rest leaves
// room for a table spaced out by hand.
const size_t LONGEST_FILE = 4096;

// The file's path; empty when there is no home directory to keep it in, and then the table is
// neither read nor saved.
extern std::string score_filename;

// Names the file in the home directory.
void set_score_filename();

// Enters a score into the table if it beats the last entry; an equal score goes below the one
// already there, and the last entry drops out. Its place counted from 0, or -1 if it does not
// get in.
int enter_score(int table[HIGHSCORES], int score);

// Reads the table: the items of the file, separated by white space, that are integers within
// an int, in order; entries the file does not give are 0. Any other item is skipped, and so is
// what does not fit in a table (anything after the thirtieth score or past LONGEST_FILE bytes):
// `damage` then says what, and that a save keeps the file as it was in path + ".bad" (empty
// when nothing was skipped). Only a regular file is opened, with the player's rights
// (files/files.h). Why the file cannot be read if it exists but cannot, or is no regular file
// (a FIFO, a device, a directory): the table must not be saved over it. Empty if it was read,
// or is not there.
std::string read_highscores(const std::string &path, int table[HIGHSCORES], std::string &damage);

// Saves the table as thirty lines so that the file holds either the old or the new table
// whatever happens (see replace_file in files/files.h: a new file is private to the player, a
// replaced one keeps its permissions, a link is replaced, its target left alone). Why it could
// not be saved, the old file then left as it was; empty if it was.
std::string write_highscores(const std::string &path, const int table[HIGHSCORES]);

// Saves the scores entered since the last save (`unsaved`) without losing what another game
// saved meanwhile: under a lock that every game takes to save, the file is read again as it is
// now, the scores are entered into it, and the result replaces the file, but only the file it
// was made from: should another game have replaced it meanwhile, the file is read again and
// the scores entered anew. The lock is path + ".lock" (or, where that cannot be had, the
// folder); should it not be had within LOCK_SECONDS (a game stopped in its save holds it), or
// at all, the save goes on without it, safely all the same. With nothing to save, a save does
// not wait for a lock held elsewhere: it leaves the file to the game that holds it. A damaged
// file (see read_highscores) is kept as path + ".bad" before it is replaced, or replaced all
// the same where it cannot be kept. On success `table` becomes the file's table, `unsaved` is
// emptied (only then: the scores are on the disk), and `notices` gets what the player should
// hear of it: the damage, a save without the lock. Why it could not be saved; empty if it was.
std::string save_highscores(const std::string &path, int table[HIGHSCORES],
                            std::vector<int> &unsaved, std::vector<std::string> &notices);

const int LOCK_SECONDS = 5;
