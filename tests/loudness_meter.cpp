// Prints the loudness of a stretch of the game's sound as recorded by ALSA's file plug-in
// (unsigned 16-bit stereo at 44100 Hz, silence at 0x8000), for the end-to-end tests and the
// benchmarks:
//     loudness_meter FILE [FIRST_BYTE LAST_BYTE]
// prints "LUFS dBTP WRAPS": the integrated loudness, the true peak, and how often a channel
// jumps by more than three quarters of the range between two samples neither of which is at
// full scale: a sum that wrapped round instead of stopping there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/loudness.h"

int main(int argc, char **argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: loudness_meter FILE [FIRST_BYTE LAST_BYTE]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        std::perror(argv[1]);
        return 1;
    }
    size_t first = 0, last = bytes.size();
    if (argc == 4) {
        first = std::min<size_t>(std::strtoull(argv[2], nullptr, 10), bytes.size());
        last = std::min<size_t>(std::strtoull(argv[3], nullptr, 10), bytes.size());
    }
    stereo sound;
    int wraps = 0, before[2] = {0x8000, 0x8000};
    auto at_an_end = [](int v) { return v == 0 || v == 0xffff; };
    for (size_t i = first / 4 * 4; i + 4 <= last; i += 4) {
        for (int c = 0; c < 2; c++) {
            int v = bytes[i + 2 * c] | bytes[i + 2 * c + 1] << 8;
            wraps += std::abs(v - before[c]) > 0xc000 && !at_an_end(v) && !at_an_end(before[c]);
            before[c] = v;
            (c ? sound.right : sound.left).push_back((v - 0x8000) / 32768.0);
        }
    }
    reading l = measure(sound, 44100);
    std::printf("%.2f %.2f %d\n", l.integrated, l.true_peak, wraps);
    return 0;
}
