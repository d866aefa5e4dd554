#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "input/controls.h"
#include "sim/planet.h"
#include "tests/support.h"
#include "view/assets.h"
#include "view/draw.h"
#include "view/view.h"

namespace {

class view_test : public game_test {
  protected:
    // The area of the buffer that differs from the background, ends exclusive; all 0 if none.
    struct rect {
        int x0, y0, x1, y1;
        // A changed pixel in column 0 already gives x1 = 1, because the ends are exclusive, so x1
        // == 0 can stand for no change at all.
        bool empty() const { return x1 == 0; }
    };
    // Scans the whole buffer and widens the bounds at each pixel that differs. A pixel drawn in
    // the very colour the background has there does not count, and the result means something only
    // if the buffer matched the background before drawing.
    rect changed() {
        int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
        for (int y = 0; y < buffer->h; y++)
            for (int x = 0; x < buffer->w; x++)
                if (getpixel(buffer, x, y) != getpixel(background, x, y)) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        // With no difference found, x1 still holds its starting -1 and x0 is INT_MAX, which must
        // not get out as a rectangle.
        if (x1 < 0)
            return {0, 0, 0, 0};
        return {x0, y0, x1 + 1, y1 + 1};
    }
};

// A box is square: side is both its width and its height, so its last column is left + side - 1.
// The numbers are long long because a box at an extreme zoom lies far beyond the range of int.
void expect_box(const box &b, long long left, long long top, long long side) {
    EXPECT_EQ(b.left, left);
    EXPECT_EQ(b.top, top);
    EXPECT_EQ(b.side, side);
}

// The Sun's side is 100 * 1.2 * 0.36 = 43.2, cut to 43, and its left edge is 512 - 21.6 = 490.4,
// cut to 490. The Earth is centred on 512 + 200 * 0.36 = 584 with a side of 12.96, so its left
// edge is 577.52, cut to 577. Edges come from the uncut side; half of the cut one would put the
// Earth at 578.
TEST_F(view_test, bodies_are_drawn_in_their_boxes_at_the_starting_view) {
    expect_box(view_box(0, 0, planet_scale * 100), 490, 362, 43);
    expect_box(view_box(200, 0, planet_scale * 30), 577, 377, 12);

    // The Earth's sprite is a round picture: it reaches the middle of each side of its box.
    universe[EARTH].display(buffer);
    rect drawn = changed();
    EXPECT_GE(drawn.x0, 577);
    EXPECT_GE(drawn.y0, 377);
    EXPECT_LE(drawn.x1, 577 + 12);
    EXPECT_LE(drawn.y1, 377 + 12);
    // Two pixels of slack allow for transparent sprite pixels at the rim, while a sprite drawn
    // much too small still fails.
    EXPECT_GE(drawn.x1 - drawn.x0, 10);
    EXPECT_NE(getpixel(buffer, 577 + 6, 377 + 6), getpixel(background, 577 + 6, 377 + 6));
}

TEST_F(view_test, cleanup_restores_exactly_the_box_display_covered) {
    // Green occurs nowhere in the background pixels checked here, so each pixel tells whether
    // cleanup wrote it. The Sun's box spans columns 490 to 532 and rows 362 to 404; the pixels
    // just inside two opposite corners must be restored and those just outside must stay green.
    clear_to_color(buffer, makecol(0, 255, 0));
    universe[SUN].cleanup(background, buffer);
    EXPECT_EQ(colour_at(buffer, 490, 362), in16(0, 0, 80));
    EXPECT_EQ(colour_at(buffer, 490 + 42, 362 + 42), in16(0, 0, 80));
    EXPECT_EQ(colour_at(buffer, 489, 362), in16(0, 255, 0));
    EXPECT_EQ(colour_at(buffer, 490 + 43, 362 + 42), in16(0, 255, 0));
    EXPECT_EQ(colour_at(buffer, 490, 362 + 43), in16(0, 255, 0));
}

TEST_F(view_test, a_body_whose_side_truncates_to_zero_is_not_drawn) {
    planet_scale = 0.02; // the Sun: 100 * 0.36 * 0.02 = 0.72 pixels
    universe[SUN].display(buffer);
    EXPECT_TRUE(changed().empty());
}

TEST_F(view_test, a_body_partly_off_the_screen_is_clipped) {
    // 512 - 1422 * 0.36 = 0.08, so the left edge is 0.08 - 21.6 = -21.52, cut to -21. The box then
    // ends at -21 + 43 = 22, the limit for x1 below.
    universe[SUN].x = -1422; // the Sun's centre on the left edge of the screen
    universe[SUN].display(buffer);
    rect drawn = changed();
    EXPECT_EQ(drawn.x0, 0);
    EXPECT_LE(drawn.x1, 22);
    // Clipping at the left must not shorten the sprite: nearly all of its 43 rows still show.
    EXPECT_GE(drawn.y1 - drawn.y0, 40);
}

// One character in held stands for one key, translated by key_code. The two numbers are the values
// expected after a single frame from the starting view.
struct key_case {
    const char *held;
    double scale, planet_scale;
};

// GoogleTest prints the parameter of a failing case through this operator; without it the struct
// would appear as raw bytes.
std::ostream &operator<<(std::ostream &out, const key_case &c) {
    return out << "keys \"" << c.held << "\"";
}

// WithParamInterface adds the parameter to a fixture that already has a base of its own, where
// TestWithParam would bring in a second ::testing::Test.
class view_keys_test : public game_test, public ::testing::WithParamInterface<key_case> {};

// On a US keyboard plus shares its key with the equals sign, hence KEY_EQUALS. The letters p and m
// stand for the keypad's plus and minus, and whatever is left, here the tab character, means Tab.
int key_code(char c) {
    switch (c) {
    case '+':
        return KEY_EQUALS;
    case '-':
        return KEY_MINUS;
    case '0':
        return KEY_0;
    case '9':
        return KEY_9;
    case 'p':
        return KEY_PLUS_PAD;
    case 'm':
        return KEY_MINUS_PAD;
    default:
        return KEY_TAB;
    }
}

TEST_P(view_keys_test, change_the_view_once_per_frame) {
    for (const char *c = GetParam().held; *c; c++)
        key[key_code(*c)] = 1;
    view_keys(read_controls());
    EXPECT_DOUBLE_EQ(scale, GetParam().scale);
    EXPECT_DOUBLE_EQ(planet_scale, GetParam().planet_scale);
}

// Zooming in multiplies by 1.1 and out by 0.9, so both together give 0.36 * 0.99, not 0.36. Two
// keys of one control count once: "+p" gives 0.396, not 0.4356. Tab wins over whatever else is
// held. The cases are named by index because characters such as + and - are not allowed in test
// names.
INSTANTIATE_TEST_SUITE_P(
    table, view_keys_test,
    ::testing::Values(key_case{"", 0.36, 1.2}, key_case{"+", 0.396, 1.2}, key_case{"-", 0.324, 1.2},
                      key_case{"+-", 0.36 * 0.99, 1.2}, key_case{"0", 0.36, 1.32},
                      key_case{"9", 0.36, 1.08}, key_case{"09", 0.36, 1.2 * 0.99},
                      key_case{"+-09\t", 0.36, 1.2}, key_case{"p", 0.396, 1.2},
                      key_case{"m", 0.324, 1.2}, key_case{"+p", 0.396, 1.2},
                      key_case{"-m", 0.324, 1.2}, key_case{"pm", 0.36 * 0.99, 1.2}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST_F(view_test, the_keys_a_layout_types_plus_and_minus_with_zoom_too) {
    // A German keyboard types + where a US one has "]", and - where it has "/".
    auto keys = control_keys[ZOOM_IN], other_keys = control_keys[ZOOM_OUT];
    add_key(ZOOM_IN, KEY_CLOSEBRACE);
    add_key(ZOOM_OUT, KEY_SLASH);
    key[KEY_CLOSEBRACE] = 1;
    view_keys(read_controls());
    EXPECT_DOUBLE_EQ(scale, 0.396);
    key[KEY_CLOSEBRACE] = 0;
    key[KEY_SLASH] = 1;
    view_keys(read_controls());
    EXPECT_DOUBLE_EQ(scale, 0.396 * 0.9);
    control_keys[ZOOM_IN] = keys;
    control_keys[ZOOM_OUT] = other_keys;
}

TEST_F(view_test, tab_restores_the_starting_view_exactly_after_any_zoom) {
    for (int k : {KEY_EQUALS, KEY_MINUS, KEY_0, KEY_9}) {
        key[k] = 1;
        for (int i = 0; i < 10000; i++)
            view_keys(read_controls());
        key[k] = 0;
        key[KEY_TAB] = 1;
        view_keys(read_controls());
        key[KEY_TAB] = 0;
        EXPECT_EQ(scale, 0.36);
        EXPECT_EQ(planet_scale, 1.2);
    }
}

TEST_F(view_test, a_key_held_for_minutes_stops_where_the_other_key_still_acts) {
    struct row {
        int held, other;
        double *value, factor;
    };
    for (row r : {row{KEY_EQUALS, KEY_MINUS, &scale, 0.9}, row{KEY_MINUS, KEY_EQUALS, &scale, 1.1},
                  row{KEY_0, KEY_9, &planet_scale, 0.9}, row{KEY_9, KEY_0, &planet_scale, 1.1}}) {
        reset_view_and_keys();
        key[r.held] = 1;
        for (int i = 0; i < 10000; i++) // nearly three minutes
            view_keys(read_controls());
        key[r.held] = 0;
        double held = *r.value;
        EXPECT_TRUE(std::isnormal(held)) << held;
        key[r.other] = 1;
        view_keys(read_controls());
        key[r.other] = 0;
        EXPECT_NE(*r.value, held);
        EXPECT_EQ(*r.value, held * r.factor);
    }
}

// Converting a double beyond the integer's range is undefined in C++, so pixel has to limit it
// first. Truncation differs from rounding down below zero: -21.6 becomes -21, not -22. For far
// values just the side and a distance beyond 2^40 are fixed, and NaN has to land on the negative
// side.
TEST(pixel, truncates_toward_zero_and_saturates_far_off_any_screen) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(pixel(577.52), 577);
    EXPECT_EQ(pixel(-21.6), -21);
    EXPECT_EQ(pixel(-0.5), 0);
    EXPECT_LT(pixel(-1e300), -(1LL << 40));
    EXPECT_GT(pixel(1e300), 1LL << 40);
    EXPECT_GT(pixel(inf), 1LL << 40);
    EXPECT_LT(pixel(-inf), -(1LL << 40));
    EXPECT_LT(pixel(std::nan("")), -(1LL << 40));
}

// Views no player reaches in a normal game but any can by holding a key long enough.
struct extreme {
    const char *what;
    double scale, planet_scale;
};

std::ostream &operator<<(std::ostream &out, const extreme &e) {
    return out << e.what;
}

// Takes changed() from view_test and adds the extreme view as a parameter.
class extreme_view_test : public view_test, public ::testing::WithParamInterface<extreme> {};

TEST_P(extreme_view_test, draws_and_erases_every_body_without_trouble) {
    scale = GetParam().scale;
    planet_scale = GetParam().planet_scale;
    for (planet &p : universe)
        p.display(buffer);
    // Erasing starts after all bodies are drawn, as they may overlap: erasing one must not depend
    // on the others being gone already.
    for (planet &p : universe)
        p.cleanup(background, buffer);
    EXPECT_TRUE(changed().empty()) << "cleanup leaves the background as it was";
}

const double INF = std::numeric_limits<double>::infinity();
INSTANTIATE_TEST_SUITE_P(table, extreme_view_test,
                         ::testing::Values(extreme{"zoomed in a million times", 0.36e6, 1.2},
                                           extreme{"zoomed out a million times", 0.36e-6, 1.2},
                                           extreme{"bodies a thousand times", 0.36, 1.2e3},
                                           extreme{"bodies a million times", 0.36, 1.2e6},
                                           extreme{"zoom overflowed", INF, 1.2},
                                           extreme{"bodies overflowed", 0.36, INF},
                                           extreme{"zoom underflowed", 0.0, 1.2},
                                           extreme{"both huge", 1e300, 1e300}),
                         [](const auto &info) {
                             std::string name = info.param.what;
                             // Test names may not contain spaces, so the description is joined
                             // with underscores.
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(view_test, a_sun_filling_the_screen_shows_its_own_middle) {
    // The side becomes 100 * 0.36 * 1.2e6 = 43200000, which makes one sprite pixel 432000 screen
    // pixels wide. The border between sprite columns 49 and 50 falls on x = 512, and likewise for
    // rows on y = 384, so the top left corner shows (49, 49) and the rest of the checked points
    // (50, 50).
    planet_scale = 1.2e6;
    universe[SUN].display(buffer);
    BITMAP *sun = asset_bitmap(data_sun);
    EXPECT_EQ(colour_at(buffer, 512, 384), colour_at(sun, 50, 50));
    EXPECT_EQ(colour_at(buffer, 0, 0), colour_at(sun, 49, 49));
    EXPECT_EQ(colour_at(buffer, 1023, 767), colour_at(sun, 50, 50));
}

// Boxes larger than the library is handed are filled a sprite pixel at a time over the part
// that shows; the pixels come out exactly as the library's masked_stretch_blit sets them.
TEST_F(view_test, a_large_box_looks_as_the_library_would_draw_it) {
    // The sides start at 1025, one more than the largest in the draw_stretched test below, so the
    // two tests meet without a gap. The negative corners put the screen over different parts of
    // the sprite.
    BITMAP *library = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
    for (asset body : {data_jupiter, data_saturn})
        for (box b : {box{-300, -400, 1500}, box{-5000, -4000, 9000}, box{100, 50, 1025},
                      box{-29000, -100, 30001}}) {
            BITMAP *sprite = asset_bitmap(body);
            blit(background, buffer, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
            blit(background, library, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
            draw_stretched(sprite, buffer, b);
            masked_stretch_blit(sprite, library, 0, 0, 100, 100, static_cast<int>(b.left),
                                static_cast<int>(b.top), static_cast<int>(b.side),
                                static_cast<int>(b.side));
            for (int y = 0; y < WORLD_HEIGHT; y++)
                ASSERT_EQ(std::memcmp(buffer->line[y], library->line[y], WORLD_WIDTH * 2), 0)
                    << "box " << b.left << ", " << b.top << ", side " << b.side << ", row " << y;
        }
    destroy_bitmap(library);
}

// Boxes up to the screen's size are stretched exactly as the library's masked_stretch_blit
// stretches them, clipped at every edge, transparent pixels left out.
TEST(draw_stretched, draws_exactly_what_the_library_draws) {
    const int w = 320, h = 240;
    BITMAP *ours = create_bitmap(w, h), *library = create_bitmap(w, h);
    std::vector<long long> sides;
    // Takes every side up to 160, where a rounding slip shows soonest, then steps of 13. These end
    // at 1018, so the limit of 1024 is added by itself.
    for (long long side = 1; side <= 1024; side += side < 160 ? 1 : 13)
        sides.push_back(side);
    sides.push_back(1024);
    int cases = 0;
    for (asset body : {data_saturn, data_mercury})
        for (long long side : sides)
            for (int place = 0; place < 5; place++) {
                // In the middle, and over each edge in turn.
                const long long lefts[] = {w / 2 - side / 2, -side / 3, w - side / 2, 17, 40};
                const long long tops[] = {h / 2 - side / 2, 9, 33, -side / 2, h - side / 3};
                box b = {lefts[place], tops[place], side};
                BITMAP *sprite = asset_bitmap(body);
                clear_to_color(ours, makecol(0, 0, 80));
                clear_to_color(library, makecol(0, 0, 80));
                draw_stretched(sprite, ours, b);
                masked_stretch_blit(sprite, library, 0, 0, sprite->w, sprite->h,
                                    static_cast<int>(b.left), static_cast<int>(b.top),
                                    static_cast<int>(side), static_cast<int>(side));
                for (int y = 0; y < h; y++)
                    ASSERT_EQ(std::memcmp(ours->line[y], library->line[y], w * 2), 0)
                        << "box " << b.left << ", " << b.top << ", side " << side << ", row " << y;
                cases++;
            }
    // Guards against loops that silently run short: 227 sides, five places and two sprites make
    // 2270 cases.
    EXPECT_EQ(cases, 2 * 5 * static_cast<int>(sides.size()));
    destroy_bitmap(ours);
    destroy_bitmap(library);
}

// A series of erases leaves what copying every box would, however the boxes overlap; a box
// within one already copied is not copied again.
TEST_F(view_test, an_eraser_copies_what_every_box_would) {
    BITMAP *expected = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
    srand(5);
    auto any = [](int n) { return rand() % n; };
    for (int series = 0; series < 50; series++) {
        clear_to_color(buffer, makecol(0, 255, 0));
        clear_to_color(expected, makecol(0, 255, 0));
        eraser erase(background, buffer);
        for (int i = 0; i < 6; i++) {
            // A third of the boxes may be up to 1999 wide and swallow others; the rest stay below
            // 120. Corners from -200 let boxes hang over the edges, and a side of 0 can occur too.
            // Values in braces are evaluated left to right, which keeps the sequence of random
            // numbers fixed.
            box b = {any(1400) - 200, any(1100) - 200, any(3) == 0 ? any(2000) : any(120)};
            erase.copy(b);
            copy_box(background, expected, b);
        }
        for (int y = 0; y < WORLD_HEIGHT; y++)
            ASSERT_EQ(std::memcmp(buffer->line[y], expected->line[y], WORLD_WIDTH * 2), 0)
                << "series " << series << ", row " << y;
    }
    destroy_bitmap(expected);

    clear_to_color(buffer, makecol(0, 255, 0));
    eraser erase(background, buffer);
    erase.copy({100, 100, 300});
    // The red dot is a marker: it survives as long as nothing is copied over it. The box at 120
    // lies within the first, which covers 100 to 399, and must leave it; the one at 50 reaches
    // beyond and must wipe it out.
    putpixel(buffer, 150, 150, makecol(255, 0, 0));
    erase.copy({120, 120, 50});
    EXPECT_EQ(colour_at(buffer, 150, 150), in16(255, 0, 0));
    erase.copy({50, 50, 400});
    EXPECT_EQ(colour_at(buffer, 150, 150), in16(0, 0, 80)) << "a larger box is copied";
}

// After a box, a second one that starts inside it but reaches out of it on one side is copied,
// at least where it reaches out.
TEST_F(view_test, an_eraser_copies_a_box_that_reaches_out_of_the_largest_one_so_far) {
    struct row {
        const char *what;
        box second;
        int x, y; // a pixel of the second box outside the first
    };
    // The first box covers 100 to 299 both ways, and each row crosses one side of it, the last row
    // all four. "Below", for example, spans rows 280 to 319, and its test pixel at y = 310 can
    // turn blue through the second copy alone.
    const row table[] = {
        {"below", {150, 280, 40}, 160, 310},    {"to the right", {280, 150, 40}, 310, 160},
        {"above", {150, 80, 40}, 160, 90},      {"to the left", {80, 150, 40}, 90, 160},
        {"all round", {50, 50, 400}, 420, 420},
    };
    for (const row &r : table) {
        SCOPED_TRACE(r.what);
        clear_to_color(buffer, makecol(0, 255, 0));
        eraser erase(background, buffer);
        erase.copy({100, 100, 200});
        erase.copy(r.second);
        EXPECT_EQ(colour_at(buffer, r.x, r.y), in16(0, 0, 80));
    }
}

// A magnified turned sprite is drawn a run of pixels at a time: it must come out exactly as the
// library draws it, edges, clipping and transparent pixels included.
TEST(draw_turned, draws_exactly_what_the_library_draws) {
    BITMAP *sprite = asset_bitmap(data_comet);
    const int w = 320, h = 240;
    BITMAP *ours = create_bitmap(w, h), *library = create_bitmap(w, h);
    // Angles are Allegro's 16.16 fixed point with 256 units to a full circle, so 64 << 16 is a
    // quarter turn and the last entry falls just short of a whole one. The loop below adds 24
    // scattered angles; its product wraps as unsigned and the remainder keeps it within one turn.
    std::vector<int> turns = {0, 1, 32 << 16, 64 << 16, 128 << 16, 192 << 16, (256 << 16) - 1};
    for (int i = 0; i < 24; i++)
        turns.push_back(static_cast<int>((i * 2654435761u) % (256u << 16)));
    const int centres[][2] = {{160, 120}, {-30, 40}, {350, 250}, {7, 233}, {300, -20}};
    int cases = 0;
    for (double zoom : {0.3, 1.0, 1.0001, 1.7, 3.3, 9.9, 86.4, 150.0})
        for (int turn : turns)
            for (const auto &c : centres) {
                // The sprite is 100 pixels wide, so going back by 50 * zoom puts its middle near
                // the chosen centre. Both routines take the corner of the unturned, scaled sprite.
                int left = static_cast<int>(c[0] - 50 * zoom);
                int top = static_cast<int>(c[1] - 50 * zoom);
                clear_to_color(ours, makecol(0, 0, 80));
                clear_to_color(library, makecol(0, 0, 80));
                draw_turned(sprite, ours, left, top, turn, zoom);
                rotate_scaled_sprite(library, sprite, left, top, turn, ftofix(zoom));
                for (int y = 0; y < h; y++)
                    ASSERT_EQ(std::memcmp(ours->line[y], library->line[y], w * 2), 0)
                        << "zoom " << zoom << ", turn " << turn << ", centre (" << c[0] << ", "
                        << c[1] << "), row " << y;
                cases++;
            }
    EXPECT_EQ(cases, 8 * 31 * 5);
    destroy_bitmap(ours);
    destroy_bitmap(library);
}

// A random number from lo to hi, spread evenly over their ratio.
double log_uniform(double lo, double hi) {
    // With lo = 1 and hi = 3000, a random fraction of 0.5 gives about 55, not 1500, so small zooms
    // come up as often as large ones.
    return lo * std::pow(hi / lo, rand() / double(RAND_MAX));
}

// Whenever a picture is said to cover the bitmap, drawing it leaves no pixel as it was. The
// bitmap starts in the mask colour, which no drawn pixel has.
TEST(covers, a_picture_said_to_cover_the_bitmap_sets_every_pixel) {
    const int w = 320, h = 240;
    BITMAP *dest = create_bitmap(w, h);
    const int mask = bitmap_mask_color(dest);
    auto untouched = [&] {
        int n = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                n += getpixel(dest, x, y) == mask;
        return n;
    };
    srand(11);
    int turned = 0, stretched = 0;
    BITMAP *comet = asset_bitmap(data_comet);
    for (int i = 0; i < 3000; i++) {
        // From small pictures to ones too large for the library, with the bitmap over any part.
        double zoom = log_uniform(1, 3000);
        int turn = rand() % (256 << 16);
        // The centre strays up to 60 * zoom from the bitmap's middle, while the sprite reaches 50
        // * zoom unturned, so some pictures miss part or all of the bitmap.
        long long cx =
            w / 2 + static_cast<long long>((rand() / double(RAND_MAX) - 0.5) * 120 * zoom);
        long long cy =
            h / 2 + static_cast<long long>((rand() / double(RAND_MAX) - 0.5) * 120 * zoom);
        long long left = cx - static_cast<long long>(50 * zoom);
        long long top = cy - static_cast<long long>(50 * zoom);
        // A refusal is passed over without a check: the test demands that a yes is right, not that
        // every covering picture is recognised.
        if (!turned_covers(comet, dest, left, top, turn, zoom))
            continue;
        clear_to_color(dest, mask);
        draw_turned(comet, dest, left, top, turn, zoom);
        ASSERT_EQ(untouched(), 0) << "zoom " << zoom << ", turn " << turn << ", at " << left << ", "
                                  << top;
        turned++;
    }
    for (asset body : {data_sun, data_saturn, data_earth})
        for (int i = 0; i < 1000; i++) {
            // The box's edges fall on the bitmap now and then.
            long long side = static_cast<long long>(log_uniform(500, 1e5));
            auto place = [side](int middle) {
                // The fraction runs from -0.1 to 1.1; between 0 and 1 the bitmap's middle lies
                // within the box, outside that range beyond its edge.
                double u = rand() / double(RAND_MAX) * 1.2 - 0.1;
                return middle - static_cast<long long>(side * u);
            };
            box b = {place(w / 2), place(h / 2), side};
            BITMAP *sprite = asset_bitmap(body);
            if (!stretched_covers(sprite, dest, b))
                continue;
            clear_to_color(dest, mask);
            draw_stretched(sprite, dest, b);
            ASSERT_EQ(untouched(), 0) << "box " << b.left << ", " << b.top << ", " << b.side;
            stretched++;
        }
    // Enough pictures were said to cover for the test to mean something.
    EXPECT_GT(turned, 200);
    EXPECT_GT(stretched, 300);
    destroy_bitmap(dest);
}

TEST_F(view_test, lines_far_off_the_screen_draw_only_what_shows) {
    int red = makecol(255, 0, 0);
    // 2^52 is far too large for an int but still exact in a double, so end points such as far + 5
    // keep their value in either type.
    const long long far = 1LL << 52;
    draw_segment(buffer, {-far, 100, far, 100}, red);
    for (int x : {0, 512, 1023})
        EXPECT_EQ(colour_at(buffer, x, 100), in16(255, 0, 0));
    draw_segment(buffer, {512, 384, INT_MAX, 384}, red);
    EXPECT_EQ(colour_at(buffer, 1023, 384), in16(255, 0, 0));
    // Clipping the far end must not move the near one: the line starts at 512, and the pixel
    // before it stays background.
    EXPECT_EQ(colour_at(buffer, 511, 384), in16(0, 0, 80));
    // Entirely off the screen: nothing changes.
    BITMAP *before = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
    // The copy already holds the lines drawn so far, so a difference can come from the next two
    // calls alone. The second of them lies in rows that are on the screen and must be dropped for
    // its x.
    blit(buffer, before, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
    draw_segment(buffer, {far, far, far + 5, far - 7}, red);
    draw_segment(buffer, {-far, 10, -far + 3, 20}, red);
    for (int y = 0; y < WORLD_HEIGHT; y++)
        ASSERT_EQ(std::memcmp(buffer->line[y], before->line[y], WORLD_WIDTH * 2), 0) << "row " << y;
    destroy_bitmap(before);
    draw_segment(buffer, {10, 10, 20, 30}, red); // an ordinary line, drawn as given
    EXPECT_EQ(colour_at(buffer, 10, 10), in16(255, 0, 0));
    EXPECT_EQ(colour_at(buffer, 20, 30), in16(255, 0, 0));
}

} // namespace
