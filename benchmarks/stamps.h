// The file of frame stamps that benchmarks/fps reads: a native 64-bit count of frames, then a
// ring of STAMPS native 64-bit times (nanoseconds of CLOCK_MONOTONIC), frame n's at n % STAMPS.
#pragma once

#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

const uint64_t STAMPS = 1 << 16;

// The file mapped, made as needed; null if there is none.
inline volatile uint64_t *open_stamps(const char *path) {
    int fd = path ? open(path, O_RDWR | O_CREAT, 0600) : -1;
    if (fd < 0)
        return nullptr;
    const size_t bytes = (1 + STAMPS) * sizeof(uint64_t);
    void *p = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<volatile uint64_t *>(p);
}

// Stamps one more frame: its time first, then the count that says it is there.
inline void stamp(volatile uint64_t *file) {
    if (!file)
        return;
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    uint64_t n = file[0];
    file[1 + n % STAMPS] =
        static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
    file[0] = n + 1;
}
