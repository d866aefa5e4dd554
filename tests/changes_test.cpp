#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "shell/game.h"
#include "sim/planet.h"
#include "sim/random.h"
#include "tests/support.h"
#include "view/changes.h"
#include "view/view.h"

namespace {

class changes_test : public game_test {
  protected:
    void SetUp() override {
        game_test::SetUp();
        seed_random(11);
        g = new game(background, buffer);
        // Every finished game gets into the table: Enter shows the congratulation.
        for (int &s : g->scores.highscores)
            s = -100;
        g->scores.congratulation = [](scorekeeper &keeper, int place) {
            keeper.congratulate(shown, place);
        };
        shown = plain_bitmap(WORLD_WIDTH, WORLD_HEIGHT, 255, 0, 255);
        changed.watch(buffer);
    }
    void TearDown() override {
        changed.watch(nullptr);
        destroy_bitmap(shown);
        delete g;
        game_test::TearDown();
    }
    void run(const std::vector<int> &held) {
        for (int k : held)
            key[k] = 1;
        frame(*g, read_controls());
        for (int k : held)
            key[k] = 0;
    }
    // The first pixel where the screen differs from the buffer, as "x, y"; empty if none.
    std::string difference() {
        for (int y = 0; y < buffer->h; y++)
            if (std::memcmp(shown->line[y], buffer->line[y], buffer->w * 2) != 0)
                for (int x = 0; x < buffer->w; x++)
                    if (getpixel(shown, x, y) != getpixel(buffer, x, y))
                        return std::to_string(x) + ", " + std::to_string(y);
        return "";
    }
    game *g;
    static BITMAP *shown; // the screen
};

BITMAP *changes_test::shown;

// Every key of the game but Escape.
const int KEYS[] = {KEY_LEFT,   KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_SPACE, KEY_ENTER,
                    KEY_EQUALS, KEY_MINUS, KEY_0,  KEY_9,    KEY_TAB};

TEST_F(changes_test, the_screen_stays_a_copy_of_the_buffer_through_random_play) {
    std::mt19937 rng(2027);
    int frames = 0;
    while (frames < 6000) {
        std::vector<int> held;
        for (int k : KEYS)
            if (rng() % 4 == 0)
                held.push_back(k);
        // Mostly short holds, some long enough to take the view far in or out.
        int length = rng() % 10 == 0 ? 20 + rng() % 120 : 1 + rng() % 15;
        // One hold in ten lasts 20 to 139 frames, the others 1 to 15. Comparing after each frame
        // matters, as a later redraw could cover up a missed change.
        for (int i = 0; i < length; i++, frames++) {
            run(held);
            changed.copy(shown);
            ASSERT_EQ(difference(), "") << "after frame " << frames;
        }
    }
}

TEST_F(changes_test, a_frame_at_the_starting_view_copies_a_small_part_of_the_buffer) {
    run({KEY_ENTER});
    changed.copy(shown);
    for (int i = 0; i < 60; i++)
        run({KEY_SPACE}); // five comets in flight
    ASSERT_GE(g->comets.size(), 5u);
    changed.copy(shown);
    run({});
    long long copied = 0;
    for (const area &a : changed.parts())
        copied += a.size();
    // Without this, a frame that recorded nothing would pass the limit below.
    EXPECT_GT(copied, 0);
    EXPECT_LT(copied, buffer->w * buffer->h / 10);
}

TEST_F(changes_test, drawing_elsewhere_is_not_recorded_and_all_copies_everything) {
    changed.copy(shown);
    BITMAP *other = plain_bitmap(WORLD_WIDTH, WORLD_HEIGHT, 0, 0, 0);
    g->aimer.display(other);
    universe[SUN].display(other);
    EXPECT_TRUE(changed.parts().empty());
    destroy_bitmap(other);

    // Nothing is recorded at this point, so only `all` can make the copy cover the green.
    clear_to_color(shown, makecol(0, 255, 0));
    changed.all();
    changed.copy(shown);
    EXPECT_EQ(difference(), "");
}

} // namespace
