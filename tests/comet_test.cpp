#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "sim/comet.h"
#include "sim/planet.h"
#include "sim/random.h"
#include "tests/support.h"
#include "view/assets.h"
#include "view/view.h"

namespace {

// A rectangle of pixels, ends exclusive, and how many pixels in it were counted.
struct rect {
    int x0, y0, x1, y1, count;
    bool operator==(const rect &o) const {
        return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1 && count == o.count;
    }
};

std::ostream &operator<<(std::ostream &out, const rect &r) {
    return out << "[" << r.x0 << ", " << r.x1 << ") x [" << r.y0 << ", " << r.y1 << "), " << r.count
               << " pixels";
}

// A square of `side` pixels with its top-left corner at (left, top).
rect square(int left, int top, int side) {
    return {left, top, left + side, top + side, side * side};
}

const rect NOTHING = {0, 0, 0, 0, 0};

class comet_test : public game_test {
  protected:
    // A comet at rest at (x, y) with the given heading and speed.
    comet at(double x, double y, double angle = 0, double speed = 2) {
        comet c(background, buffer);
        c.x = x, c.y = y, c.angle = angle, c.speed = speed, c.vx = c.vy = 0;
        return c;
    }

    // The pixels of the buffer for which `test(buffer pixel, background pixel)` holds.
    template <class F> rect pixels(F test) {
        rect r = {INT_MAX, INT_MAX, -1, -1, 0};
        for (int y = 0; y < buffer->h; y++)
            for (int x = 0; x < buffer->w; x++)
                if (test(getpixel(buffer, x, y), getpixel(background, x, y))) {
                    r.x0 = std::min(r.x0, x), r.y0 = std::min(r.y0, y);
                    r.x1 = std::max(r.x1, x + 1), r.y1 = std::max(r.y1, y + 1);
                    r.count++;
                }
        return r.count ? r : NOTHING;
    }
    rect changed() {
        return pixels([](int b, int bg) { return b != bg; });
    }
    rect restored() {
        return pixels([](int b, int bg) { return b == bg; });
    }
    // Paints the buffer a colour the background lacks, so that erasing shows.
    void paint_buffer() { clear_to_color(buffer, makecol(0, 255, 0)); }
};

TEST_F(comet_test, a_new_comet_is_reset_from_zero_fields) {
    paint_buffer();
    comet c(background, buffer);
    EXPECT_EQ(c.size, 20);
    EXPECT_EQ(c.speed, 2.0);
    EXPECT_EQ(c.vx, 0.0);
    EXPECT_EQ(c.vy, 0.0);
    // The reset box around the starting place (0, 0): h = 20 * 1.2 * 0.5 * 1.42 * 22 = 374.88.
    EXPECT_EQ(restored(), square(377, 249, 269));
}

TEST_F(comet_test, reset_erases_the_aiming_area_and_aims_from_a_random_point_at_the_sun) {
    comet c = at(100, -50);
    c.size = 7, c.speed = 5, c.vx = 1.5, c.vy = -0.5;
    random_source same;
    same.seed_with(42);
    int first = same.draw(), second = same.draw();
    seed_random(42);
    paint_buffer();
    c.reset(background, buffer);

    // trunc(512 + 0.36 * (100 - 374.88)) = 413, trunc(384 + 0.36 * (-50 - 374.88)) = 231.
    EXPECT_EQ(restored(), square(413, 231, 269));
    EXPECT_EQ(c.size, 20);
    EXPECT_EQ(c.speed, 2.0);
    EXPECT_EQ(c.x, first / 2147483647.0 * 2000 - 1000);
    EXPECT_EQ(c.y, second / 2147483647.0 * 2000 - 1000);
    EXPECT_EQ(c.angle, std::atan2(-c.y, -c.x));
    EXPECT_EQ(c.sprite, asset_bitmap(data_comet));
    EXPECT_EQ(c.vx, 1.5) << "the velocity only matters after launch";
    EXPECT_EQ(c.vy, -0.5);
}

TEST_F(comet_test, reset_places_within_a_thousand_units_and_points_at_the_sun_wherever_it_is) {
    universe[SUN].x = 300, universe[SUN].y = -200;
    comet c = at(0, 0);
    seed_random(3);
    for (int i = 0; i < 2000; i++) {
        c.reset(background, buffer);
        ASSERT_GE(c.x, -1000);
        ASSERT_LE(c.x, 1000);
        ASSERT_GE(c.y, -1000);
        ASSERT_LE(c.y, 1000);
        double d = std::hypot(300 - c.x, -200 - c.y);
        ASSERT_NEAR(c.x + std::cos(c.angle) * d, 300, 1e-9);
        ASSERT_NEAR(c.y + std::sin(c.angle) * d, -200, 1e-9);
    }
}

TEST_F(comet_test, launch_sets_off_along_the_heading_at_the_speed) {
    struct row {
        double angle, speed, vx, vy;
    };
    const double half = std::sqrt(0.5);
    for (row r : {row{0, 2, 2, 0}, row{M_PI / 2, 3, 0, 3}, row{-3 * M_PI / 4, 1, -half, -half},
                  row{M_PI, 10.45, -10.45, 0}}) {
        comet c = at(0, 0, r.angle, r.speed);
        c.launch();
        EXPECT_NEAR(c.vx, r.vx, 1e-12) << "heading " << r.angle;
        EXPECT_NEAR(c.vy, r.vy, 1e-12) << "heading " << r.angle;
    }
}

struct hit_case {
    const char *what;
    double x, y;
    int body;
};

std::ostream &operator<<(std::ostream &out, const hit_case &h) {
    return out << h.what;
}

class hit_test : public comet_test, public ::testing::WithParamInterface<hit_case> {};

TEST_P(hit_test, is_reported_before_the_comet_moves) {
    comet c = at(GetParam().x, GetParam().y, 0.3, 2);
    c.launch();
    double angle = c.angle;
    EXPECT_EQ(c.process(), GetParam().body);
    if (GetParam().body >= 0) {
        EXPECT_EQ(c.x, GetParam().x);
        EXPECT_EQ(c.y, GetParam().y);
        EXPECT_EQ(c.angle, angle);
    }
}

// Hit distances with a comet of size 20: half the sum of the sizes, an integer division.
INSTANTIATE_TEST_SUITE_P(
    table, hit_test,
    ::testing::Values(
        hit_case{"launched within 60 of the Sun", -30, 40, SUN},
        hit_case{"exactly 60 from the Sun", 0, -60, SUN},
        hit_case{"just beyond the Sun", 0, -60.001, -1},
        hit_case{"25 from the Earth", 200, 25, EARTH}, hit_case{"beyond the Earth", 200, 25.01, -1},
        hit_case{"27 from Uranus", 3844 - 27, 0, 7},
        hit_case{"27.2 from Uranus: the half of 55 is 27", 3844 - 27.2, 0, -1},
        hit_case{"15 from Pluto", 7900, 15, 9}, hit_case{"15 from Mercury", 76, 15, 1},
        hit_case{"22 from Venus", 144, -22, 2}, hit_case{"19 from Mars", 304 - 19, 0, 4},
        hit_case{"40 from Jupiter", 1400, 40, 5}, hit_case{"beyond Jupiter", 1400, 40.01, -1},
        hit_case{"35 from Saturn", 1908 + 35, 0, 6}, hit_case{"30 from Neptune", 6012, -30, 8}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST_F(comet_test, the_first_body_in_index_order_wins) {
    universe[1].x = 50; // Mercury inside the Sun's hit distance
    comet c = at(55, 0);
    EXPECT_EQ(c.process(), SUN);
    universe[4].x = 200; // Mars on the Earth
    c = at(205, 0);
    EXPECT_EQ(c.process(), EARTH);
}

TEST_F(comet_test, a_miss_moves_the_comet_and_turns_it_to_its_velocity) {
    comet c = at(-500, 300);
    c.vx = 1, c.vy = 0.5;
    EXPECT_EQ(c.process(), -1);
    // The Sun's pull, 0.01 * 332950 / 340000, toward it from 583.1 units away; the planets add
    // millionths.
    EXPECT_NEAR(c.vx, 1 + 0.0083970, 1e-5);
    EXPECT_NEAR(c.vy, 0.5 - 0.0050382, 1e-5);
    EXPECT_EQ(c.x, -500 + c.vx);
    EXPECT_EQ(c.y, 300 + c.vy);
    EXPECT_EQ(c.angle, std::atan2(c.vy, c.vx));
}

struct escape_case {
    const char *what;
    double x, y, vx, vy;
    bool escaped;
};

std::ostream &operator<<(std::ostream &out, const escape_case &e) {
    return out << e.what;
}

class escape_test : public comet_test, public ::testing::WithParamInterface<escape_case> {};

TEST_P(escape_test, a_comet_has_escaped_once_far_out_and_faster_than_the_escape_speed) {
    comet c = at(GetParam().x, GetParam().y);
    c.vx = GetParam().vx, c.vy = GetParam().vy;
    EXPECT_FALSE(c.escaped);
    EXPECT_EQ(c.process(), -1);
    EXPECT_EQ(c.escaped, GetParam().escaped);
}

// The escape speed from the whole system's mass, sqrt(2 * 0.01 * 333396.8 / r), is 1.782 at
// 2100 units and 1.825 at 2002.
INSTANTIATE_TEST_SUITE_P(
    table, escape_test,
    ::testing::Values(
        escape_case{"far out, fast, outward", 2100, 0, 2, 0, true},
        escape_case{"the same on another side", 0, -2100, 0, -2, true},
        escape_case{"just past the distance, just fast enough", 2000, 0, 1.9, 0, true},
        escape_case{"just past the distance, too slow", 2000, 0, 1.75, 0, false},
        escape_case{"far out, outward, below the escape speed", 2100, 0, 1.7, 0, false},
        escape_case{"far out, fast, falling back", 2100, 0, -2, 0, false},
        escape_case{"fast and outward, but not yet far out", 0, -1900, 0, -3, false}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST_F(comet_test, an_escaped_comet_stays_escaped_until_it_is_reset) {
    comet c = at(2100, 0);
    c.vx = 2;
    c.process();
    ASSERT_TRUE(c.escaped);
    c.vx = -2;
    c.process();
    EXPECT_TRUE(c.escaped) << "turned back by a far planet, it is still not heard again";
    c.reset(background, buffer);
    EXPECT_FALSE(c.escaped);
}

// A comet's flight as the rules say it, written out plainly: launched along its heading at its
// speed, then frame after frame, for each body in index order, a hit if the body is within half
// the sum of the two sizes (an integer division), else the body's pull, 0.01 * mass / d^2
// toward it; then the move by the new velocity, and the heading turned to it. Returns the body
// hit, or -1 after `limit` frames; `frames` counts the frames flown without a hit.
struct flight {
    double x, y, vx, vy, angle;
    int frames;
};

int reference_flight(flight &f, double speed, int limit) {
    f.vx = std::cos(f.angle) * speed;
    f.vy = std::sin(f.angle) * speed;
    for (f.frames = 0; f.frames < limit; f.frames++) {
        for (size_t i = 0; i < universe.size(); i++) {
            const planet &b = universe[i];
            double d = std::sqrt((b.y - f.y) * (b.y - f.y) + (b.x - f.x) * (b.x - f.x));
            if ((20 + b.size) / 2 >= d)
                return static_cast<int>(i);
            double a = std::atan2(f.y - b.y, f.x - b.x);
            f.vx -= std::cos(a) * b.mass / (d * d) * 0.01;
            f.vy -= std::sin(a) * b.mass / (d * d) * 0.01;
        }
        f.x += f.vx;
        f.y += f.vy;
        f.angle = std::atan2(f.vy, f.vx);
    }
    return -1;
}

// Whole flights give the numbers of the plain flight to the last bit: one into the Sun, one away
// for good, one into Mercury. A faster way of working them out must not change a single bit.
TEST_F(comet_test, whole_flights_give_the_numbers_of_the_plain_flight_to_the_last_bit) {
    struct row {
        double x, y, angle, speed;
        int body;
    };
    for (row r :
         {row{-900, 300, -0.3, 3, SUN}, row{-900, 300, -1.2, 2.5, -1}, row{600, -700, 2, 1.5, 1}}) {
        SCOPED_TRACE("heading " + std::to_string(r.angle));
        flight expected = {r.x, r.y, 0, 0, r.angle, 0};
        int expected_body = reference_flight(expected, r.speed, 3000);
        EXPECT_EQ(expected_body, r.body);

        comet c = at(r.x, r.y, r.angle, r.speed);
        c.launch();
        int body = -1, frames = 0;
        while (frames < 3000 && (body = c.process()) < 0)
            frames++;
        EXPECT_EQ(body, expected_body);
        EXPECT_EQ(frames, expected.frames);
        EXPECT_EQ(c.x, expected.x);
        EXPECT_EQ(c.y, expected.y);
        EXPECT_EQ(c.vx, expected.vx);
        EXPECT_EQ(c.vy, expected.vy);
        EXPECT_EQ(c.angle, expected.angle);
    }
}

// The comet at (100, 50) in the starting view: its unturned picture has the top-left corner
// trunc(512 + 0.36 * 88) = 543, trunc(384 + 0.36 * 38) = 397 and is 20 * 1.2 * 0.36 = 8.64
// pixels wide, a zoom of 0.0864 of the 100-pixel sprite. Turned, it lies within
// 0.0864 * 70.71 = 6.11 pixels of its centre (547.32, 401.32); with a pixel to spare on every
// side, its erase box starts at trunc(547.32 - 7.11) = 540, trunc(401.32 - 7.11) = 394 and is
// trunc(2 * 6.11 + 3) = 15 wide. The library turns by heading - pi/4 (the picture points toward
// its bottom-right corner), 16777215 to a full turn.
TEST_F(comet_test, is_drawn_by_the_library_at_zoom_0_0864_and_erased_with_its_box) {
    struct row {
        double angle;
        int turn;
    };
    const row table[] = {
        {M_PI / 4, 0},             // as the sprite is drawn
        {3 * M_PI / 4, 4194303},   // a quarter turn: 4194303.75
        {M_PI, 6291455},           // three eighths: 6291455.625
        {-3 * M_PI / 4, -8388607}, // half a turn back: -8388607.5
        {0, -2097151},             // an eighth back: -2097151.875
        {-M_PI / 4, -4194303},     // a quarter back
    };
    BITMAP *library = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
    for (const row &r : table) {
        SCOPED_TRACE("heading " + std::to_string(r.angle));
        blit(background, buffer, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
        blit(background, library, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
        comet c = at(100, 50, r.angle);
        c.display(buffer);
        rotate_scaled_sprite(library, c.sprite, 543, 397, r.turn, ftofix(0.0864));
        for (int y = 0; y < WORLD_HEIGHT; y++)
            ASSERT_EQ(std::memcmp(buffer->line[y], library->line[y], WORLD_WIDTH * 2), 0)
                << "row " << y;
        rect drawn = changed();
        EXPECT_GE(drawn.count, 20);
        EXPECT_GE(drawn.x0, 540);
        EXPECT_GE(drawn.y0, 394);
        EXPECT_LE(drawn.x1, 540 + 15);
        EXPECT_LE(drawn.y1, 394 + 15);

        paint_buffer();
        c.cleanup(background, buffer);
        EXPECT_EQ(restored(), square(540, 394, 15));
        paint_buffer();
        c.cleanup(background, buffer);
        EXPECT_EQ(restored(), NOTHING) << "erased once";
    }
    destroy_bitmap(library);
}

struct arrow_case {
    double x, y, angle, speed;
    int x0, y0, x1, y1;
};

TEST_F(comet_test, the_arrow_is_speed_times_ten_pixels_along_the_heading_and_erased_to_stars) {
    const arrow_case table[] = {
        {0, 0, 0, 2, 512, 384, 532, 384},
        {0, 0, M_PI / 2, 2, 512, 384, 512, 404},
        {0, 0, M_PI, 3.5, 512, 384, 477, 384},
        // From (548, 402) back and down: 14.14 pixels each way.
        {100, 50, 3 * M_PI / 4, 2, 548, 402, 533, 416},
        // The tip is placed from the untruncated start 512.7: 533.2, not 512 + 20.5.
        {0.7 / 0.36, 0, 0, 2.05, 512, 384, 533, 384},
    };
    for (const arrow_case &a : table) {
        SCOPED_TRACE("heading " + std::to_string(a.angle) + ", speed " + std::to_string(a.speed));
        blit(background, buffer, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
        comet c = at(a.x, a.y, a.angle, a.speed);
        c.display_arrow(buffer);
        EXPECT_EQ(colour_at(buffer, a.x0, a.y0), in16(255, 0, 0));
        EXPECT_EQ(colour_at(buffer, a.x1, a.y1), in16(255, 0, 0));
        int red = makecol(255, 0, 0);
        rect line = changed(), reds = pixels([red](int b, int) { return b == red; });
        EXPECT_EQ(line, reds) << "every pixel drawn is red";
        EXPECT_EQ(line.x0, std::min(a.x0, a.x1));
        EXPECT_EQ(line.x1, std::max(a.x0, a.x1) + 1);
        EXPECT_EQ(line.y0, std::min(a.y0, a.y1));
        EXPECT_EQ(line.y1, std::max(a.y0, a.y1) + 1);

        c.clear_arrow(background, buffer);
        EXPECT_EQ(changed(), NOTHING) << "the starfield under the arrow shows again";

        // Over other pictures, only the arrow's own pixels go back to the starfield.
        paint_buffer();
        c.display_arrow(buffer);
        c.clear_arrow(background, buffer);
        EXPECT_EQ(restored(), reds) << "the pixels the arrow set, and no others";
        c.clear_arrow(background, buffer);
        EXPECT_EQ(restored(), reds) << "erased once";
    }
}

// Views and comets no player meets in a normal game but any can reach by holding keys long
// enough.
struct extreme {
    const char *what;
    double scale, planet_scale, x, y, angle, speed;
};

std::ostream &operator<<(std::ostream &out, const extreme &e) {
    return out << e.what;
}

class extreme_comet_test : public comet_test, public ::testing::WithParamInterface<extreme> {};

TEST_P(extreme_comet_test, draws_and_erases_the_comet_and_its_arrow_without_trouble) {
    const extreme &e = GetParam();
    comet c = at(e.x, e.y, e.angle, e.speed);
    scale = e.scale;
    planet_scale = e.planet_scale;
    c.display(buffer);
    c.cleanup(background, buffer);
    EXPECT_EQ(changed(), NOTHING) << "cleanup erases all that display drew";

    c.display_arrow(buffer);
    c.clear_arrow(background, buffer);
    EXPECT_EQ(changed(), NOTHING) << "clear_arrow erases all that display_arrow drew";

    c.reset(background, buffer);
    EXPECT_EQ(c.size, 20);
}

const double INF = std::numeric_limits<double>::infinity();
INSTANTIATE_TEST_SUITE_P(
    table, extreme_comet_test,
    ::testing::Values(extreme{"zoomed in a million times", 0.36e6, 1.2, 0.001, -0.002, 1, 2},
                      extreme{"zoomed in a million times far off", 0.36e6, 1.2, 700, -300, 1, 2},
                      extreme{"zoomed out a million times", 0.36e-6, 1.2, 700, -300, 1, 2},
                      extreme{"comets a thousand times", 0.36, 1.2e3, 700, -300, 1, 2},
                      extreme{"comets a million times", 0.36, 1.2e6, 700, -300, 1, 2},
                      extreme{"zoom overflowed", INF, 1.2, 700, -300, 1, 2},
                      extreme{"comets overflowed", 0.36, INF, 700, -300, 1, 2},
                      extreme{"zoom underflowed", 0.0, 1.2, 700, -300, 1, 2},
                      extreme{"no zoom and infinite comets", 0.0, INF, 700, -300, 1, 2},
                      extreme{"both huge", 1e300, 1e300, 700, -300, 1, 2},
                      extreme{"65536 pixels off the left edge", 0.36, 1.2, -65536 / 0.36, 0, 1, 2},
                      extreme{"65536 pixels above the screen", 0.36, 1.2, 0, -65536 / 0.36, 1, 2},
                      extreme{"heading turned a million times round", 0.36, 1.2, 100, 50,
                              -2e6 * M_PI, 2},
                      extreme{"heading not a number", 0.36, 1.2, 100, 50, std::nan(""), 2},
                      extreme{"arrow a light year long", 0.36, 1.2, 100, 50, 1, 1e300},
                      extreme{"flown far away", 0.36, 1.2, -1e300, 1e300, 1, 2}),
    [](const auto &info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(comet_test, a_comet_filling_the_screen_shows_its_own_middle) {
    planet_scale = 1.2e6; // 8.64 million pixels across
    comet c = at(0, 0, M_PI / 4);
    c.display(buffer);
    EXPECT_EQ(colour_at(buffer, 512, 384), colour_at(c.sprite, 50, 50));
    EXPECT_EQ(colour_at(buffer, 0, 0), colour_at(c.sprite, 49, 49));
    EXPECT_EQ(colour_at(buffer, 1023, 767), colour_at(c.sprite, 50, 50));
}

// Too large for the library's fixed point, the comet is still its sprite scaled and turned by
// heading - pi/4 about the comet's screen point. The screen is placed over the edge of the
// comet's head, sprite pixel (60, 76), so that both the picture and its transparent surround
// show.
TEST_F(comet_test, a_comet_too_large_for_the_library_shows_its_pixels_turned) {
    struct row {
        double angle, zoom;
    };
    for (row r : {row{M_PI / 4, 200}, row{3 * M_PI / 4, 200}, row{1.0, 250}, row{-2.5, 400}}) {
        SCOPED_TRACE("heading " + std::to_string(r.angle) + ", zoom " + std::to_string(r.zoom));
        double t = r.angle - M_PI / 4, cos_t = std::cos(t), sin_t = std::sin(t);
        // Where the comet's centre must be for the middle of the screen to show (60, 76).
        double u = (60 - 50) * r.zoom, v = (76 - 50) * r.zoom;
        double cx = 512 - (u * cos_t - v * sin_t), cy = 384 - (u * sin_t + v * cos_t);
        scale = 0.36;
        planet_scale = r.zoom * 100 / (20 * scale);
        blit(background, buffer, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
        comet c = at((cx - 512) / scale, (cy - 384) / scale, r.angle);
        c.display(buffer);
        int opaque = 0, transparent = 0;
        for (int y = 5; y < WORLD_HEIGHT; y += 37)
            for (int x = 5; x < WORLD_WIDTH; x += 37) {
                double a = x + 0.5 - cx, b = y + 0.5 - cy;
                double sx = 50 + (a * cos_t + b * sin_t) / r.zoom;
                double sy = 50 + (b * cos_t - a * sin_t) / r.zoom;
                // Points near a seam between two sprite pixels could go either way.
                auto near_seam = [](double s) { return std::abs(s - std::round(s)) < 0.05; };
                if (near_seam(sx) || near_seam(sy))
                    continue;
                int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
                if (getpixel(c.sprite, ix, iy) == bitmap_mask_color(c.sprite)) {
                    ASSERT_EQ(colour_at(buffer, x, y), colour_at(background, x, y))
                        << x << ", " << y << " over transparent " << sx << ", " << sy;
                    transparent++;
                } else {
                    ASSERT_EQ(colour_at(buffer, x, y), colour_at(c.sprite, ix, iy))
                        << x << ", " << y << " over sprite pixel " << sx << ", " << sy;
                    opaque++;
                }
            }
        EXPECT_GT(opaque, 50);
        EXPECT_GT(transparent, 50);
    }
}

} // namespace
