// The recordings the game keeps in the player's data folder, $XDG_DATA_HOME/zarvok/
// (~/.local/share/zarvok/ by default): last-game.zvr, the last game played, however it ended,
// and best-game.zvr, the finished game of the best score. They are written as the score file
// is (files/files.h), after it, and in a thread of their own, so that no frame waits for them.
#pragma once

#include <string>

#include "record/recording.h"

extern const char LAST_GAME[];
extern const char BEST_GAME[];

// The folder; empty when there is no home directory to keep it in.
std::string recordings_folder();

// Reads the recording in the file `path`, made by the game version `version`. Empty if it is
// read; otherwise why not: the file is missing, not a regular file, or no whole recording of
// this version.
std::string read_recording(const std::string &path, const std::string &version, recording &r);

// Keeps the game as the last one played, and as the best if it was finished with a better score
// than the best kept (or no best game that this version reads is kept). Empty if it was kept;
// otherwise why not.
std::string keep_recording(const recording &r);

// Keeps the game with keep_recording in the keeping thread, after those handed over before;
// the first failure is said on standard error, once.
void keep_later(recording r);

// Waits until every game handed over has been kept.
void finish_keeping();
