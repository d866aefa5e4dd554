// The high-score file: thirty decimal integers, one per line, best first.
#pragma once

#include <string>
#include <vector>

const int HIGHSCORES = 30;

// The file's path; empty when there is no home directory to keep it in, and then the table is
// neither read nor saved.
extern std::string score_filename;

// Names the file in the home directory: $HOME, or the account's home when HOME is unset or
// not an absolute path.
void set_score_filename();

// Enters a score into the table if it beats the last entry; an equal score goes below the one
// already there, and the last entry drops out. Its place counted from 0, or -1 if it does not
// get in.
int enter_score(int table[HIGHSCORES], int score);

// Reads the table; entries the file does not give (no file, fewer numbers, an item that is not
// a number that fits) are 0. Only a regular file is read, and opening it never blocks. False
// if the file exists but cannot be read, or is no regular file (a FIFO, a device, a
// directory): the table must not be saved over it, and `problem` says why.
bool read_highscores(const std::string &path, int table[HIGHSCORES], std::string &problem);

// Saves the table so that the file holds either the old or the new table whatever happens: a
// new file beside it, flushed to the disk, then renamed over it. A new file is private to the
// player; a replaced regular file keeps its permissions but never gives a set-ID or sticky
// bit, and a symbolic link is replaced by a private file, its target left alone. False if it
// could not be saved, with `problem` saying why; the old file is then left as it was.
bool write_highscores(const std::string &path, const int table[HIGHSCORES], std::string &problem);

// Saves the scores entered since the last save (`unsaved`) without losing what another game
// saved meanwhile: under a lock that every game takes to save, the file is read again as it is
// now, the scores are entered into it, and the result is written. On success `table` becomes
// the file's table and `unsaved` is emptied.
bool save_highscores(const std::string &path, int table[HIGHSCORES], std::vector<int> &unsaved,
                     std::string &problem);
