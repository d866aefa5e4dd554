// A private folder for the score files of a fuzzing run.
#pragma once

#include <string>

// The folder, made on first use and removed at exit: in memory (/dev/shm) where there is one,
// since every save flushes the file to the disk; otherwise in TMPDIR or /tmp.
const std::string &scratch_folder();
