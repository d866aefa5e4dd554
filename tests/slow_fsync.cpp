// Preloaded into the game (LD_PRELOAD), makes each flush of a save's new file to the disk last
// until the file ZARVOK_FSYNC_UNTIL names is there, as on a disk busy for as long as the test
// wants: the save holds its lock meanwhile.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// Whether the descriptor is a save's new file, path.saving-XXXXXX.
bool new_file(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0)
        return false;
    target[n] = '\0';
    return std::strstr(target, ".saving-") != nullptr;
}

void slowly(int fd) {
    const char *until = std::getenv("ZARVOK_FSYNC_UNTIL");
    if (until && new_file(fd))
        while (access(until, F_OK) != 0)
            usleep(10000);
}

} // namespace

extern "C" int fsync(int fd) {
    static auto library_fsync = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    slowly(fd);
    return library_fsync(fd);
}

extern "C" int fdatasync(int fd) {
    static auto library_fdatasync = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    slowly(fd);
    return library_fdatasync(fd);
}
