// The player's files, handled with care: the score file, the remembered choice, the recordings.
// Every call here works with the player's rights (see as_player), never opens anything but a
// regular file, and returns why it failed as "path: reason" (the system's own reason), empty
// when it did not.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The player's home directory: $HOME, or the account's home when HOME is unset or not an
// absolute path; empty if there is none.
std::string home_directory();

// Lives while the calling thread works with the player's rights. Run as the superuser with a
// home that another account owns (as sudo -E gives it), the thread's file-system identity is
// that account's, its user, group and groups, so that a link in the home leads only where the
// player could go anyway and what is made there is the player's; otherwise nothing changes.
// Linux keeps this identity per thread: every call below takes it for its own length, from
// whichever thread calls, and a caller that does file work of its own holds one meanwhile.
class as_player {
  public:
    as_player();
    ~as_player();
    as_player(const as_player &) = delete;
    as_player &operator=(const as_player &) = delete;

    std::string problem; // why the player's identity could not be taken: then do nothing
    bool switched = false;
    uid_t uid_before = 0;
    gid_t gid_before = 0;
    std::vector<gid_t> groups_before;
};

// Makes the folders that lead to `path` (all of it but its last part) where they are missing,
// each of mode 0700. Below the home directory, a folder is never reached through a link that
// leads out of the home.
std::string make_folders(const std::string &path);

// Reads at most `longest` bytes of the regular file at `path` into `contents`: nullopt when
// there is no file. A link is followed. Anything but a regular file (a device, a FIFO, a
// socket, a folder) is never opened, and fails with "not a regular file".
std::string read_file(const std::string &path, size_t longest,
                      std::optional<std::string> &contents);

// Replaces the file at `path` whole and durably with `bytes`: a new file beside it, flushed to
// the disk, renamed over it, then the folder flushed. A new file has `mode`; a replaced regular
// file keeps its permission bits (never a set-ID or sticky bit), and its owner and group as far
// as the player may give them. A link at `path` is replaced, its target left alone. What saves
// killed before their rename left beside it (path + ".saving-XXXXXX") goes; the new file of a
// save in progress stays. On failure the old file is as it was.
std::string replace_file(const std::string &path, const std::string &bytes, mode_t mode = 0600);

// As replace_file, but only if the file still reads as `expected` (what read_file gave with
// `longest`; nullopt: there is still no file) at the moment it is replaced: if another program
// replaced it meanwhile, nothing changes and `changed` is set.
std::string replace_unchanged(const std::string &path, const std::string &bytes,
                              const std::optional<std::string> &expected, size_t longest,
                              bool &changed);

// Gives the file at `path` (a link there as it is) the second name `copy`, in place of what
// was there; a copy where the file system has no second names.
std::string keep_copy(const std::string &path, const std::string &copy);

// Takes the exclusive lock that `path` names, waiting `seconds` at most: a lock on the file at
// `path`, made as needed (mode 0600), or, where that cannot be had (a folder or a link there,
// a file the player may not open), on the folder that holds it. The lock's descriptor, which
// closing lets go; -1 and `why` if none could be had, with errno EWOULDBLOCK if another
// program held it all that time.
int take_lock(const std::string &path, int seconds, std::string &why);
