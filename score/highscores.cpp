#include "score/highscores.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "files/files.h"

std::string score_filename;

void set_score_filename() {
    std::string home = home_directory();
    score_filename = home.empty() ? "" : home + "/.zarvok_score";
}

int enter_score(int table[HIGHSCORES], int score) {
    if (score <= table[HIGHSCORES - 1])
        return -1;
    int i = HIGHSCORES - 2;
    for (; i >= 0 && table[i] < score; i--)
        table[i + 1] = table[i];
    table[i + 1] = score;
    return i + 1;
}

namespace {

// A save's new file is path + SAVING + six random characters until it is renamed.
const char *const SAVING = ".saving-";

// The first of a run of calls to fail: each later call is checked as if it had not been made,
// so that the file is cleaned up once and the first cause is told.
struct first_error {
    int number = 0;
    // Takes whether a call did what it should; says whether all have so far.
    bool operator()(bool done) {
        if (!done && !number)
            number = errno ? errno : EIO;
        return ok();
    }
    bool ok() const { return !number; }
};

// White space as "%d" skips it, whatever the locale.
bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// An item as "%d" reads it, when all of it is an integer that fits an int.
bool score_of(const char *begin, const char *end, int &value) {
    bool negative = *begin == '-';
    if (*begin == '-' || *begin == '+')
        begin++;
    if (begin == end)
        return false;
    long long v = 0;
    for (; begin < end; begin++) {
        if (*begin < '0' || *begin > '9')
            return false;
        v = v * 10 + (*begin - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    v = negative ? -v : v;
    if (v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

std::string damage_of(const std::string &path, int skipped, bool beyond) {
    if (!skipped && !beyond)
        return "";
    std::string what;
    if (skipped)
        what = std::to_string(skipped) +
               (skipped == 1 ? " item that is not a score" : " items that are not scores");
    if (skipped && beyond)
        what += " and ";
    if (beyond)
        what += "what does not fit in a table";
    return path + ": skipped " + what + "; the file as it was is kept as " + path + ".bad";
}

std::string failed(const std::string &path, int error) {
    return path + ": " + std::strerror(error);
}

const std::string NO_HOME = "there is no home directory to keep it in";

std::string not_regular(const std::string &path) {
    return path + ": not a regular file";
}

std::string directory_of(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string &path) {
    return path.substr(path.rfind('/') + 1);
}

// Makes a rename in the directory last through a power cut.
void sync_directory(const std::string &path) {
    int dir = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// Gives a file that the superuser made beside `path` to the player: the owner of `like` (a
// file's status), or else of the directory. Anyone else makes files of their own.
bool give_to_player(int fd, const std::string &path, const struct stat *like) {
    if (geteuid() != 0)
        return true;
    struct stat dir;
    if (!like) {
        if (stat(directory_of(path).c_str(), &dir) != 0)
            return false;
        like = &dir;
    }
    return fchown(fd, like->st_uid, like->st_gid) == 0;
}

// Takes the lock that every save takes: path + ".lock", a file of the player's own that no
// other account can open, let alone hold. It waits LOCK_SECONDS at most. The file's descriptor,
// to be closed when the save is done; -1 and why, when it could not be had.
int take_lock(const std::string &path, std::string &why) {
    std::string name = path + ".lock";
    int fd =
        open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = failed(name, errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && !give_to_player(fd, path, nullptr)))
        why = failed(name, errno);
    else if (!S_ISREG(st.st_mode))
        why = not_regular(name);
    if (!why.empty()) {
        close(fd);
        return -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(LOCK_SECONDS);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() > deadline) {
            close(fd);
            if (error == EWOULDBLOCK)
                why = name + ": held by another program for " + std::to_string(LOCK_SECONDS) +
                      " seconds";
            else
                why = failed(name, error);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fd;
}

bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the new files of saves killed before they renamed them. A save holds its new file
// locked from its making to its rename, so a file that can be locked is no save's in progress.
void remove_stale_files(const std::string &path) {
    std::string prefix = name_of(path) + SAVING;
    DIR *dir = opendir(directory_of(path).c_str());
    if (!dir)
        return;
    while (const dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        int fd = openat(dirfd(dir), entry->d_name,
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held, named;
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_file(held, named))
            unlinkat(dirfd(dir), entry->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

// Makes this save's new file beside `path`, locked as a save's in progress. A file that a save
// cleaning up holds at that moment is about to go: another is made.
int make_new_file(const std::string &path, std::string &name) {
    for (;;) {
        name = path + SAVING + "XXXXXX";
        int fd = mkstemp(&name[0]);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            return fd;
        close(fd);
    }
}

// Copies the file as it is to `copy`, which does not exist.
std::string copy_file(const std::string &path, const std::string &copy) {
    int from = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (from < 0)
        return failed(path, errno);
    int to = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (to < 0) {
        int error = errno;
        close(from);
        return failed(copy, error);
    }
    first_error check;
    struct stat st;
    check(fstat(from, &st) == 0 && give_to_player(to, path, &st));
    char block[65536];
    ssize_t n = 0;
    while (check.ok() && (n = read(from, block, sizeof block)) > 0)
        check(write(to, block, n) == n);
    check(n == 0);
    check(fsync(to) == 0);
    close(from);
    check(close(to) == 0);
    if (!check.ok()) {
        unlink(copy.c_str());
        return failed(copy, check.number);
    }
    return "";
}

// Keeps the file as it is, which a save is about to replace, as path + ".bad": the same file
// under a second name, or a copy where the file system has no such names. An older copy goes.
std::string keep_damaged(const std::string &path) {
    std::string bad = path + ".bad";
    if (unlink(bad.c_str()) != 0 && errno != ENOENT)
        return failed(bad, errno);
    return link(path.c_str(), bad.c_str()) == 0 ? "" : copy_file(path, bad);
}

} // namespace

std::string read_highscores(const std::string &path, int table[HIGHSCORES], std::string &damage) {
    std::fill(table, table + HIGHSCORES, 0);
    damage.clear();
    // A FIFO would block the opening until some writer came along.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? "" : failed(path, errno); // no file: no table yet
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int error = errno;
        close(fd);
        return failed(path, error);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return not_regular(path);
    }
    // One byte more than is read tells whether the file goes on.
    std::string text(LONGEST_FILE + 1, '\0');
    size_t length = 0;
    ssize_t n = 0;
    while (length < text.size() && (n = read(fd, &text[length], text.size() - length)) > 0)
        length += n;
    int error = n < 0 ? errno : 0;
    close(fd);
    if (error)
        return failed(path, error);
    bool beyond = length > LONGEST_FILE;
    if (beyond) {
        // An item cut at the end of what is read is beyond it.
        bool cut = !is_space(text[LONGEST_FILE]);
        length = LONGEST_FILE;
        while (cut && length > 0 && !is_space(text[length - 1]))
            length--;
    }
    int entries = 0, skipped = 0;
    for (size_t i = 0; i < length;) {
        if (is_space(text[i])) {
            i++;
            continue;
        }
        size_t end = i;
        while (end < length && !is_space(text[end]))
            end++;
        if (entries == HIGHSCORES) {
            beyond = true;
            break;
        }
        if (score_of(&text[i], &text[end], table[entries]))
            entries++;
        else
            skipped++;
        i = end;
    }
    damage = damage_of(path, skipped, beyond);
    return "";
}

std::string write_highscores(const std::string &path, const int table[HIGHSCORES]) {
    if (path.empty())
        return NO_HOME;
    mode_t mode = 0600;
    struct stat old;
    bool replaced = lstat(path.c_str(), &old) == 0;
    if (replaced) {
        if (S_ISREG(old.st_mode))
            mode = old.st_mode & 0777;
        else if (!S_ISLNK(old.st_mode))
            return not_regular(path);
    } else if (errno != ENOENT) {
        return failed(path, errno);
    }
    std::string temporary;
    int fd = make_new_file(path, temporary);
    if (fd < 0)
        return failed(path, errno);
    first_error check;
    // Its owner first: a change of owner would drop set-ID bits given before.
    check(give_to_player(fd, path, replaced ? &old : nullptr));
    check(fchmod(fd, mode) == 0);
    // The lock on the new file, which says that it is a save's in progress, lasts to the rename.
    int held = dup(fd);
    check(held >= 0);
    FILE *f = fdopen(fd, "w");
    if (!f) {
        check(false);
        close(fd);
    } else {
        for (int i = 0; i < HIGHSCORES && check(std::fprintf(f, "%d\n", table[i]) > 0); i++) {
        }
        check(std::fflush(f) == 0);
        // On the disk before it takes the old file's place: a crash must never leave the name
        // on a file whose contents were not written yet.
        if (check.ok())
            check(fsync(fileno(f)) == 0);
        check(std::fclose(f) == 0);
    }
    if (check.ok())
        check(std::rename(temporary.c_str(), path.c_str()) == 0);
    if (!check.ok())
        unlink(temporary.c_str());
    if (held >= 0)
        close(held);
    if (!check.ok())
        return failed(path, check.number);
    sync_directory(path);
    return "";
}

std::string save_highscores(const std::string &path, int table[HIGHSCORES],
                            std::vector<int> &unsaved, std::vector<std::string> &notices) {
    if (path.empty())
        return NO_HOME;
    std::string unlocked;
    int lock = take_lock(path, unlocked);
    remove_stale_files(path);
    int now[HIGHSCORES];
    std::string damage;
    std::string problem = read_highscores(path, now, damage);
    if (problem.empty() && !damage.empty())
        problem = keep_damaged(path);
    if (problem.empty()) {
        for (int score : unsaved)
            enter_score(now, score);
        problem = write_highscores(path, now);
    }
    if (lock >= 0)
        close(lock); // and with it the lock
    if (!problem.empty())
        return problem;
    if (!damage.empty())
        notices.push_back(damage);
    if (!unlocked.empty())
        notices.push_back("the high scores were saved without their lock: " + unlocked);
    std::copy(now, now + HIGHSCORES, table);
    unsaved.clear();
    return "";
}
