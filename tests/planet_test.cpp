#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <vector>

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

// The gravity step as the rules say it, written out plainly: every body but the Sun, in index
// order, is pulled by each other body in index order, 0.01 * mass / d^2 toward it, and then
// moves by its new velocity.
struct body {
    double mass, x, y, vx, vy;
};

void reference_step(std::vector<body> &b) {
    for (size_t p = 1; p < b.size(); p++) {
        for (size_t q = 0; q < b.size(); q++) {
            if (q == p)
                continue;
            double d = std::sqrt((b[q].y - b[p].y) * (b[q].y - b[p].y) +
                                 (b[q].x - b[p].x) * (b[q].x - b[p].x));
            double a = std::atan2(b[p].y - b[q].y, b[p].x - b[q].x);
            b[p].vx -= std::cos(a) * b[q].mass / (d * d) * 0.01;
            b[p].vy -= std::sin(a) * b[q].mass / (d * d) * 0.01;
        }
        b[p].x += b[p].vx;
        b[p].y += b[p].vy;
    }
}

// The warm-up's usual 20,000 steps give the numbers of the plain step to the last bit: a faster
// way of working them out must not change a single bit.
TEST_F(planet_test, twenty_thousand_steps_give_the_numbers_of_the_plain_step_to_the_last_bit) {
    std::vector<body> expected;
    for (const planet &p : universe)
        expected.push_back({p.mass, p.x, p.y, p.vx, p.vy});
    for (int i = 0; i < 20000; i++) {
        step_planets();
        reference_step(expected);
    }
    for (size_t i = 0; i < universe.size(); i++) {
        EXPECT_EQ(universe[i].x, expected[i].x) << universe[i].name;
        EXPECT_EQ(universe[i].y, expected[i].y) << universe[i].name;
        EXPECT_EQ(universe[i].vx, expected[i].vx) << universe[i].name;
        EXPECT_EQ(universe[i].vy, expected[i].vy) << universe[i].name;
    }
    EXPECT_NE(universe[1].x, 76.0) << "the steps moved the planets";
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

// The solar system a player meets: the Sun and the nine planets in their order outward, each
// drawn with the picture the datafile names after it. The planets start on the +x axis moving
// along +y, clockwise on the screen, each on an orbit that keeps it between half and twice its
// starting distance from the Sun: with the Sun's pull g = 0.01 * M / r^2 at distance r and a
// speed v across it, the far side of the orbit lies at r * k / (2 - k), k = v^2 / (g r), so k
// lies between 2/3 and 4/3. World units are set by the Earth, 200 from the Sun, and masses are
// in Earth masses: the Sun's is 332,950, and the planets weigh in the order of the real ones.
TEST_F(planet_test, create_planets_makes_the_solar_system_from_any_vector) {
    const char *const names[] = {"Sun",     "Mercury", "Venus",  "Earth",   "Mars",
                                 "Jupiter", "Saturn",  "Uranus", "Neptune", "Pluto"};
    const char *const heaviest_first[] = {"Jupiter", "Saturn", "Neptune", "Uranus", "Earth",
                                          "Venus",   "Mars",   "Mercury", "Pluto"};
    for (size_t n : {0u, 3u, 10u, 25u}) {
        universe.assign(n, universe[0]);
        create_planets();
        ASSERT_EQ(universe.size(), 10u);
        std::map<std::string, double> mass;
        for (int i = 0; i < 10; i++) {
            const planet &p = universe[i];
            SCOPED_TRACE(names[i]);
            EXPECT_EQ(p.name, names[i]);
            std::string picture = "data_" + p.name;
            std::transform(picture.begin(), picture.end(), picture.begin(), ::tolower);
            EXPECT_EQ(p.sprite, find_datafile_object(datafile, picture.c_str())->dat);
            EXPECT_GT(p.size, 0);
            mass[p.name] = p.mass;
            if (i == SUN) {
                EXPECT_EQ(p.x, 0.0);
                EXPECT_EQ(p.vx, 0.0);
                EXPECT_EQ(p.vy, 0.0);
                continue;
            }
            EXPECT_GT(p.x, universe[i - 1].x) << "outward in index order";
            EXPECT_EQ(p.y, 0.0);
            EXPECT_EQ(p.vx, 0.0);
            double k = p.vy * p.vy / (0.01 * universe[SUN].mass / p.x);
            EXPECT_GT(k, 2.0 / 3);
            EXPECT_LT(k, 4.0 / 3);
        }
        EXPECT_EQ(universe[SUN].y, 0.0);
        EXPECT_EQ(universe[EARTH].x, 200.0);
        EXPECT_EQ(universe[EARTH].mass, 1.0);
        EXPECT_EQ(universe[SUN].mass, 332950.0);
        for (int i = 1; i < 9; i++)
            EXPECT_GT(mass[heaviest_first[i - 1]], mass[heaviest_first[i]]) << heaviest_first[i];
    }
}

} // namespace
