// A recording's file read from any bytes, and played back headlessly if it is read: whatever a
// file holds, the reader refuses it or gives a recording that plays without a fault. The last
// four bytes of each input are made the check sum of the rest, so that the fuzzer reaches past
// it into the file's numbers (the unit tests see that a wrong one is refused).
#include <allegro.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "record/recording.h"
#include "shell/game.h"
#include "shell/replay.h"
#include "sim/planet.h"
#include "tests/headless.h"
#include "view/view.h"

namespace {

// Enough frames for the controls and the numbers of a file to do their work: a playback of a
// screen-filling comet is slow, and the fuzzer tries many files a second.
const long MOST_FRAMES = 40;

BITMAP *background, *buffer;
long frames;

bool enough() {
    return frames++ >= MOST_FRAMES;
}

void expect(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "recording_fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    start_headless(ZARVOK_DAT);
    background = asset_bitmap(data_background);
    buffer = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
    create_planets();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string bytes(reinterpret_cast<const char *>(data), size);
    if (size >= 4) {
        uint32_t sum = check_sum(bytes.substr(0, size - 4));
        for (int i = 0; i < 4; i++)
            bytes[size - 4 + i] = static_cast<char>(sum >> 8 * i);
    }
    recording r;
    std::string why = decode(bytes, ZARVOK_VERSION, r);
    if (!why.empty())
        return 0;
    expect(encode(r) == bytes, "a recording read writes back otherwise");
    expect(r.bodies.size() == universe.size(), "a recording of another number of bodies");
    create_planets();
    game g(background, buffer);
    frames = 0;
    playback p = play_back(g, r, UNSHOWN, enough);
    expect(p.frames <= r.frames, "more frames played back than recorded");
    return 0;
}
