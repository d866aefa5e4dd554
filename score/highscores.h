// The high-score file: thirty decimal integers, one per line, best first.
#pragma once

const int HIGHSCORES = 30;

// The file's path; empty when there is no home directory to keep it in, or its path does
// not fit, and then the table is neither read nor saved.
extern char score_filename[255];

// Names the file in the home directory: $HOME, or the account's home when HOME is unset or
// not an absolute path.
void set_score_filename();

// Reads the table; entries the file does not give (no file, fewer numbers, an item that is
// not a number that fits) are 0.
void read_highscores(const char *path, int table[HIGHSCORES]);

// Saves the table so that the file holds either the old or the new table whatever happens:
// a new file beside it, flushed to the disk, then renamed over it. False if it could not be
// saved; the old file is then left as it was.
bool write_highscores(const char *path, const int table[HIGHSCORES]);
