#include "tests/support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "input/controls.h"
#include "score/highscores.h"
#include "sim/planet.h"
#include "sound/sound.h"
#include "tests/headless.h"
#include "view/assets.h"
#include "view/changes.h"
#include "view/view.h"

BITMAP *plain_bitmap(int w, int h, int r, int g, int b) {
    BITMAP *bmp = create_bitmap(w, h);
    clear_to_color(bmp, makecol(r, g, b));
    return bmp;
}

std::string text_from_child(const std::function<std::string()> &work) {
    int out[2];
    if (pipe(out) != 0) {
        ADD_FAILURE() << "no pipe";
        return "";
    }
    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        alarm(20);
        std::string text = work();
        ssize_t n = ::write(out[1], text.data(), text.size());
        _exit(n == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(out[1]);
    std::string text;
    char block[4096];
    for (ssize_t n; (n = ::read(out[0], block, sizeof block)) > 0;)
        text.append(block, n);
    close(out[0]);
    int status;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child hung or failed";
    return text;
}

int children_failing(int n,
                     const std::function<bool(int child, const std::function<void()> &go)> &work) {
    int go[2];
    if (pipe(go) != 0) {
        ADD_FAILURE() << "no pipe";
        return n;
    }
    std::vector<pid_t> children;
    for (int i = 0; i < n; i++) {
        pid_t child = fork();
        if (child == 0) {
            close(go[1]);
            // The pipe ends, and the read with it, once the parent has started every child.
            auto wait_for_all = [&] {
                char start;
                while (::read(go[0], &start, 1) < 0 && errno == EINTR)
                    ;
            };
            _exit(work(i, wait_for_all) ? 0 : 1);
        }
        children.push_back(child);
    }
    close(go[0]);
    close(go[1]);
    int failed = 0;
    for (pid_t child : children) {
        int status;
        waitpid(child, &status, 0);
        failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    return failed;
}

// Draws the text on a scratch bitmap as a mask, then compares pixel by pixel: where the mask is
// set the target must show the colour, elsewhere black.
bool shows_text(BITMAP *bmp, const char *text, int x, int y, rgb colour, bool centred) {
    int w = text_length(font, text), h = text_height(font);
    if (centred)
        x -= w / 2;
    BITMAP *ink = create_bitmap(w, h);
    clear_bitmap(ink);
    textout_ex(ink, font, text, 0, 0, makecol(255, 255, 255), -1);
    // Passed through 16 bits first, because pixels read back have lost their low bits and would
    // not equal the 8-bit colour.
    rgb want = in16(colour.r, colour.g, colour.b);
    bool same = true;
    for (int dy = 0; dy < h && same; dy++)
        for (int dx = 0; dx < w && same; dx++)
            same = colour_at(bmp, x + dx, y + dy) == (getpixel(ink, dx, dy) ? want : in16(0, 0, 0));
    destroy_bitmap(ink);
    return same;
}

void reset_view_and_keys() {
    scale = START_SCALE;
    planet_scale = START_PLANET_SCALE;
    // Allegro declares the key array volatile, which memset does not accept, hence the cast.
    std::memset(const_cast<char *>(key), 0, KEY_MAX);
    // Without a keyboard driver, readkey leaves the key it returns in the queue.
    clear_keybuf();
}

kept_globals::kept_globals()
    : score_filename(::score_filename), scale(::scale), planet_scale(::planet_scale),
      keys(key, key + KEY_MAX), random(game_random), sound(sound_switch_now()) {}

kept_globals::~kept_globals() {
    ::score_filename = score_filename;
    ::scale = scale;
    ::planet_scale = planet_scale;
    std::copy(keys.begin(), keys.end(), const_cast<char *>(key));
    game_random = random;
    set_sound_switch(sound);
}

void game_test::SetUp() {
    reset_view_and_keys();
    score_filename.clear();
    create_planets();
    background = plain_bitmap(WORLD_WIDTH, WORLD_HEIGHT, 0, 0, 80);
    buffer = plain_bitmap(WORLD_WIDTH, WORLD_HEIGHT, 0, 0, 80);
}

// The fixture's kept member is destroyed after this, so its values replace the ones reset here.
void game_test::TearDown() {
    destroy_bitmap(background);
    destroy_bitmap(buffer);
    reset_view_and_keys();
}

namespace {

// The globals that tests set, as they stand between tests.
struct globals {
    std::string score_filename;
    double scale, planet_scale;
    std::vector<char> keys;
    std::vector<std::vector<int>> control_keys;
    void (*after_copy)(BITMAP *);
    DATAFILE *datafile;
    bool has_home;
    std::string home;
    random_source random;
    sound_switch sound;

    static globals now() {
        const char *home = std::getenv("HOME");
        globals g;
        g.score_filename = ::score_filename;
        g.scale = ::scale;
        g.planet_scale = ::planet_scale;
        g.keys.assign(key, key + KEY_MAX);
        g.control_keys.assign(std::begin(::control_keys), std::end(::control_keys));
        g.after_copy = ::after_copy;
        g.datafile = ::datafile;
        g.has_home = home != nullptr;
        g.home = home ? home : "";
        g.random = game_random;
        g.sound = sound_switch_now();
        return g;
    }
};

// Fails a test that leaves a global otherwise than it found it: the next test, whichever it
// is, would start from it. Tests run in any order (--gtest_shuffle) and again
// (--gtest_repeat).
class leaves_globals_alone : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { before = globals::now(); }
    void OnTestEnd(const ::testing::TestInfo &) override {
        globals after = globals::now();
        auto check = [](bool same, const char *what) {
            if (!same)
                ADD_FAILURE() << "the test left " << what << " changed";
        };
        check(after.score_filename == before.score_filename, "score_filename");
        check(after.scale == before.scale && after.planet_scale == before.planet_scale, "the view");
        check(after.keys == before.keys, "the keys held");
        check(after.control_keys == before.control_keys, "the keys of the controls");
        check(after.after_copy == before.after_copy, "after_copy");
        check(after.datafile == before.datafile, "the datafile");
        check(after.has_home == before.has_home && after.home == before.home, "HOME");
        check(after.random.seed == before.random.seed &&
                  after.random.drawn == before.random.drawn &&
                  std::equal(std::begin(after.random.ring), std::end(after.random.ring),
                             std::begin(before.random.ring)),
              "the game's random numbers");
        check(after.sound.on == before.sound.on && after.sound.m_held == before.sound.m_held,
              "the sound switch");
    }
    globals before;
};

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    start_headless(ZARVOK_DAT);
    ::testing::UnitTest::GetInstance()->listeners().Append(new leaves_globals_alone);
    return RUN_ALL_TESTS();
}
END_OF_MAIN()
