#include <cstring>
#include <random>

#include "tests/support.h"
#include "view/picture.h"
#include "view/view.h"

namespace {

// A picture of random pixels, a screen of the seen part's size, and the seen part put back to
// the picture's own size afterwards.
class picture_test : public ::testing::Test {
  protected:
    void TearDown() override {
        set_seen_size(WORLD_WIDTH, WORLD_HEIGHT);
        for (BITMAP *b : made)
            destroy_bitmap(b);
    }
    BITMAP *bitmap(int w, int h) {
        made.push_back(create_bitmap_ex(16, w, h));
        clear_to_color(made.back(), makecol16(255, 255, 255));
        return made.back();
    }
    BITMAP *random_picture(unsigned seed) {
        BITMAP *p = bitmap(WORLD_WIDTH, WORLD_HEIGHT);
        std::mt19937 random(seed);
        for (int y = 0; y < p->h; y++)
            for (int x = 0; x < p->w; x++)
                putpixel(p, x, y, static_cast<int>(random() & 0xffff));
        return p;
    }
    static bool same(BITMAP *a, BITMAP *b) {
        for (int y = 0; y < a->h; y++)
            if (std::memcmp(a->line[y], b->line[y], static_cast<size_t>(a->w) * 2) != 0)
                return false;
        return true;
    }
    std::vector<BITMAP *> made;
};

TEST_F(picture_test, the_picture_takes_the_largest_size_that_fits_at_its_aspect_centred) {
    struct {
        int w, h;
        placement p;
    } cases[] = {
        {1024, 768, {0, 0, 1024, 768}},
        {1920, 1080, {240, 0, 1440, 1080}},
        {3840, 2160, {480, 0, 2880, 2160}},
        {2048, 1536, {0, 0, 2048, 1536}},
        {1280, 1024, {0, 32, 1280, 960}},
        {2560, 1440, {320, 0, 1920, 1440}},
        {1024, 1400, {0, 316, 1024, 768}},
        {1500, 768, {238, 0, 1024, 768}},
        // Smaller than the picture: its own size, its edges cut off.
        {800, 600, {-112, -84, 1024, 768}},
        {900, 1024, {-62, 128, 1024, 768}},
    };
    for (const auto &c : cases) {
        placement p = fit(c.w, c.h);
        EXPECT_TRUE(p == c.p) << c.w << "x" << c.h << ": " << p.left << ", " << p.top << ", "
                              << p.width << "x" << p.height;
    }
}

TEST_F(picture_test, each_screen_pixel_weighs_the_picture_pixels_under_it) {
    // At a whole multiple every picture pixel is a square; at 1.5 every other screen pixel is
    // half of each neighbour; the last screen pixel is all the last picture pixel's.
    sampling twice = sample_axis(4, 8);
    EXPECT_EQ(twice.first, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(twice.weight, (std::vector<unsigned char>(8, 32)));
    sampling half_again = sample_axis(4, 6);
    EXPECT_EQ(half_again.first, (std::vector<int>{0, 0, 1, 2, 2, 3}));
    EXPECT_EQ(half_again.weight, (std::vector<unsigned char>{32, 16, 32, 32, 16, 32}));
    sampling wide = sample_axis(WORLD_HEIGHT, 1080);
    EXPECT_EQ(wide.first.back(), WORLD_HEIGHT - 1);
    EXPECT_EQ(wide.weight.back(), 32);
}

TEST_F(picture_test, rectangles_copied_apart_meet_as_the_whole_picture_copied_at_once) {
    for (auto [w, h] : {std::pair{1920, 1080}, {3840, 2160}, {1280, 1024}, {2048, 1536}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        set_seen_size(w, h);
        BITMAP *before = random_picture(1), *after = random_picture(2);
        BITMAP *parts = bitmap(w, h), *whole = bitmap(w, h);
        show_parts(before, {}, parts);
        // Rectangles that meet, overlap, touch the edges or are one pixel, from the picture
        // that follows; the rest of the picture is unchanged.
        std::vector<area> changed = {{0, 0, 1, 1},         {1, 0, 2, 1},
                                     {100, 100, 137, 151}, {137, 100, 200, 151},
                                     {150, 120, 300, 125}, {1023, 767, 1024, 768},
                                     {0, 700, 1024, 768},  {511, 383, 513, 385}};
        for (const area &a : changed)
            blit(after, before, static_cast<int>(a.left), static_cast<int>(a.top),
                 static_cast<int>(a.left), static_cast<int>(a.top),
                 static_cast<int>(a.right - a.left), static_cast<int>(a.bottom - a.top));
        show_parts(before, changed, parts);
        show_parts(before, {}, whole);
        EXPECT_TRUE(same(parts, whole));
    }
}

TEST_F(picture_test, the_screen_around_the_picture_is_black_and_a_whole_multiple_is_squares) {
    set_seen_size(2048, 1600);
    BITMAP *picture = random_picture(3), *shown = bitmap(2048, 1600);
    show_parts(picture, {}, shown);
    rgb black = {0, 0, 0};
    for (int x : {0, 1000, 2047}) {
        EXPECT_EQ(colour_at(shown, x, 31), black);
        EXPECT_EQ(colour_at(shown, x, 1568), black);
    }
    for (int y = 0; y < WORLD_HEIGHT; y += 37)
        for (int x = 0; x < WORLD_WIDTH; x += 41)
            for (int d : {0, 1, 2049, 2048})
                ASSERT_EQ(getpixel(shown, 2 * x + d % 2048, 32 + 2 * y + d / 2048),
                          getpixel(picture, x, y))
                    << x << ", " << y;
}

TEST_F(picture_test, a_single_pixel_star_keeps_its_light) {
    set_seen_size(1920, 1080);
    BITMAP *picture = bitmap(WORLD_WIDTH, WORLD_HEIGHT), *shown = bitmap(1920, 1080);
    clear_bitmap(picture);
    // Stars at every phase of the 1.40625 scale.
    for (int x = 400; x < 432; x++)
        putpixel(picture, x, 3 * x - 1000, makecol16(255, 255, 255));
    show_parts(picture, {}, shown);
    for (int x = 400; x < 432; x++) {
        int y = 3 * x - 1000;
        long light = 0, brightest = 0;
        for (int sy = y * 1080 / 768 - 1; sy <= (y + 1) * 1080 / 768 + 1; sy++)
            for (int sx = 240 + x * 1440 / 1024 - 1; sx <= 240 + (x + 1) * 1440 / 1024 + 1; sx++) {
                rgb c = colour_at(shown, sx, sy);
                light += c.g;
                brightest = std::max<long>(brightest, c.g);
            }
        // A star covers 1.40625 screen pixels each way: about twice a pixel's light, and never
        // dimmed to nothing.
        EXPECT_NEAR(light, 255 * 1.977, 255 * 0.25) << x;
        EXPECT_GE(brightest, 100) << x;
    }
}

} // namespace
