#include <cstring>
#include <random>
#include <tuple>

#include "tests/support.h"
#include "view/picture.h"
#include "view/view.h"

namespace {

// The screens the picture is shown on: the display's own 32-bit pixels, or 16-bit ones.
const int DEPTHS[] = {32, 16};

// A picture of random pixels, a screen of the seen part's size, and the seen part put back to
// the picture's own size afterwards.
class picture_test : public ::testing::Test {
  protected:
    void SetUp() override { forget_shown(); }
    void TearDown() override {
        set_seen_size(WORLD_WIDTH, WORLD_HEIGHT);
        forget_shown();
        for (BITMAP *b : made)
            destroy_bitmap(b);
    }
    BITMAP *bitmap(int w, int h, int depth = 16) {
        made.push_back(create_bitmap_ex(depth, w, h));
        clear_to_color(made.back(), makecol_depth(depth, 255, 255, 255));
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
        size_t row = static_cast<size_t>(a->w) * static_cast<size_t>(bitmap_color_depth(a) / 8);
        for (int y = 0; y < a->h; y++)
            if (std::memcmp(a->line[y], b->line[y], row) != 0)
                return false;
        return true;
    }
    // A pixel's colour, on a bitmap of any depth.
    static rgb colour(BITMAP *b, int x, int y) {
        int d = bitmap_color_depth(b), c = getpixel(b, x, y);
        return {getr_depth(d, c), getg_depth(d, c), getb_depth(d, c)};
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
    for (auto [w, h, depth] : {std::tuple{1920, 1080, 32},
                               {3840, 2160, 32},
                               {1280, 1024, 32},
                               {2048, 1536, 32},
                               {1024, 768, 32},
                               {1920, 1080, 16},
                               {1280, 1024, 16},
                               {800, 600, 32}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(depth));
        set_seen_size(w, h);
        BITMAP *before = random_picture(1), *after = random_picture(2);
        BITMAP *parts = bitmap(w, h, depth), *whole = bitmap(w, h, depth);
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

TEST_F(picture_test, only_what_differs_from_the_screen_is_copied_again_and_nothing_is_missed) {
    set_seen_size(1920, 1080);
    BITMAP *first = random_picture(5), *picture = random_picture(4);
    // The pictures the screen is to show in turn: a corner back as the first picture had it;
    // then, within one changed rectangle, pixels far apart in one row, rows with no change
    // between rows that changed, a pixel at each corner of it; then those pixels back.
    const area corner = {0, 0, 64, 64}, r = {100, 200, 900, 600};
    const int spots[][2] = {{100, 200}, {899, 200}, {500, 201}, {100, 599}, {899, 599},
                            {300, 400}, {301, 410}, {700, 410}, {640, 411}};
    BITMAP *back = bitmap(WORLD_WIDTH, WORLD_HEIGHT), *spotted = bitmap(WORLD_WIDTH, WORLD_HEIGHT);
    blit(picture, back, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
    blit(first, back, 0, 0, 0, 0, 64, 64);
    blit(back, spotted, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
    for (auto [x, y] : spots)
        putpixel(spotted, x, y, ~getpixel(spotted, x, y) & 0xffff);
    BITMAP *const steps[] = {back, spotted, back};
    std::vector<BITMAP *> expected;
    for (BITMAP *step : steps) {
        expected.push_back(bitmap(1920, 1080, 32));
        show_parts(step, {}, expected.back());
    }

    // The screen shows the first picture, copied as a change of another; then another picture
    // is copied whole, though nothing is said to have changed.
    BITMAP *shown = bitmap(1920, 1080, 32), *before = random_picture(6);
    show_parts(before, {}, shown);
    blit(first, before, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
    show_parts(before, {{0, 0, WORLD_WIDTH, WORLD_HEIGHT}}, shown);
    show_parts(picture, {}, shown);
    const area changed[] = {corner, r, r};
    for (int step = 0; step < 3; step++) {
        SCOPED_TRACE(step);
        blit(steps[static_cast<size_t>(step)], picture, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
        show_parts(picture, {changed[step]}, shown);
        EXPECT_TRUE(same(shown, expected[static_cast<size_t>(step)]));
    }
}

TEST_F(picture_test, the_screen_around_the_picture_is_black_and_a_whole_multiple_is_squares) {
    for (int depth : DEPTHS) {
        SCOPED_TRACE(depth);
        set_seen_size(2048, 1600);
        BITMAP *picture = random_picture(3), *shown = bitmap(2048, 1600, depth);
        show_parts(picture, {}, shown);
        rgb black = {0, 0, 0};
        for (int x : {0, 1000, 2047}) {
            EXPECT_EQ(colour(shown, x, 31), black);
            EXPECT_EQ(colour(shown, x, 1568), black);
        }
        for (int y = 0; y < WORLD_HEIGHT; y += 37)
            for (int x = 0; x < WORLD_WIDTH; x += 41)
                for (int d : {0, 1, 2049, 2048})
                    ASSERT_EQ(colour(shown, 2 * x + d % 2048, 32 + 2 * y + d / 2048),
                              colour(picture, x, y))
                        << x << ", " << y;
    }
}

TEST_F(picture_test, a_single_pixel_star_keeps_its_light) {
    for (int depth : DEPTHS) {
        SCOPED_TRACE(depth);
        set_seen_size(1920, 1080);
        BITMAP *picture = bitmap(WORLD_WIDTH, WORLD_HEIGHT), *shown = bitmap(1920, 1080, depth);
        clear_bitmap(picture);
        // Stars at every phase of the 1.40625 scale.
        for (int x = 400; x < 432; x++)
            putpixel(picture, x, 3 * x - 1000, makecol16(255, 255, 255));
        show_parts(picture, {}, shown);
        for (int x = 400; x < 432; x++) {
            int y = 3 * x - 1000;
            long light = 0, brightest = 0;
            for (int sy = y * 1080 / 768 - 1; sy <= (y + 1) * 1080 / 768 + 1; sy++)
                for (int sx = 240 + x * 1440 / 1024 - 1; sx <= 240 + (x + 1) * 1440 / 1024 + 1;
                     sx++) {
                    rgb c = colour(shown, sx, sy);
                    light += c.g;
                    brightest = std::max<long>(brightest, c.g);
                }
            // A star covers 1.40625 screen pixels each way: about twice a pixel's light, and
            // never dimmed to nothing.
            EXPECT_NEAR(light, 255 * 1.977, 255 * 0.25) << x;
            EXPECT_GE(brightest, 100) << x;
        }
    }
}

} // namespace
