#include "shell/assets.h"
#include "sim/planet.h"
#include "tests/support.h"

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
