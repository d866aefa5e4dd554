// Whole frames on the game's own bitmaps: after every frame, the buffer shows what that frame
// drew over the starfield, and nothing that an earlier frame left behind.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "score/highscores.h"
#include "shell/game.h"
#include "sim/planet.h"
#include "sim/random.h"
#include "tests/support.h"
#include "view/assets.h"
#include "view/view.h"

namespace {

// Keys held for a number of frames.
struct hold {
    std::vector<int> keys;
    int frames;
};

struct scenario {
    const char *what;
    std::vector<hold> steps;
};

std::ostream &operator<<(std::ostream &out, const scenario &s) {
    return out << s.what;
}

const int KEYS[] = {KEY_LEFT,   KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_SPACE, KEY_ENTER,
                    KEY_EQUALS, KEY_MINUS, KEY_0,  KEY_9,    KEY_TAB};

// Space held long enough for n shots: the eleventh held frame fires.
hold fire(int n) {
    return {{KEY_SPACE}, 11 * n};
}

// A pixel of a bitmap of the screen's size, as an index.
int at(int x, int y) {
    return y * WORLD_WIDTH + x;
}

class frame_test : public ::testing::TestWithParam<scenario> {
  protected:
    void SetUp() override {
        reset_view_and_keys();
        create_planets();
        score_filename.clear(); // a table of zeros, nothing saved
        seed_random(7);
        background = asset_bitmap(data_background);
        buffer = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
        expected = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
        marker = create_bitmap(WORLD_WIDTH, WORLD_HEIGHT);
        blit(background, buffer, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
        g = new game(background, buffer);
        g->scores.congratulation = [](scorekeeper &, int) {};
        left_over.assign(WORLD_WIDTH * WORLD_HEIGHT, false);
    }
    void TearDown() override {
        delete g;
        destroy_bitmap(buffer);
        destroy_bitmap(expected);
        destroy_bitmap(marker);
    }

    // Runs one frame with exactly these keys held; false, with a failure, if the buffer then
    // shows anything but what this frame drew.
    bool run(const std::vector<int> &held) {
        for (int k : KEYS)
            key[k] = 0;
        key[KEY_P] = 0;
        for (int k : held)
            key[k] = 1;
        bool aiming = g->comets_left > 0;
        // The comet left after the last shot of a game goes with the next game's first aim.
        if (aiming)
            std::fill(left_over.begin(), left_over.end(), false);
        frame(*g, read_controls());
        frames++;
        // A paused frame draws nothing but its line, which the frame that goes on erases.
        if (g->paused)
            return true;
        bool arrow = aiming && g->comets_left > 0;
        draw_expected(aiming, arrow);
        bool clean = compare();
        // What may stay after this frame: the comet aimed after the last shot stays until the
        // next game.
        if (aiming && !arrow)
            mark_pixels([this](comet &a) { a.display(marker); }, left_over);
        return clean;
    }

    // The background with this frame's pictures stacked as the game stacks them: at the
    // bottom the aimed comet and its arrow, then the status box and the message lines, the
    // bodies, and on top the comets in flight. Every body and comet is drawn, even those that a
    // larger picture hides. The status box and the message lines redraw their whole areas
    // every frame and are checked on their own: those areas are taken from the buffer.
    void draw_expected(bool aiming, bool arrow) {
        blit(background, expected, 0, 0, 0, 0, WORLD_WIDTH, WORLD_HEIGHT);
        if (aiming) {
            comet a = g->aimer;
            if (arrow)
                a.display_arrow(expected);
            a.display(expected);
        }
        blit(buffer, expected, WORLD_WIDTH - 140, WORLD_HEIGHT - 40, WORLD_WIDTH - 140,
             WORLD_HEIGHT - 40, 140, 40);
        blit(buffer, expected, WORLD_WIDTH / 2 - 300, 10, WORLD_WIDTH / 2 - 300, 10, 600, 30);
        for (planet &p : universe)
            p.display(expected);
        for (comet c : g->comets)
            c.display(expected);
    }

    // Every pixel where the buffer differs from the expected picture must be part of the comet
    // left after the last shot.
    bool compare() {
        int wrong = 0, first_x = 0, first_y = 0;
        for (int y = 0; y < WORLD_HEIGHT; y++) {
            if (std::memcmp(buffer->line[y], expected->line[y], WORLD_WIDTH * 2) == 0)
                continue;
            for (int x = 0; x < WORLD_WIDTH; x++) {
                int c = getpixel(buffer, x, y);
                if (c == getpixel(expected, x, y) || left_over[at(x, y)])
                    continue;
                if (wrong++ == 0)
                    first_x = x, first_y = y;
            }
        }
        if (wrong == 0)
            return true;
        ADD_FAILURE() << "after frame " << frames << ", " << wrong
                      << " pixels show neither this frame's pictures nor the background; the "
                         "first at ("
                      << first_x << ", " << first_y << ") shows "
                      << colour_at(buffer, first_x, first_y) << " instead of "
                      << colour_at(expected, first_x, first_y);
        return false;
    }

    // Marks the pixels that `draw` sets when it draws a copy of the aimed comet.
    template <class F> void mark_pixels(F draw, std::vector<bool> &mask) {
        const int clear = bitmap_mask_color(marker);
        clear_to_color(marker, clear);
        comet a = g->aimer;
        draw(a);
        for (int y = 0; y < WORLD_HEIGHT; y++) {
            const auto *row = reinterpret_cast<const uint16_t *>(marker->line[y]);
            for (int x = 0; x < WORLD_WIDTH; x++)
                if (row[x] != clear)
                    mask[at(x, y)] = true;
        }
    }

    BITMAP *background; // the game's starfield
    BITMAP *buffer;
    BITMAP *expected;
    BITMAP *marker;
    game *g;
    int frames = 0;
    kept_globals kept;
    std::vector<bool> left_over; // the comet aimed after the last shot, while all are fired
};

TEST_P(frame_test, leaves_on_the_buffer_only_what_the_frame_draws) {
    ASSERT_TRUE(run({KEY_ENTER}));
    ASSERT_EQ(g->comets_left, COMETS_PER_GAME);
    for (const hold &h : GetParam().steps)
        for (int i = 0; i < h.frames; i++)
            ASSERT_TRUE(run(h.keys)) << "keys held at step " << &h - GetParam().steps.data();
}

// Sets of keys held for random numbers of frames, the same every run; with `pauses`, P too.
std::vector<hold> random_keys(int steps, bool pauses = false) {
    std::mt19937 random(pauses ? 13 : 11);
    std::vector<hold> out;
    for (int i = 0; i < steps; i++) {
        hold h = {{}, static_cast<int>(random() % 12) + 1};
        for (int k : KEYS)
            if (random() % (k == KEY_TAB || k == KEY_ENTER ? 12 : 4) == 0)
                h.keys.push_back(k);
        if (pauses && random() % 3 == 0)
            h.keys.push_back(KEY_P);
        out.push_back(h);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    table, frame_test,
    ::testing::Values(
        scenario{"minus held for two seconds then Tab",
                 {fire(3), {{KEY_MINUS}, 120}, {{KEY_TAB}, 1}, {{}, 30}}},
        scenario{"zoom in and out while turning and changing speed",
                 {fire(2),
                  {{KEY_EQUALS, KEY_RIGHT}, 30},
                  {{KEY_MINUS, KEY_UP}, 40},
                  {{KEY_TAB, KEY_LEFT, KEY_DOWN}, 3},
                  {{}, 10}}},
        scenario{"bodies magnified until the Sun fills the screen then shrunk",
                 {fire(2), {{KEY_0}, 70}, {{KEY_9}, 90}, {{KEY_TAB}, 1}, {{}, 5}}},
        scenario{"shots in frames that also turn, change speed and zoom",
                 {{{KEY_SPACE, KEY_RIGHT, KEY_UP, KEY_EQUALS}, 23},
                  {{KEY_SPACE, KEY_LEFT, KEY_DOWN, KEY_MINUS}, 23},
                  {{KEY_SPACE, KEY_9, KEY_TAB}, 11}}},
        scenario{
            "the last shot then zoom while all are fired then the next game",
            {fire(COMETS_PER_GAME), {{KEY_MINUS}, 30}, {{KEY_0}, 10}, {{KEY_ENTER}, 1}, {{}, 5}}},
        scenario{"a pause with every key held while comets fly then play on",
                 {fire(2),
                  {{KEY_RIGHT, KEY_UP}, 5},
                  {{KEY_P}, 1},
                  {{KEY_SPACE, KEY_EQUALS, KEY_LEFT, KEY_0, KEY_ENTER}, 20},
                  {{}, 3},
                  {{KEY_P}, 1},
                  {{KEY_SPACE, KEY_LEFT}, 15},
                  {{}, 5}}},
        scenario{"a pause after the last shot then zoom and the next game",
                 {fire(COMETS_PER_GAME),
                  {{KEY_P}, 1},
                  {{}, 5},
                  {{KEY_P}, 1},
                  {{KEY_MINUS}, 5},
                  {{KEY_ENTER}, 1},
                  {{}, 5}}},
        scenario{"random keys", random_keys(40)},
        scenario{"random keys and pauses", random_keys(60, true)}),
    [](const auto &info) {
        std::string name = info.param.what;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

} // namespace
