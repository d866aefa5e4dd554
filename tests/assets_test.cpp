#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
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

TEST(check_attached, accepts_the_game_as_built_and_names_what_is_wrong_otherwise) {
    const std::vector<unsigned char> game = game_program();
    ASSERT_EQ(check_attached(game), "");
    // The attached data: two lengths, "ALL.", the count of objects, the objects; its own
    // length stands in the last four bytes of the program.
    const size_t attached = game.size() - (game.end()[-4] << 24 | game.end()[-3] << 16 |
                                           game.end()[-2] << 8 | game.end()[-1]);
    const size_t all = attached + 8;
    ASSERT_EQ(find(game, "ALL.", attached), all);
    const size_t sun = find(game, "BMP ", find(game, "data_sun", all));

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
        {"garbage over the end",
         [](auto &b) { std::fill(b.end() - 64 * 1024, b.end() - 32 * 1024, 0xa5); }, ""},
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

} // namespace
