// The calls that the game's file work makes, as the system sees them: the unit tests put these
// in front of the C library's own, to record them and to act at chosen moments.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace file_calls {

// While true, each flush to the disk and each rename is recorded in `calls`, as "fsync PATH"
// and "rename FROM TO", the rename preceded by "held FROM" or "free FROM" (whether a save
// cleaning up could take the file to be renamed for a killed save's), and `bytes_read` counts
// the bytes that reads take.
extern bool recording;
extern std::vector<std::string> calls;
extern size_t bytes_read;

// Runs just before each rename, given its paths and flags (0 for a plain rename): a number
// other than 0 fails the rename with that error instead. The calls a hook makes run no hook.
extern std::function<int(const std::string &from, const std::string &to, unsigned flags)>
    before_rename;
// Runs just before each lock taken on a file, given the file's path.
extern std::function<void(const std::string &path)> before_lock;

// Stops recording, forgets what was recorded and removes the hooks.
void reset();

// The path of an open descriptor.
std::string path_of(int fd);

} // namespace file_calls
