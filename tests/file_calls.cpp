#include "tests/file_calls.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace file_calls {

bool recording = false;
std::vector<std::string> calls;
size_t bytes_read = 0;
std::function<int(const std::string &, const std::string &, unsigned)> before_rename;
std::function<void(const std::string &)> before_lock;

void reset() {
    recording = false;
    calls.clear();
    bytes_read = 0;
    before_rename = nullptr;
    before_lock = nullptr;
}

std::string path_of(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    return n < 0 ? "?" : std::string(target, n);
}

} // namespace file_calls

namespace {

using namespace file_calls;

template <typename F> F real(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::string at(int dir, const char *name) {
    return name[0] == '/' || dir == AT_FDCWD ? name : path_of(dir) + "/" + name;
}

bool in_hook = false;

// Records a rename and runs the hook: 0, or the error the rename is to fail with.
int renaming(const std::string &from, const std::string &to, unsigned flags) {
    if (recording) {
        int fd = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        bool held = fd >= 0 && real<int (*)(int, int)>("flock")(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0)
            close(fd);
        calls.push_back(std::string(held ? "held " : "free ") + from);
        calls.push_back("rename " + from + " " + to);
    }
    // The hooks may rename and lock too, and remove themselves, from a copy that lives on.
    if (!before_rename || in_hook)
        return 0;
    in_hook = true;
    auto hook = before_rename;
    int error = hook(from, to, flags);
    in_hook = false;
    return error;
}

} // namespace

extern "C" int fsync(int fd) {
    if (recording)
        calls.push_back("fsync " + path_of(fd));
    return real<int (*)(int)>("fsync")(fd);
}

extern "C" int fdatasync(int fd) {
    if (recording)
        calls.push_back("fsync " + path_of(fd));
    return real<int (*)(int)>("fdatasync")(fd);
}

extern "C" int rename(const char *from, const char *to) {
    if (int error = renaming(from, to, 0)) {
        errno = error;
        return -1;
    }
    return real<int (*)(const char *, const char *)>("rename")(from, to);
}

extern "C" int renameat(int from_dir, const char *from, int to_dir, const char *to) {
    if (int error = renaming(at(from_dir, from), at(to_dir, to), 0)) {
        errno = error;
        return -1;
    }
    return real<int (*)(int, const char *, int, const char *)>("renameat")(from_dir, from, to_dir,
                                                                           to);
}

extern "C" int renameat2(int from_dir, const char *from, int to_dir, const char *to,
                         unsigned flags) {
    if (int error = renaming(at(from_dir, from), at(to_dir, to), flags)) {
        errno = error;
        return -1;
    }
    return real<int (*)(int, const char *, int, const char *, unsigned)>("renameat2")(
        from_dir, from, to_dir, to, flags);
}

extern "C" int flock(int fd, int operation) {
    if (before_lock && !in_hook && (operation & (LOCK_EX | LOCK_SH))) {
        in_hook = true;
        auto hook = before_lock;
        hook(path_of(fd));
        in_hook = false;
    }
    return real<int (*)(int, int)>("flock")(fd, operation);
}

extern "C" ssize_t read(int fd, void *data, size_t size) {
    ssize_t n = real<ssize_t (*)(int, void *, size_t)>("read")(fd, data, size);
    if (recording && n > 0)
        bytes_read += n;
    return n;
}
