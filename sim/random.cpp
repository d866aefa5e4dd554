#include "sim/random.h"

uint32_t (*start_seed)() = nullptr;

// Until the start-up seeds it, as the C library's generator is before srand.
random_source game_random = [] {
    random_source first;
    first.seed_with(1);
    return first;
}();

namespace {

// How far back the sequence's two taps reach, and how many of its first words are thrown away
// so that the seed's linear start no longer shows.
const int DEGREE = 31, SEPARATION = 3, DISCARDED = 310;

} // namespace

void random_source::seed_with(uint32_t s) {
    seed = s;
    drawn = 0;
    int32_t word[DEGREE];
    // The C library takes a seed of 0 for 1.
    word[0] = s == 0 ? 1 : static_cast<int32_t>(s);
    for (int i = 1; i < DEGREE; i++) {
        // 16807 * word mod (2^31 - 1), without overflow (Schrage's method).
        int32_t hi = word[i - 1] / 127773, lo = word[i - 1] % 127773;
        int32_t w = 16807 * lo - 2836 * hi;
        word[i] = w < 0 ? w + 2147483647 : w;
    }
    for (int i = 0; i < DEGREE; i++)
        ring[i] = static_cast<uint32_t>(word[i]);
    for (int i = DEGREE; i < 34; i++)
        ring[i] = ring[i - DEGREE];
    next = 0;
    for (int i = 0; i < DISCARDED; i++)
        draw();
    drawn = 0;
}

int random_source::draw() {
    // Word k of the sequence is word k - 31 plus word k - 3. The ring holds words k - 34 to
    // k - 1, word j at j mod 34, and word k takes the place of word k - 34, no longer needed.
    uint32_t w = ring[(next + 34 - DEGREE) % 34] + ring[(next + 34 - SEPARATION) % 34];
    ring[next] = w;
    next = (next + 1) % 34;
    drawn++;
    return static_cast<int>(w >> 1);
}
