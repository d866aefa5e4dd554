// Preloaded into the game (LD_PRELOAD), counts its retrace waits, one per frame, in the file
// named by ZARVOK_VSYNC_COUNT: eight bytes, a native 64-bit count that another process can read
// while the game runs.
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

volatile uint64_t *open_count() {
    const char *path = std::getenv("ZARVOK_VSYNC_COUNT");
    int fd = path ? open(path, O_RDWR | O_CREAT, 0600) : -1;
    if (fd < 0)
        return nullptr;
    void *p = MAP_FAILED;
    if (ftruncate(fd, sizeof(uint64_t)) == 0)
        p = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<volatile uint64_t *>(p);
}

} // namespace

extern "C" void vsync() {
    static volatile uint64_t *count = open_count();
    static auto library_vsync = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "vsync"));
    if (count)
        *count = *count + 1;
    if (library_vsync)
        library_vsync();
}
