#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "shell/game.h"
#include "sim/planet.h"
#include "tests/support.h"

namespace {

class control_test : public game_test {
  protected:
    void SetUp() override {
        game_test::SetUp();
        srand(7);
        g = new game(background, buffer);
    }
    void TearDown() override {
        delete g;
        game_test::TearDown();
    }
    // Runs one frame with exactly these keys held.
    void run(std::vector<int> held = {}) {
        for (int k : {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_SPACE, KEY_ENTER})
            key[k] = 0;
        for (int k : held)
            key[k] = 1;
        frame(*g, read_controls());
    }
    void start() {
        run({KEY_ENTER});
        ASSERT_EQ(g->comets_left, COMETS_PER_GAME);
    }
    game *g;
};

TEST_F(control_test, the_first_enter_starts_a_game_of_fifteen_comets) {
    EXPECT_EQ(g->comets_left, 0);
    run();
    EXPECT_EQ(g->comets_left, 0) << "no game before Enter";
    start();
    run({KEY_ENTER});
    EXPECT_EQ(g->comets_left, COMETS_PER_GAME) << "Enter does nothing while aiming";
}

TEST_F(control_test, the_keypads_enter_starts_a_game_too) {
    run({KEY_ENTER_PAD});
    EXPECT_EQ(g->comets_left, COMETS_PER_GAME);
}

// Frames of held (1) and released (0) Space, and the frames on which a comet leaves.
struct cadence {
    const char *what;
    std::string space;
    // Frames are counted from 1.
    std::vector<int> shots;
};

// GoogleTest prints a failing case with this.
std::ostream &operator<<(std::ostream &out, const cadence &c) {
    return out << c.what;
}

class cadence_test : public control_test, public ::testing::WithParamInterface<cadence> {};

TEST_P(cadence_test, space_fires_on_the_eleventh_held_frame) {
    start();
    std::vector<int> shots;
    for (size_t i = 0; i < GetParam().space.size(); i++) {
        size_t before = g->comets.size();
        run(GetParam().space[i] == '1' ? std::vector<int>{KEY_SPACE} : std::vector<int>{});
        // A shot is seen as a longer list, so a comet that hit something on the very frame of a
        // shot would hide it. In "11111000111111" five held frames, three released and six held
        // put the eleventh held frame at 14.
        if (g->comets.size() > before)
            shots.push_back(static_cast<int>(i) + 1);
    }
    EXPECT_EQ(shots, GetParam().shots);
    EXPECT_EQ(g->comets_left, COMETS_PER_GAME - static_cast<int>(shots.size()));
}

INSTANTIATE_TEST_SUITE_P(
    table, cadence_test,
    ::testing::Values(cadence{"ten held frames do not fire", std::string(10, '1'), {}},
                      cadence{"held on, every eleventh frame", std::string(33, '1'), {11, 22, 33}},
                      cadence{"short presses add up", "11111000111111", {14}},
                      cadence{"released frames do not count", "1111100000000000000", {}}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST_F(control_test, a_shot_sends_the_aimed_comet_and_brings_a_new_one) {
    start();
    g->aimer.speed = 3.0;
    g->aimer.angle = 0.5;
    double x = g->aimer.x, y = g->aimer.y;
    // With no delay left, a single held frame fires.
    g->fire_delay = 0;
    run({KEY_SPACE});
    ASSERT_EQ(g->comets.size(), 1u);
    const comet &fired = g->comets.front();
    // The comet is not moved on the frame that fires it, so it still stands exactly where the
    // aimer was.
    EXPECT_EQ(fired.x, x);
    EXPECT_EQ(fired.y, y);
    EXPECT_DOUBLE_EQ(fired.vx, 3.0 * std::cos(0.5));
    EXPECT_DOUBLE_EQ(fired.vy, 3.0 * std::sin(0.5));
    EXPECT_NE(g->aimer.x, x) << "the aimer moved to a new place";
    EXPECT_EQ(g->aimer.speed, 2.0);
    EXPECT_EQ(g->fire_delay, FIRE_DELAY);

    // The next shot goes to the front of the list.
    g->fire_delay = 0;
    run({KEY_SPACE});
    ASSERT_EQ(g->comets.size(), 2u);
    // The reference still means the first comet, now at the back, so the container must keep
    // references valid when one is added at the front.
    EXPECT_EQ(g->comets.back().vx, fired.vx);
}

TEST_F(control_test, arrows_turn_and_change_speed) {
    start();
    double angle = g->aimer.angle;
    run({KEY_RIGHT});
    EXPECT_DOUBLE_EQ(g->aimer.angle, angle + 0.1);
    run({KEY_LEFT});
    run({KEY_LEFT});
    EXPECT_DOUBLE_EQ(g->aimer.angle, angle - 0.1);
    run({KEY_LEFT, KEY_RIGHT});
    // Both keys act and cancel out, but only up to rounding, hence the tolerance.
    EXPECT_NEAR(g->aimer.angle, angle - 0.1, 1e-12);

    run({KEY_UP, KEY_DOWN});
    // Up and Down held together do not cancel: 2.0 * 1.1 * 0.9 is 1.98.
    EXPECT_DOUBLE_EQ(g->aimer.speed, 2.0 * 1.1 * 0.9);
    run({KEY_DOWN});
    EXPECT_DOUBLE_EQ(g->aimer.speed, 2.0 * 1.1 * 0.9 * 0.9);

    // Up raises the speed until it is 10 or more: the last step ends below 11.
    g->aimer.speed = 2.0;
    // From 2.0 the sixteenth step gives about 9.19 and the seventeenth about 10.11; the remaining
    // 83 frames must leave it there.
    for (int i = 0; i < 100; i++)
        run({KEY_UP});
    EXPECT_GE(g->aimer.speed, 10.0);
    EXPECT_LT(g->aimer.speed, 11.0);
    g->aimer.speed = 9.5;
    run({KEY_UP});
    EXPECT_DOUBLE_EQ(g->aimer.speed, 10.45);
}

TEST_F(control_test, down_held_for_minutes_leaves_a_speed_that_up_raises) {
    start();
    // Unlimited, 10000 steps of 0.9 would take the speed far below the smallest normal double, to
    // zero, from which no factor of 1.1 could raise it.
    for (int i = 0; i < 10000; i++) // nearly three minutes
        run({KEY_DOWN});
    double slow = g->aimer.speed;
    EXPECT_TRUE(std::isnormal(slow)) << slow;
    run({KEY_UP});
    EXPECT_GT(g->aimer.speed, slow);
    EXPECT_EQ(g->aimer.speed, slow * 1.1);
}

// A comet placed so that the Sun's hit distance already covers it.
comet at_the_sun(game &g) {
    comet c = g.aimer;
    c.x = 30;
    c.y = 0;
    c.vx = c.vy = 0;
    return c;
}

TEST_F(control_test, a_comet_that_hits_is_scored_and_leaves_the_others_fly_on) {
    start();
    comet far = g->aimer;
    far.x = -900, far.y = -900, far.vx = far.vy = 0;
    // The hit is in the middle of the list, so taking it out must neither skip the comet after it
    // nor step one twice.
    g->comets = {far, at_the_sun(*g), far};
    run();
    ASSERT_EQ(g->comets.size(), 2u);
    EXPECT_EQ(g->scores.score, -1);
    EXPECT_EQ(g->scores.hits, 1);
    EXPECT_EQ(g->messages.lines[0], "Comet hit Sun. Score: -1");
    // They start at rest, so x changes only if this frame both speeds them up and moves them.
    for (const comet &c : g->comets)
        EXPECT_NE(c.x, -900.0) << "every comet is stepped once";
}

TEST_F(control_test, the_fifteenth_shot_leaves_the_new_aimer_without_an_arrow) {
    start();
    // Stands in for fourteen shots already fired: the next one is the last.
    g->comets_left = 1;
    g->fire_delay = 0;
    run({KEY_SPACE});
    EXPECT_EQ(g->comets_left, 0);
    int red = 0;
    // The whole buffer is searched for pure red, so nothing else drawn in this frame may use that
    // colour.
    for (int y = 0; y < 768; y++)
        for (int x = 0; x < 1024; x++)
            red += colour_at(buffer, x, y) == in16(255, 0, 0);
    EXPECT_EQ(red, 0);
    // All fired: the arrow keys do nothing any more.
    double angle = g->aimer.angle;
    run({KEY_RIGHT, KEY_SPACE});
    EXPECT_EQ(g->aimer.angle, angle);
    EXPECT_EQ(g->comets_left, 0);
}

TEST_F(control_test, enter_after_the_last_shot_ends_the_game_and_starts_the_next) {
    start();
    g->comets_left = 0;
    g->comets = {at_the_sun(*g), at_the_sun(*g)};
    g->comets.front().x = 900; // still flying
    // Two points now and -1 for the Sun in the next frame leave 1, the lowest score that beats a
    // table of zeros.
    g->scores.hit(1);
    g->scores.hit(1);
    run();
    EXPECT_EQ(g->scores.score, 1) << "comets in flight still score after the last shot";
    ASSERT_EQ(g->comets.size(), 1u);

    // A score of 1 beats the table's zeros: it is entered first and congratulated, here
    // without the screen.
    static std::vector<std::pair<int, int>> congratulated; // score and place
    congratulated.clear();
    // The list is static so that the lambda can reach it without a capture; it is cleared above
    // because it would outlive one run of the test.
    g->scores.congratulation = [](scorekeeper &keeper, int place) {
        congratulated.push_back({keeper.score, place});
    };
    // One comet is still flying; Enter ends the game all the same and drops it. The score must be
    // entered before it is reset, as the callback sees 1 and the checks below see 0.
    run({KEY_ENTER});
    EXPECT_EQ(congratulated, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(g->scores.highscores[0], 1);
    EXPECT_EQ(g->comets_left, COMETS_PER_GAME);
    EXPECT_TRUE(g->comets.empty());
    EXPECT_EQ(g->scores.score, 0);
    EXPECT_EQ(g->scores.hits, 0);
    for (int t : g->messages.timers)
        EXPECT_EQ(t, 0);
}

// The warm-up draws random numbers r = rand() / 2147483647 and steps every body but the Sun once
// for each draw below 0.99995, stopping at the first draw at or above it: some twenty thousand
// steps on average, so the planets start the game wherever that leaves them.
TEST_F(game_test, the_warm_up_steps_the_bodies_once_for_each_draw_below_0_99995) {
    for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        random_source same;
        same.seed_with(seed);
        int steps = 0;
        while (same.draw() / 2147483647.0 < 0.99995)
            steps++;
        int next = same.draw();
        ASSERT_GT(steps, 100) << "a seed that warms up for a while";
        create_planets();
        for (int i = 0; i < steps; i++)
            step_planets();
        const std::vector<planet> expected = universe;

        create_planets();
        seed_random(seed);
        warm_up();
        EXPECT_EQ(game_random.draw(), next)
            << "the warm-up stops at the first draw at or above 0.99995";
        for (size_t i = 0; i < universe.size(); i++) {
            EXPECT_EQ(universe[i].x, expected[i].x) << universe[i].name;
            EXPECT_EQ(universe[i].y, expected[i].y) << universe[i].name;
        }
    }
}

} // namespace
