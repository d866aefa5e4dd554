// Any bytes as the score file: reading takes what it can without fault, and the table it gives
// is saved as thirty lines and read back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "score/highscores.h"
#include "tests/fuzz/scratch.h"

namespace {

// A failed check aborts the process, which the fuzzer reports as a crash together with the input
// that caused it.
void expect(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "highscores_fuzz: %s\n", what);
        std::abort();
    }
}

// Read in binary, so the comparison is byte for byte; a file that cannot be opened gives the same
// empty text as an empty one.
std::string contents(const std::string &path) {
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char block[4096];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0)
            text.append(block, n);
        std::fclose(f);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = scratch_folder() + "/.zarvok_score";
    FILE *f = std::fopen(path.c_str(), "wb");
    // The close is part of the check because buffered bytes may fail to reach the file only then.
    expect(f && std::fwrite(data, 1, size, f) == size && std::fclose(f) == 0,
           "cannot write the input file");

    int table[HIGHSCORES];
    std::string damage;
    // What the read put in damage is not checked here, since arbitrary bytes may well be damaged.
    expect(read_highscores(path, table, damage).empty(), "a regular file could not be read");
    expect(write_highscores(path, table).empty(), "the table read could not be saved");

    std::string lines;
    for (int entry : table)
        lines += std::to_string(entry) + "\n";
    expect(contents(path) == lines, "the saved file is not the table, one entry a line");

    int again[HIGHSCORES];
    read_highscores(path, again, damage);
    // The string was already used for the first read, so this also requires the second read to
    // clear it.
    expect(damage.empty(), "the saved table reads back as damaged");
    expect(std::memcmp(table, again, sizeof table) == 0, "the saved table reads back otherwise");
    return 0;
}
