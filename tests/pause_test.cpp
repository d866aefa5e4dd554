#include <cstring>
#include <vector>

#include "input/requests.h"
#include "input/wait.h"
#include "shell/game.h"
#include "sim/planet.h"
#include "sim/random.h"
#include "tests/support.h"
#include "view/changes.h"
#include "view/view.h"

namespace {

const int PLAY_KEYS[] = {KEY_LEFT,   KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_SPACE, KEY_ENTER,
                         KEY_EQUALS, KEY_MINUS, KEY_0,  KEY_9,    KEY_TAB};

// Everything that a frame can move, count or change.
std::vector<double> state(const game &g) {
    std::vector<double> s;
    for (const planet &p : universe)
        s.insert(s.end(), {p.x, p.y, p.vx, p.vy});
    for (const comet &c : g.comets)
        s.insert(s.end(), {c.x, c.y, c.vx, c.vy, c.angle});
    s.insert(s.end(), {g.aimer.x, g.aimer.y, g.aimer.angle, g.aimer.speed, scale, planet_scale});
    s.insert(s.end(), {double(g.comets_left), double(g.fire_delay), double(g.scores.score),
                       double(g.scores.hits)});
    for (int t : g.messages.timers)
        s.push_back(t);
    return s;
}

class pause_test : public game_test {
  protected:
    void SetUp() override {
        game_test::SetUp();
        score_filename.clear(); // a table of zeros, nothing saved
        seed_random(7);
        take_pause_request();
        g = new game(background, buffer);
        shown = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
        changed.watch(buffer);
    }
    void TearDown() override {
        changed.watch(nullptr);
        take_pause_request();
        destroy_bitmap(shown);
        delete g;
        game_test::TearDown();
    }
    // Runs one frame with exactly these keys held, and copies what it changed to `shown`.
    void run(std::vector<int> held = {}) {
        for (int k : PLAY_KEYS)
            key[k] = 0;
        key[KEY_P] = 0;
        for (int k : held)
            key[k] = 1;
        frame(*g, read_controls());
        copied = changed.parts().size();
        changed.copy(shown);
    }
    bool says_paused() { return shows_text(buffer, PAUSED, 512, 380, {255, 255, 255}, true); }
    // A game in play: comets in flight, a message counting down, Space held for five frames.
    void play() {
        run({KEY_ENTER});
        for (int i = 0; i < 2; i++) {
            g->fire_delay = 0;
            run({KEY_SPACE});
        }
        g->messages.message("Comet hit Mars. Score: 5");
        for (int i = 0; i < 5; i++)
            run({KEY_SPACE});
        ASSERT_EQ(g->comets.size(), 2u);
        ASSERT_EQ(g->fire_delay, FIRE_DELAY - 5);
    }
    game *g;
    BITMAP *shown; // the screen, which the frames' changes are copied to
    size_t copied = 0;
};

TEST_F(pause_test, p_stops_all_that_moves_and_counts_until_p_again) {
    play();
    run({KEY_P, KEY_SPACE});
    ASSERT_TRUE(g->paused);
    EXPECT_TRUE(says_paused()) << "in the middle of the screen, white on black";
    const std::vector<double> still = state(*g);
    BITMAP *picture = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
    blit(buffer, picture, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);

    // Every key of play held: nothing moves, turns, fires, zooms or counts down, and there is
    // nothing to copy to the screen.
    std::vector<int> all(std::begin(PLAY_KEYS), std::end(PLAY_KEYS));
    for (int i = 0; i < 30; i++) {
        run(i % 2 ? all : std::vector<int>{});
        ASSERT_TRUE(g->paused) << "frame " << i;
        ASSERT_EQ(state(*g), still) << "frame " << i;
        ASSERT_EQ(copied, 0u) << "frame " << i;
    }
    for (int y = 0; y < WORLD_HEIGHT; y++)
        ASSERT_EQ(std::memcmp(buffer->line[y], picture->line[y], WORLD_WIDTH * 2), 0) << y;
    destroy_bitmap(picture);

    run({KEY_P});
    EXPECT_FALSE(g->paused);
    EXPECT_FALSE(says_paused());
    EXPECT_NE(state(*g), still) << "the game goes on in the same frame";
    EXPECT_EQ(g->messages.timers[0], messenger::LIFE - 5 - 1);
    // The five frames of Space before the pause still count: the sixth held frame fires.
    for (int i = 0; i < 5; i++)
        run({KEY_SPACE});
    EXPECT_EQ(g->comets.size(), 2u);
    run({KEY_SPACE});
    EXPECT_EQ(g->comets.size(), 3u);
}

TEST_F(pause_test, a_held_p_counts_once_and_no_other_key_lets_the_game_go_on) {
    play();
    for (int i = 0; i < 10; i++)
        run({KEY_P});
    EXPECT_TRUE(g->paused);
    std::vector<int> all(std::begin(PLAY_KEYS), std::end(PLAY_KEYS));
    for (int i = 0; i < 5; i++)
        run(all);
    EXPECT_TRUE(g->paused);
    run();
    run({KEY_P});
    EXPECT_FALSE(g->paused);
}

// The window lost the keyboard: the game stops and waits for P.
TEST_F(pause_test, the_desktop_pauses_the_game_until_p) {
    play();
    request_pause();
    run({KEY_LEFT});
    ASSERT_TRUE(g->paused);
    EXPECT_TRUE(says_paused());
    request_pause();
    run();
    EXPECT_TRUE(g->paused) << "asked again while paused, it stays paused";
    run({KEY_P});
    EXPECT_FALSE(g->paused);
    run();
    EXPECT_FALSE(g->paused) << "each request pauses once";
}

// The player who answers the prompt or a high-score screen is at the game, wherever the
// keyboard went while it waited.
TEST_F(pause_test, a_key_that_answers_a_wait_drops_the_desktops_request) {
    request_pause();
    simulate_keypress(KEY_A << 8 | 'a');
    ASSERT_TRUE(wait_for_key(ANY_KEY));
    run();
    EXPECT_FALSE(g->paused);
}

// The key that answered the prompt may still be held in the first frame.
TEST_F(pause_test, a_p_held_since_the_prompt_does_not_pause) {
    run({KEY_P});
    EXPECT_FALSE(g->paused);
    run();
    run({KEY_P});
    EXPECT_TRUE(g->paused);
}

// The key that answered the congratulation may still be held in the next game's first frame:
// it is no press of P. (Escape there quits, as the frame loop reads it.)
TEST_F(pause_test, a_p_that_answered_the_congratulation_does_not_pause_the_next_game) {
    run({KEY_ENTER});
    g->comets_left = 0;
    g->scores.score = 5; // a table of zeros: it gets in
    g->scores.congratulation = [](scorekeeper &, int) { key[KEY_P] = 1; };
    run({KEY_ENTER});
    ASSERT_EQ(g->comets_left, COMETS_PER_GAME) << "the next game started";
    run({KEY_P});
    EXPECT_FALSE(g->paused);
    run();
    run({KEY_P});
    EXPECT_TRUE(g->paused) << "the next press pauses";
}

} // namespace
