#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support.h"
#include "view/assets.h"

namespace {

std::string property(const DATAFILE &d, int type) {
    return get_datafile_property(&d, type);
}

const char *const NAMES[] = {"data_background", "data_comet",   "data_earth",   "data_jupiter",
                             "data_mars",       "data_mercury", "data_neptune", "data_pluto",
                             "data_saturn",     "data_sun",     "data_uranus",  "data_venus"};

TEST(datafile, holds_the_twelve_bitmaps_in_name_order_then_the_grabber_settings) {
    for (int i = 0; i < grabber_info; i++) {
        SCOPED_TRACE(NAMES[i]);
        EXPECT_EQ(property(datafile[i], DAT_NAME), NAMES[i]);
        EXPECT_EQ(datafile[i].type, DAT_BITMAP);
        auto *bmp = static_cast<BITMAP *>(datafile[i].dat);
        EXPECT_EQ(bitmap_color_depth(bmp), 16);
        EXPECT_EQ(bmp->w, i == data_background ? 1024 : 100);
        EXPECT_EQ(bmp->h, i == data_background ? 768 : 100);
        EXPECT_FALSE(property(datafile[i], DAT_ID('D', 'A', 'T', 'E')).empty());
        EXPECT_NE(property(datafile[i], DAT_ID('O', 'R', 'I', 'G')).find(".tga"),
                  std::string::npos);
    }
    EXPECT_EQ(property(datafile[grabber_info], DAT_NAME), "GrabberInfo");
    EXPECT_EQ(datafile[asset_count].type, DAT_END);
}

TEST(datafile, is_stored_uncompressed) {
    FILE *f = std::fopen(ZARVOK_DAT, "rb");
    ASSERT_NE(f, nullptr);
    char magic[4] = {};
    EXPECT_EQ(std::fread(magic, 1, 4, f), 4u);
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    EXPECT_EQ(std::string(magic, 4), "slh.");
    EXPECT_GT(size, 1024 * 768 * 2 + 11 * 100 * 100 * 2);
}

TEST(datafile, sprites_are_surrounded_by_the_mask_colour) {
    for (int i = data_comet; i < grabber_info; i++) {
        SCOPED_TRACE(NAMES[i]);
        BITMAP *bmp = asset_bitmap(static_cast<asset>(i));
        int mask = bitmap_mask_color(bmp);
        for (int c : {getpixel(bmp, 0, 0), getpixel(bmp, 99, 0), getpixel(bmp, 0, 99),
                      getpixel(bmp, 99, 99)})
            EXPECT_EQ(c, mask);
        EXPECT_NE(getpixel(bmp, 50, 50), mask);
    }
}

TEST(datafile, comet_head_is_at_the_lower_right) {
    BITMAP *comet = asset_bitmap(data_comet);
    int best = -1, bx = 0, by = 0;
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++) {
            int c = getpixel(comet, x, y);
            if (c == bitmap_mask_color(comet))
                continue;
            int bright = getr16(c) + getg16(c) + getb16(c);
            if (bright > best)
                best = bright, bx = x, by = y;
        }
    EXPECT_GT(bx, 50);
    EXPECT_GT(by, 50);
    // The tail reaches into the upper-left quarter.
    EXPECT_NE(getpixel(comet, 30, 30), bitmap_mask_color(comet));
}

TEST(datafile, background_is_black_with_white_stars) {
    BITMAP *bg = asset_bitmap(data_background);
    int black = 0, white = 0;
    for (int y = 0; y < bg->h; y++)
        for (int x = 0; x < bg->w; x++) {
            rgb c = colour_at(bg, x, y);
            black += c == in16(0, 0, 0);
            white += c == in16(255, 255, 255);
        }
    EXPECT_GT(black, bg->w * bg->h * 95 / 100);
    EXPECT_GT(white, 100);
}

