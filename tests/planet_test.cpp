#include "sim/planet.h"
#include "tests/support.h"
#include "view/assets.h"

namespace {

using planet_test = game_test;

TEST_F(planet_test, the_sun_never_moves) {
    for (int i = 0; i < 5000; i++)
        step_planets();
    EXPECT_EQ(universe[SUN].x, 0.0);
    EXPECT_EQ(universe[SUN].y, 0.0);
    EXPECT_EQ(universe[SUN].vx, 0.0);
    EXPECT_EQ(universe[SUN].vy, 0.0);
}

// The bodies after the warm-up's usual 20,000 steps, to the last bit, as the gravity formulas
// give them step after step with this platform's maths library: a faster way of working them
// out must not change a single bit.
TEST_F(planet_test, twenty_thousand_steps_give_the_same_numbers_to_the_last_bit) {
    for (int i = 0; i < 20000; i++)
        step_planets();
    struct state {
        double x, y, vx, vy;
    };
    const state after[] = {
        {0x0p+0, 0x0p+0, 0x0p+0, 0x0p+0},
        {0x1.63b7d0ae4f22dp+5, 0x1.54f719edc9037p+6, -0x1.29aa942c2bb45p+2, 0x1.860de27e03ffap+1},
        {-0x1.4a69e3da7627dp+7, -0x1.3b2194c1777c7p+5, 0x1.f9024f9ccaa4ap-1, -0x1.07d822ada2bc9p+2},
        {-0x1.e4108ff0b205cp+7, 0x1.cc948ce525f5fp+5, -0x1.e7bd28f75e765p-1, -0x1.a9c01bb0e0b5p+1},
        {0x1.23875ab80f38cp+8, -0x1.571ad124d6434p+6, 0x1.dfef3e93da032p-1, 0x1.9520ba602afe4p+1},
        {-0x1.5d0a1b352d5c3p+10, 0x1.1f3af79de7bc6p+8, -0x1.3fcd3a5a5032bp-2,
         -0x1.7ccd7dd25f596p+0},
        {0x1.cf98728f368ep+10, 0x1.14f72adbfa9e8p+9, -0x1.75ceb569543fdp-2, 0x1.494241630e2f7p+0},
        {-0x1.a1ee53e6f5c4ap+12, 0x1.0219ed14d7d87p+9, -0x1.05601d5a73f67p-4,
         -0x1.328bb39446c07p-1},
        {-0x1.169702a87c799p+12, 0x1.82d2b79b41336p+12, -0x1.2016f2b160ea1p-1,
         -0x1.31207eff67c0ep-2},
        {-0x1.24e38032ce669p+9, 0x1.ecfbe5c5b1fc1p+12, -0x1.4baf9a2038e64p-1,
         -0x1.80e34a28faf11p-5},
    };
    for (size_t i = 0; i < universe.size(); i++) {
        EXPECT_EQ(universe[i].x, after[i].x) << universe[i].name;
        EXPECT_EQ(universe[i].y, after[i].y) << universe[i].name;
        EXPECT_EQ(universe[i].vx, after[i].vx) << universe[i].name;
        EXPECT_EQ(universe[i].vy, after[i].vy) << universe[i].name;
    }
}

TEST_F(planet_test, earths_first_step_falls_toward_the_sun) {
    universe[EARTH].process(EARTH);
    const planet &e = universe[EARTH];
    // The Sun's pull is 0.01 * 332950 / 200^2; the planets add only millionths.
    EXPECT_NEAR(e.vx, -0.0832375, 1e-4);
    EXPECT_NEAR(e.vy, 4.3, 1e-4);
    EXPECT_DOUBLE_EQ(e.x, 200.0 + e.vx);
    EXPECT_DOUBLE_EQ(e.y, e.vy);
}

TEST_F(planet_test, bodies_step_in_order_and_see_the_new_places_of_those_before) {
    std::vector<planet> before = universe;
    step_planets();
    std::vector<planet> after = universe;

    // Venus stepped alone, with Mercury already moved, lands exactly where the frame put it.
    universe = before;
    universe[1] = after[1];
    universe[2].process(2);
    EXPECT_EQ(universe[2].x, after[2].x);
    EXPECT_EQ(universe[2].vx, after[2].vx);

    // With Mercury still at its old place it would not.
    universe = before;
    universe[2].process(2);
    EXPECT_NE(universe[2].vx, after[2].vx);
}

TEST_F(planet_test, create_planets_makes_exactly_the_ten_bodies_from_any_vector) {
    struct row {
        const char *name;
        int size;
        double mass, x, vy;
        asset sprite;
    };
    const row table[] = {
        {"Sun", 100, 332950.0, 0.0, 0.0, data_sun},
        {"Mercury", 10, 0.06, 76.0, 7.0, data_mercury},
        {"Venus", 24, 0.82, 144.0, 5.0, data_venus},
        {"Earth", 30, 1.0, 200.0, 4.3, data_earth},
        {"Mars", 18, 0.11, 304.0, 3.3, data_mars},
        {"Jupiter", 60, 318.0, 1400.0, 1.55, data_jupiter},
        {"Saturn", 50, 95.0, 1908.0, 1.35, data_saturn},
        {"Uranus", 35, 14.6, 3844.0, 1.05, data_uranus},
        {"Neptune", 40, 17.2, 6012.0, 0.8, data_neptune},
        {"Pluto", 10, 0.01, 7900.0, 0.65, data_pluto},
    };
    for (size_t n : {0u, 3u, 10u, 25u}) {
        universe.assign(n, universe[0]);
        create_planets();
        ASSERT_EQ(universe.size(), 10u);
        for (int i = 0; i < 10; i++) {
            const planet &p = universe[i];
            EXPECT_EQ(p.name, table[i].name);
            EXPECT_EQ(p.size, table[i].size);
            EXPECT_EQ(p.mass, table[i].mass);
            EXPECT_EQ(p.x, table[i].x);
            EXPECT_EQ(p.y, 0.0);
            EXPECT_EQ(p.vx, 0.0);
            EXPECT_EQ(p.vy, table[i].vy);
            EXPECT_EQ(p.sprite, asset_bitmap(table[i].sprite));
        }
    }
}

} // namespace
