#include "files/files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// A new file is path + SAVING + six random characters until it takes the file's place.
const char SAVING[] = ".saving-";
const size_t RANDOM_PART = 6;

// What open_regular returns for anything but a regular file.
const int NOT_REGULAR = -2;

// A descriptor closed when it goes.
struct descriptor {
    int fd = -1;
    descriptor() = default;
    explicit descriptor(int fd) : fd(fd) {}
    descriptor(const descriptor &) = delete;
    descriptor &operator=(const descriptor &) = delete;
    descriptor &operator=(descriptor &&other) {
        std::swap(fd, other.fd);
        return *this;
    }
    ~descriptor() {
        if (fd >= 0) {
            int saved = errno;
            close(fd);
            errno = saved;
        }
    }
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

std::string failed(const std::string &path, int error) {
    return path + ": " + std::strerror(error);
}

std::string folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string &path) {
    return path.substr(path.rfind('/') + 1);
}

std::string joined(const std::string &folder, const std::string &name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the folder open at `fd` lies in the home, or is the home: its parents, followed up
// to the root, meet the home.
bool beneath(int fd, const struct stat &home) {
    descriptor at(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    for (int depth = 0; at.fd >= 0 && depth < 4096; depth++) {
        struct stat here, up;
        if (fstat(at.fd, &here) != 0)
            return false;
        if (same_file(here, home))
            return true;
        descriptor parent(openat(at.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (parent.fd < 0 || fstat(parent.fd, &up) != 0 || same_file(up, here))
            return false;
        at = std::move(parent);
    }
    return false;
}

// Opens the folder that holds `path`, for the calls that work in it, making the missing ones
// if `make`. Below the home, a folder reached through a link (or "..") must lie in the home.
// -1 with `why` and `error` if it cannot be had.
int open_folder(const std::string &path, bool make, std::string &why, int &error) {
    std::string folder = folder_of(path), home = home_directory();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    bool under =
        !home.empty() && folder[0] == '/' &&
        (home == "/" || folder == home || folder.compare(0, home.size() + 1, home + "/") == 0);
    std::string base = under ? home : folder[0] == '/' ? "/" : ".";
    std::string rest = under ? folder.substr(home.size()) : folder;
    descriptor at(open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat home_id;
    if (at.fd < 0 || (under && fstat(at.fd, &home_id) != 0)) {
        error = errno;
        why = failed(base, error);
        return -1;
    }
    std::string reached = base;
    for (size_t start = 0; start <= rest.size();) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos)
            end = rest.size();
        std::string part = rest.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        reached = joined(reached, part);
        if (make && mkdirat(at.fd, part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = errno;
            why = failed(reached, error);
            return -1;
        }
        descriptor next(openat(at.fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        bool followed = part == "..";
        if (next.fd < 0 && (errno == ENOTDIR || errno == ELOOP)) {
            next = descriptor(openat(at.fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            followed = true;
        }
        if (next.fd < 0) {
            error = errno;
            why = failed(reached, error);
            return -1;
        }
        if (under && followed && !beneath(next.fd, home_id)) {
            error = ELOOP;
            why = reached + ": leads out of the home";
            return -1;
        }
        at = std::move(next);
    }
    return at.release();
}

// Opens `name` in the folder `dir` with `flags` only once it is seen to be a regular file, by
// a look that opens nothing; the file opened is the one looked at. NOT_REGULAR for anything
// else, -1 with errno if it cannot be opened.
int open_regular(int dir, const std::string &name, bool follow, int flags) {
    descriptor look(openat(dir, name.c_str(), O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
    struct stat seen;
    if (look.fd < 0 || fstat(look.fd, &seen) != 0)
        return -1;
    if (!S_ISREG(seen.st_mode))
        return NOT_REGULAR;
    const int opening = flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    char again[32];
    std::snprintf(again, sizeof again, "/proc/self/fd/%d", look.fd);
    int fd = open(again, opening);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    // Without /proc: by its name again, and only if it is still the file looked at.
    fd = openat(dir, name.c_str(), opening | (follow ? 0 : O_NOFOLLOW));
    struct stat opened;
    if (fd >= 0 && (fstat(fd, &opened) != 0 || !same_file(opened, seen))) {
        close(fd);
        errno = EAGAIN;
        return -1;
    }
    return fd;
}

// Reads at most `longest` bytes: 0, or the error.
int read_into(int fd, size_t longest, std::string &text) {
    text.clear();
    char block[65536];
    while (text.size() < longest) {
        ssize_t n = read(fd, block, std::min(sizeof block, longest - text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        text.append(block, static_cast<size_t>(n));
    }
    return 0;
}

// Writes all of the bytes, however many calls it takes: 0, or the error of the call that
// failed (a short write sets none).
int write_all(int fd, const char *bytes, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

std::string random_part() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[RANDOM_PART];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // O_EXCL keeps a name that comes twice from being used twice: any spread will do.
        static unsigned counter = 0;
        unsigned long long mix = std::chrono::steady_clock::now().time_since_epoch().count() ^
                                 (static_cast<unsigned long long>(getpid()) << 20) ^ ++counter;
        for (unsigned char &b : bytes) {
            b = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    std::string part;
    for (unsigned char b : bytes)
        part += letters[b % (sizeof letters - 1)];
    return part;
}

// Makes a new file beside `name`, held locked as a save's in progress for as long as it is
// open. One that a save cleaning up took meanwhile is about to go: another is made.
int make_temporary(int dir, const std::string &name, std::string &temporary) {
    for (int attempt = 0; attempt < 100; attempt++) {
        temporary = name + SAVING + random_part();
        descriptor fd(openat(dir, temporary.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.fd < 0 && errno == EEXIST)
            continue;
        if (fd.fd < 0)
            return -1;
        // A file system without locks has no cleaning up that could take it either.
        if (flock(fd.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            continue;
        struct stat made, named;
        if (fstat(fd.fd, &made) == 0 &&
            fstatat(dir, temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_file(made, named))
            return fd.release();
    }
    errno = EEXIST;
    return -1;
}

// Removes the new files of saves killed before they were done. A save holds its new file
// locked from its making to its end, so a file that can be locked is no live save's.
void remove_stale(int dir, const std::string &name) {
    int listing = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *d = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!d) {
        if (listing >= 0)
            close(listing);
        return;
    }
    std::string prefix = name + SAVING;
    while (const dirent *entry = readdir(d)) {
        std::string found = entry->d_name;
        if (found.size() != prefix.size() + RANDOM_PART || found.compare(0, prefix.size(), prefix))
            continue;
        int fd = open_regular(dirfd(d), found, false, O_RDONLY);
        if (fd < 0)
            continue;
        descriptor held(fd);
        struct stat locked, named;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &locked) == 0 &&
            fstatat(dirfd(d), found.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_file(locked, named))
            unlinkat(dirfd(d), found.c_str(), 0);
    }
    closedir(d);
}

// Gives a new file the owner and group of the one it replaces, or its group alone, as far as
// the player may: what is refused stays the player's own. True if the group at least is given.
bool give_like(int fd, const struct stat &old) {
    return fchown(fd, old.st_uid, old.st_gid) == 0 ||
           fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
}

// What a new file is put in place with: the check that what it replaces is still what it was
// made from, when there is one.
struct condition {
    const std::optional<std::string> *expected = nullptr; // nullptr: replace whatever is there
    size_t longest = 0;
    bool changed = false;
};

// Puts the new file `temporary` (open at `fd`) in the place of `name` if the condition holds:
// 0, or the error. A file that reads otherwise than expected is left in place, and so is one
// put there by another program in the moment between the check and the rename: the rename
// exchanges the two, sees which one it took, and gives back one that it should not have.
int put_in_place(int dir, const std::string &temporary, const std::string &name, condition &c) {
    if (!c.expected)
        return renameat(dir, temporary.c_str(), dir, name.c_str()) == 0 ? 0 : errno;
    if (!*c.expected) {
        if (renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        // Where the file system cannot rename so, a second name is made only where there is none.
        if (errno == EINVAL && linkat(dir, temporary.c_str(), dir, name.c_str(), 0) == 0) {
            unlinkat(dir, temporary.c_str(), 0);
            return 0;
        }
        c.changed = errno == EEXIST;
        return c.changed ? 0 : errno;
    }
    int now = open_regular(dir, name, true, O_RDONLY);
    if (now == NOT_REGULAR || (now < 0 && errno == ENOENT)) {
        c.changed = true;
        return 0;
    }
    if (now < 0)
        return errno;
    // Held locked, so that no save cleaning up takes it for a killed save's while it bears
    // this one's temporary name; a save that holds it is putting it in place right now.
    descriptor current(now);
    std::string text;
    if (flock(now, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        c.changed = true;
        return 0;
    }
    if (int error = read_into(now, c.longest, text))
        return error;
    if (text != **c.expected) {
        c.changed = true;
        return 0;
    }
    if (renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_EXCHANGE) != 0)
        return errno == EINVAL && renameat(dir, temporary.c_str(), dir, name.c_str()) == 0 ? 0
                                                                                           : errno;
    struct stat taken, checked;
    if (fstatat(dir, temporary.c_str(), &taken, 0) == 0 && fstat(now, &checked) == 0 &&
        same_file(taken, checked)) {
        unlinkat(dir, temporary.c_str(), 0); // the old file, under the temporary name now
        return 0;
    }
    renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_EXCHANGE);
    c.changed = true;
    return 0;
}

// Writes a new file beside `name` in the folder `dir` with `fill`, flushes it to the disk and
// puts it in name's place (see put_in_place); the folder is then flushed too. Why not.
std::string put(const std::string &path, int dir, const std::function<int(int)> &fill, mode_t mode,
                condition &c) {
    std::string name = name_of(path);
    remove_stale(dir, name);
    struct stat old;
    bool existed = fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!existed && errno != ENOENT)
        return failed(path, errno);
    bool regular = existed && S_ISREG(old.st_mode);
    std::string temporary;
    descriptor fd(make_temporary(dir, name, temporary));
    if (fd.fd < 0)
        return failed(path, errno);
    // The owner first: a change of owner would drop set-ID bits given before.
    if (regular)
        give_like(fd.fd, old);
    int error = fchmod(fd.fd, regular ? old.st_mode & 0777 : mode) == 0 ? 0 : errno;
    if (!error)
        error = fill(fd.fd);
    // On the disk before it takes the old file's place: a crash must never leave the name on a
    // file whose contents were not written yet.
    if (!error && fsync(fd.fd) != 0)
        error = errno;
    if (!error)
        error = put_in_place(dir, temporary, name, c);
    if (error || c.changed) {
        // This save's own file only: the one given back may be another program's.
        struct stat mine, named;
        if (fstat(fd.fd, &mine) == 0 &&
            fstatat(dir, temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_file(mine, named))
            unlinkat(dir, temporary.c_str(), 0);
        return error ? failed(path, error) : "";
    }
    // The rename itself lasts through a power cut once the folder is on the disk. The file is
    // in place already: a folder that cannot be flushed fails nothing.
    descriptor folder(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd >= 0)
        fsync(folder.fd);
    return "";
}

} // namespace

std::string home_directory() {
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    passwd account, *found = nullptr;
    char text[16384];
    if (getpwuid_r(getuid(), &account, text, sizeof text, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return "";
}

as_player::as_player() {
    struct stat home;
    std::string path = home_directory();
    if (geteuid() != 0 || path.empty() || stat(path.c_str(), &home) != 0 || home.st_uid == 0)
        return;
    uid_t uid = home.st_uid;
    gid_t gid = home.st_gid;
    std::vector<gid_t> groups{gid};
    passwd account, *found = nullptr;
    char text[16384];
    if (getpwuid_r(uid, &account, text, sizeof text, &found) == 0 && found) {
        gid = account.pw_gid;
        int n = 64;
        groups.resize(n);
        if (getgrouplist(account.pw_name, gid, groups.data(), &n) < 0) {
            groups.resize(n);
            getgrouplist(account.pw_name, gid, groups.data(), &n);
        }
        groups.resize(n > 0 ? n : 0);
    }
    // The system calls themselves, which change the calling thread alone: the C library's
    // setgroups changes every thread of the process.
    long before = syscall(SYS_getgroups, 0, nullptr);
    groups_before.resize(before > 0 ? before : 0);
    if (before < 0 || syscall(SYS_getgroups, before, groups_before.data()) != before ||
        syscall(SYS_setgroups, groups.size(), groups.data()) != 0) {
        problem =
            std::string("cannot take the groups of the home's owner: ") + std::strerror(errno);
        return;
    }
    switched = true;
    gid_before = setfsgid(gid);
    uid_before = setfsuid(uid);
    // Each returns the identity before it; asked for an impossible one, the identity now.
    if (static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1))) != gid ||
        static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) != uid)
        problem = "cannot take the identity of the home's owner";
}

as_player::~as_player() {
    if (!switched)
        return;
    int saved = errno;
    setfsuid(uid_before);
    setfsgid(gid_before);
    syscall(SYS_setgroups, groups_before.size(), groups_before.data());
    errno = saved;
}

std::string make_folders(const std::string &path) {
    as_player rights;
    if (!rights.problem.empty())
        return path + ": " + rights.problem;
    std::string why;
    int error;
    descriptor folder(open_folder(path, true, why, error));
    return why;
}

std::string read_file(const std::string &path, size_t longest,
                      std::optional<std::string> &contents) {
    contents.reset();
    as_player rights;
    if (!rights.problem.empty())
        return path + ": " + rights.problem;
    std::string why;
    int error = 0;
    descriptor folder(open_folder(path, false, why, error));
    if (folder.fd < 0)
        return error == ENOENT ? "" : why; // no folder, no file
    int fd = open_regular(folder.fd, name_of(path), true, O_RDONLY);
    if (fd == NOT_REGULAR)
        return path + ": not a regular file";
    if (fd < 0)
        return errno == ENOENT ? "" : failed(path, errno);
    descriptor file(fd);
    std::string text;
    if (int e = read_into(fd, longest, text))
        return failed(path, e);
    contents = std::move(text);
    return "";
}

namespace {

std::string replace(const std::string &path, const std::string &bytes, mode_t mode, condition &c) {
    as_player rights;
    if (!rights.problem.empty())
        return path + ": " + rights.problem;
    std::string why;
    int error;
    descriptor folder(open_folder(path, false, why, error));
    if (folder.fd < 0)
        return why;
    return put(
        path, folder.fd, [&](int fd) { return write_all(fd, bytes.data(), bytes.size()); }, mode,
        c);
}

} // namespace

std::string replace_file(const std::string &path, const std::string &bytes, mode_t mode) {
    condition always;
    return replace(path, bytes, mode, always);
}

std::string replace_unchanged(const std::string &path, const std::string &bytes,
                              const std::optional<std::string> &expected, size_t longest,
                              bool &changed) {
    condition c{&expected, longest};
    std::string why = replace(path, bytes, 0600, c);
    changed = c.changed;
    return why;
}

std::string keep_copy(const std::string &path, const std::string &copy) {
    as_player rights;
    if (!rights.problem.empty())
        return path + ": " + rights.problem;
    std::string why;
    int error;
    descriptor from(open_folder(path, false, why, error));
    if (from.fd < 0)
        return why;
    descriptor to(open_folder(copy, false, why, error));
    if (to.fd < 0)
        return why;
    std::string name = name_of(path), copy_name = name_of(copy);
    remove_stale(to.fd, copy_name);
    // Held locked, so that no save cleaning up takes the second name for a killed save's
    // before it is renamed.
    int source = open_regular(from.fd, name, false, O_RDONLY);
    descriptor held(source >= 0 ? source : -1);
    if (held.fd >= 0)
        flock(held.fd, LOCK_EX | LOCK_NB);
    int linking = EEXIST;
    for (int attempt = 0; attempt < 100 && linking == EEXIST; attempt++) {
        std::string temporary = copy_name + SAVING + random_part();
        if (linkat(from.fd, name.c_str(), to.fd, temporary.c_str(), 0) != 0) {
            linking = errno;
            continue;
        }
        if (renameat(to.fd, temporary.c_str(), to.fd, copy_name.c_str()) == 0)
            return "";
        int e = errno;
        unlinkat(to.fd, temporary.c_str(), 0);
        return failed(copy, e);
    }
    if (linking == ENOENT)
        return failed(path, linking);
    // No second names here (or none the player may give): a copy, of what a link leads to.
    int fd = open_regular(from.fd, name, true, O_RDONLY);
    if (fd == NOT_REGULAR)
        return path + ": not a regular file";
    if (fd < 0)
        return failed(path, errno);
    descriptor original(fd);
    auto copy_all = [&](int out) {
        char block[65536];
        for (;;) {
            ssize_t n = read(fd, block, sizeof block);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? errno : 0;
            if (int e = write_all(out, block, static_cast<size_t>(n)))
                return e;
        }
    };
    condition always;
    return put(copy, to.fd, copy_all, 0600, always);
}

int take_lock(const std::string &path, int seconds, std::string &why) {
    as_player rights;
    if (!rights.problem.empty()) {
        why = path + ": " + rights.problem;
        return -1;
    }
    int error;
    descriptor folder(open_folder(path, false, why, error));
    if (folder.fd < 0)
        return -1;
    std::string name = name_of(path), held = path;
    descriptor lock;
    // Another game may make the file at the same moment: then it is there to be opened.
    for (int attempt = 0; attempt < 10 && lock.fd < 0; attempt++) {
        lock = descriptor(open_regular(folder.fd, name, false, O_RDWR));
        // Locking needs no right to write, but a lock over the network does.
        if (lock.fd == -1 && errno == EACCES)
            lock = descriptor(open_regular(folder.fd, name, false, O_RDONLY));
        if (lock.fd != -1 || errno != ENOENT)
            break;
        lock = descriptor(openat(folder.fd, name.c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (lock.fd < 0 && errno != EEXIST)
            break;
    }
    if (lock.fd < 0) {
        held = folder_of(path);
        lock = descriptor(openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (lock.fd < 0) {
        why = failed(held, errno);
        return -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            why = failed(held, errno);
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            why = held + ": held by another program";
            if (seconds > 0)
                why += " for " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
            errno = EWOULDBLOCK;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lock.release();
}