std::vector<unsigned char> game_program() {
    std::ifstream f(ZARVOK_EXE, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

size_t find(const std::vector<unsigned char> &bytes, const std::string &what, size_t from = 0) {
    return std::search(bytes.begin() + from, bytes.end(), what.begin(), what.end()) - bytes.begin();
}

void put32(std::vector<unsigned char> &bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        bytes[at + i] = v >> (24 - 8 * i);
}

void put_id(std::vector<unsigned char> &bytes, size_t at, const char (&id)[5]) {
    std::copy_n(id, 4, bytes.begin() + at);
}

uint32_t get32(const std::vector<unsigned char> &bytes, size_t at) {
    return bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
}

// The attached data: two lengths, "ALL.", the count of objects, the objects; its own length
// stands in the last four bytes of the program.
size_t attached_start(const std::vector<unsigned char> &program) {
    return program.size() - get32(program, program.size() - 4);
}

TEST(check_attached, accepts_the_game_as_built_and_names_what_is_wrong_otherwise) {
    const std::vector<unsigned char> game = game_program();
    ASSERT_EQ(check_attached(game), "");
    const size_t attached = attached_start(game);
    const size_t all = attached + 8;
    ASSERT_EQ(find(game, "ALL.", attached), all);
    const size_t sun = find(game, "BMP ", find(game, "data_sun", all));
    const size_t background = find(game, "BMP ", all);
    // An image's two stored sizes, the packed and the unpacked one, made equal but wrong: the
    // library then reads the next object from the wrong place and crashes.
    auto both_sizes = [](size_t image, uint32_t size) {
        return [image, size](std::vector<unsigned char> &b) {
            put32(b, image + 4, size);
            put32(b, image + 8, size);
        };
    };
    // The type of the last object, the grabber's settings, stands 52 bytes before the end.
    const size_t settings = game.size() - 52;
    ASSERT_EQ(find(game, "info", settings), settings);

    struct damage {
        const char *what;
        std::function<void(std::vector<unsigned char> &)> apply;
        const char *message;
    };
    const damage table[] = {
        {"nothing attached", [&](auto &b) { b.resize(all - 8); }, "no datafile is attached"},
        {"empty file", [](auto &b) { b.clear(); }, "no datafile is attached"},
        {"cut short", [](auto &b) { b.erase(b.end() - 5000, b.end() - 8); }, "damaged"},
        {"length beyond the file", [](auto &b) { put32(b, b.size() - 4, 0x7fffffff); }, "damaged"},
        {"twelve objects", [&](auto &b) { put32(b, all + 4, 12); }, "holds 12 objects, not 13"},
        {"a huge property", [&](auto &b) { put32(b, all + 16, 0xfffffff0); }, "damaged"},
        {"the Sun too wide", [&](auto &b) { b[sun + 15] = 101; }, "object 9"},
        {"the Sun at 15 bits", [&](auto &b) { b[sun + 13] = 15; }, "object 9"},
        {"the Sun's size", [&](auto &b) { put32(b, sun + 4, 0xa5a5a5a5); }, "damaged"},
        {"the Sun's two sizes two bytes short", both_sizes(sun, 6 + 100 * 100 * 2 - 2), "object 9"},
        {"the Sun's two sizes two bytes long", both_sizes(sun, 6 + 100 * 100 * 2 + 2), "object 9"},
        {"the starfield's two sizes half", both_sizes(background, 6 + 1024 * 768), "object 0"},
        {"garbage over the end",
         [](auto &b) { std::fill(b.end() - 64 * 1024, b.end() - 32 * 1024, 0xa5); }, ""},
        {"the Sun a sprite of another kind", [&](auto &b) { put_id(b, sun, "RLE "); }, "object 9"},
        // Read as any of these, the grabber's settings make the library free memory twice.
        {"the settings a bitmap", [&](auto &b) { put_id(b, settings, "BMP "); }, "object 12"},
        {"the settings a sprite", [&](auto &b) { put_id(b, settings, "RLE "); }, "object 12"},
        {"the settings a compiled sprite", [&](auto &b) { put_id(b, settings, "CMP "); },
         "object 12"},
        {"the settings a mode-X sprite", [&](auto &b) { put_id(b, settings, "XCMP"); },
         "object 12"},
        {"the settings a datafile", [&](auto &b) { put_id(b, settings, "FILE"); }, "object 12"},
        {"the settings a font", [&](auto &b) { put_id(b, settings, "FONT"); }, "object 12"},
        {"the settings a sound", [&](auto &b) { put_id(b, settings, "SAMP"); }, "object 12"},
        {"the settings raw data", [&](auto &b) { put_id(b, settings, "DATA"); }, "object 12"},
    };
    for (const damage &d : table) {
        SCOPED_TRACE(d.what);
        std::vector<unsigned char> bytes = game;
        d.apply(bytes);
        std::string problem = check_attached(bytes);
        EXPECT_NE(problem, "");
        EXPECT_NE(problem.find(d.message), std::string::npos) << problem;
    }
}

// True if the library gave the objects the game reads: twelve 16-bit bitmaps of their sizes,
// then the grabber's settings.
bool as_the_game_uses(const DATAFILE *d) {
    for (int i = 0; i < grabber_info; i++) {
        auto *bmp = static_cast<BITMAP *>(d[i].dat);
        int w = i == data_background ? 1024 : 100, h = i == data_background ? 768 : 100;
        if (d[i].type != DAT_BITMAP || bitmap_color_depth(bmp) != 16 || bmp->w != w || bmp->h != h)
            return false;
    }
    return d[grabber_info].type == DAT_ID('i', 'n', 'f', 'o') && d[asset_count].type == DAT_END;
}

// A change of one byte of the program: its bits in `flip` turned over.
struct change {
    size_t place;
    int flip;
};

// Loads the data attached to the program, with each change made in turn, as the game does once
// the check has passed. The library reads it behind the name "#" as a datafile stored as it is
// (its two lengths are equal), which needs a display; the same bytes in a file of their own
// load without one. The library runs in a child process, so that a crash fails this test and
// not the others, and the child names each change before it loads it. Empty if every load gave
// what the game reads; otherwise what went wrong, with which change.
std::string load_each(std::vector<unsigned char> program, const std::vector<change> &changes) {
    // A file of this run's own: another run of the tests may be loading its changes beside it.
    std::string path = ::testing::TempDir() + "zarvok-check-then-load-XXXXXX";
    int made = mkstemp(&path[0]);
    if (made < 0)
        return "no file for the data";
    close(made);
    const size_t from = attached_start(program) + 8, to = program.size() - 8;
    int report[2];
    if (pipe(report) != 0) {
        std::remove(path.c_str());
        return "no pipe";
    }
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        for (size_t i = 0; i < changes.size(); i++) {
            if (write(report[1], &i, sizeof i) != sizeof i)
                _exit(2);
            program[changes[i].place] ^= changes[i].flip;
            {
                std::ofstream f(path, std::ios::binary);
                f.write("slh.", 4);
                f.write(reinterpret_cast<const char *>(program.data() + from), to - from);
            }
            program[changes[i].place] ^= changes[i].flip;
            DATAFILE *d = load_datafile(path.c_str());
            if (!d || !as_the_game_uses(d))
                _exit(1);
            unload_datafile(d);
        }
        _exit(0);
    }
    close(report[1]);
    size_t i = changes.size(), next;
    while (read(report[0], &next, sizeof next) == sizeof next)
        i = next;
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::remove(path.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return "";
    std::string what = WIFSIGNALED(status)
                           ? "the library crashed: " + std::string(strsignal(WTERMSIG(status)))
                           : "the library did not give the objects the game reads";
    if (i < changes.size())
        what += ", with byte " + std::to_string(changes[i].place - (from - 8)) + " changed by " +
                std::to_string(changes[i].flip);
    return what;
}

// A short fuzz of the start-up's check and the load behind it. Every byte of the attached data
// but the images' pixels (of those, the first, middle and last of each image) is changed in
// turn, by its lowest bit, its highest bit and all its bits; and the data is cut short at each
// of those bytes, once simply and once attached again as a whole. The check must refuse each
// change, or the library must load what the game reads.
//
// A load takes most of ten milliseconds. A change of one bit is let through in the same places
// as a change of all bits, so only the latter are loaded; and of those let through in a row of
// adjacent bytes (the text of a property, or the name of its type) only the first and the last:
// the bytes between them are read alike.
TEST(check_attached, refuses_or_lets_load_every_single_byte_change_and_every_cut) {
    std::vector<unsigned char> program = game_program();
    const size_t n = program.size(), start = attached_start(program);
    ASSERT_EQ(check_attached(program), "");

    // After each "BMP " mark: two lengths, depth, width and height, then the pixels.
    std::vector<size_t> places;
    size_t at = start;
    for (size_t mark = find(program, "BMP ", start); mark < n; mark = find(program, "BMP ", at)) {
        size_t pixels = mark + 18, end = mark + 12 + get32(program, mark + 4);
        ASSERT_LE(end, n);
        for (size_t p = at; p < pixels; p++)
            places.push_back(p);
        for (size_t p : {pixels, (pixels + end) / 2, end - 1})
            places.push_back(p);
        at = end;
    }
    for (size_t p = at; p < n; p++)
        places.push_back(p);

    std::vector<size_t> passed[3];
    const int flips[3] = {0x01, 0x80, 0xff};
    for (int f = 0; f < 3; f++)
        for (size_t p : places) {
            program[p] ^= flips[f];
            if (check_attached(program).empty())
                passed[f].push_back(p);
            program[p] ^= flips[f];
        }
    EXPECT_EQ(passed[0], passed[2]);
    EXPECT_EQ(passed[1], passed[2]);
    std::vector<change> loads;
    const std::vector<size_t> &all_bits = passed[2];
    for (size_t i = 0; i < all_bits.size(); i++) {
        bool first = i == 0 || all_bits[i - 1] + 1 != all_bits[i];
        bool last = i + 1 == all_bits.size() || all_bits[i] + 1 != all_bits[i + 1];
        if (first || last)
            loads.push_back({all_bits[i], 0xff});
    }
    EXPECT_EQ(load_each(program, loads), "");

    // Cut short, from the end down, as a download or a copy broken off; and cut short, then
    // attached with the lengths of what is left.
    std::vector<unsigned char> cut = program;
    for (auto p = places.rbegin(); p != places.rend(); ++p) {
        if (*p <= start + 8 || *p >= n - 8)
            continue;
        cut.resize(*p);
        EXPECT_NE(check_attached(cut), "") << "cut after byte " << *p - start;
        uint32_t total = static_cast<uint32_t>(*p - start + 8);
        put32(cut, start, total - 16);
        put32(cut, start + 4, total - 16);
        cut.insert(cut.end(), {'s', 'l', 'h', '+', 0, 0, 0, 0});
        put32(cut, cut.size() - 4, total);
        EXPECT_NE(check_attached(cut), "") << "cut after byte " << *p - start << ", attached";
        cut.resize(*p);
        std::copy_n(program.begin() + start, 8, cut.begin() + start);
    }
    std::printf("%zu places, %zu changes let through, %zu of them loaded\n", places.size(),
                all_bits.size(), loads.size());
}

} // namespace
