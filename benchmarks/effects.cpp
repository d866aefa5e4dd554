// Prints every effect as a player hears it alone, played through the library's own mixer as
// on a sound card (headless, on the tests' memory driver): its length, its highest sample, its
// loudness (EBU R128, the mean of eight plays and their spread, which the game's small random
// changes make) and what a 200 Hz high-pass, as small speakers are, takes from it.
#include <cstdio>

#include "sim/planet.h"
#include "tests/headless.h"
#include "tests/mixer.h"

int main() {
    start_headless(ZARVOK_DAT);
    create_planets();
    memory_mixer mixer;
    if (!mixer.ready()) {
        std::fprintf(stderr, "effects: the game's sound did not start on the memory driver\n");
        return 1;
    }
    std::printf("%-10s %8s %10s %10s %17s %16s\n", "effect", "length", "peak", "loudness",
                "eight plays", "200 Hz high-pass");
    for (const effect_play &e : every_effect) {
        hearing h = listen_to(mixer, e.play, 8);
        std::printf("%-10s %6.2f s %6.1f dBFS %5.1f LUFS %6.1f to %5.1f %11.1f LU\n", e.name,
                    h.seconds, h.peak, h.loudness, h.quietest, h.loudest, -h.small_speakers);
    }
    return 0;
}
END_OF_MAIN()
