// Preloaded into the game (LD_PRELOAD) by benchmarks/latency: notes the moment of every effect
// the game starts, one line of nanoseconds on the monotonic clock each, in the file named by
// ZARVOK_SOUND_CLOCK, and plays it on the right channel only; plays a quiet endless tone on
// the left channel, which only a drop-out can silence; and, when ZARVOK_ALSA_PERIODS is
// FRAMESxCOUNT, has the library's ALSA driver use COUNT periods of FRAMES frames instead of
// the game's own sizes.
#include <allegro.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

int clock_file() {
    const char *path = std::getenv("ZARVOK_SOUND_CLOCK");
    return path ? open(path, O_WRONLY | O_CREAT | O_APPEND, 0600) : -1;
}

} // namespace

extern "C" int play_sample(const SAMPLE *spl, int vol, int, int freq, int loop) {
    const int right = 255;
    static int fd = clock_file();
    static auto library_play = reinterpret_cast<int (*)(const SAMPLE *, int, int, int, int)>(
        dlsym(RTLD_NEXT, "play_sample"));
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (fd >= 0) {
        char line[32];
        int n = std::snprintf(line, sizeof line, "%lld\n", now.tv_sec * 1000000000LL + now.tv_nsec);
        if (write(fd, line, n) != n)
            std::perror("sound_clock");
    }
    return library_play ? library_play(spl, vol, right, freq, loop) : -1;
}

extern "C" int install_sound(int digi, int midi, const char *cfg_path) {
    static auto library_install =
        reinterpret_cast<int (*)(int, int, const char *)>(dlsym(RTLD_NEXT, "install_sound"));
    static auto override_data =
        reinterpret_cast<void (*)(const char *, int)>(dlsym(RTLD_NEXT, "override_config_data"));
    const char *periods = std::getenv("ZARVOK_ALSA_PERIODS");
    unsigned frames = 0, count = 0;
    if (periods && std::sscanf(periods, "%ux%u", &frames, &count) == 2 && override_data) {
        std::string config = "[sound]\nalsa_fragsize = " + std::to_string(frames) +
                             "\nalsa_numfrags = " + std::to_string(count) + "\n";
        override_data(config.c_str(), static_cast<int>(config.size()));
    }
    int result = library_install ? library_install(digi, midi, cfg_path) : -1;
    static auto library_play = reinterpret_cast<int (*)(const SAMPLE *, int, int, int, int)>(
        dlsym(RTLD_NEXT, "play_sample"));
    // Ten periods of 1 kHz, -40 dB, looped.
    SAMPLE *tone = result == 0 ? create_sample(16, FALSE, 44100, 441) : nullptr;
    if (tone && library_play) {
        for (int i = 0; i < 441; i++)
            static_cast<uint16_t *>(tone->data)[i] =
                static_cast<uint16_t>(0x8000 + std::lround(327 * std::sin(2 * M_PI * i / 44.1)));
        tone->priority = 255;
        library_play(tone, 255, 0, 1000, TRUE);
    }
    return result;
}
