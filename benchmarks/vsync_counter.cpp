// Preloaded into the game (LD_PRELOAD), counts its retrace waits, one per frame, in the file
// named by ZARVOK_VSYNC_COUNT, and stamps when each returns: the wait syncs with the X server,
// so the stamp is when the frame before has reached it. The file is a native 64-bit count, then
// a ring of STAMPS native 64-bit stamps (nanoseconds of CLOCK_MONOTONIC), the count-th frame's
// at index count % STAMPS; another process can read it while the game runs.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "benchmarks/stamps.h"

extern "C" void vsync() {
    static volatile uint64_t *file = open_stamps(std::getenv("ZARVOK_VSYNC_COUNT"));
    static auto library_vsync = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "vsync"));
    if (library_vsync)
        library_vsync();
    stamp(file);
}
