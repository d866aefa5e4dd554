#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "input/controls.h"
#include "input/gamepad.h"
#include "input/wait.h"
#include "shell/game.h"
#include "sim/planet.h"
#include "sim/random.h"
#include "tests/pad.h"
#include "tests/support.h"
#include "view/view.h"

namespace {

_DRIVER_INFO pad_list[] = {{PAD_DRIVER, &pad_driver, TRUE}, {0, nullptr, 0}};
_DRIVER_INFO *pad_drivers() {
    return pad_list;
}

// The tests' pad where the library looks for joystick drivers, installed as the game installs
// a gamepad; taken away again, with the library's own list, at the end.
class plugged_pad {
  public:
    explicit plugged_pad(int axes = PAD_AXES) : library_drivers(system_driver->joystick_drivers) {
        pad = resting_pad();
        pad.axes = axes;
        system_driver->joystick_drivers = pad_drivers;
        install_gamepad();
        poll_gamepad();
    }
    ~plugged_pad() {
        remove_joystick();
        system_driver->joystick_drivers = library_drivers;
        pad = resting_pad();
        pad_feed = nullptr;
        poll_gamepad();
    }

  private:
    _DRIVER_INFO *(*library_drivers)();
};

std::set<control> held_controls() {
    std::set<control> on;
    for (int c = 0; c < CONTROLS; c++)
        if (held(static_cast<control>(c)))
            on.insert(static_cast<control>(c));
    return on;
}

// What the player does with the pad, and the controls it holds.
struct move {
    const char *what;
    std::vector<std::pair<int, int>> axes; // axis, position
    std::vector<int> buttons;
    std::set<control> held;
};

std::ostream &operator<<(std::ostream &out, const move &m) {
    return out << m.what;
}

class pad_mapping_test : public ::testing::TestWithParam<move> {
  protected:
    void SetUp() override { reset_view_and_keys(); }
};

// The left stick and the d-pad aim; the first six buttons play; the right stick, the triggers
// (which rest at one end) and the other buttons do nothing.
TEST_P(pad_mapping_test, holds_its_controls_and_no_others) {
    plugged_pad plugged;
    EXPECT_EQ(held_controls(), std::set<control>{}) << "a pad at rest holds nothing";
    for (auto [axis, position] : GetParam().axes)
        pad.axis[axis] = position;
    for (int b : GetParam().buttons)
        pad.button[b] = true;
    EXPECT_EQ(held_controls(), std::set<control>{}) << "the pad is read when polled";
    poll_gamepad();
    EXPECT_EQ(held_controls(), GetParam().held);
    pad = resting_pad();
    poll_gamepad();
    EXPECT_EQ(held_controls(), std::set<control>{}) << "released";
}

INSTANTIATE_TEST_SUITE_P(
    table, pad_mapping_test,
    ::testing::Values(
        move{"left stick left", {{LEFT_X, -128}}, {}, {TURN_LEFT}},
        move{"left stick right", {{LEFT_X, 128}}, {}, {TURN_RIGHT}},
        move{"left stick up", {{LEFT_Y, -128}}, {}, {SPEED_UP}},
        move{"left stick down", {{LEFT_Y, 100}}, {}, {SPEED_DOWN}},
        move{"left stick up and right", {{LEFT_X, 90}, {LEFT_Y, -90}}, {}, {TURN_RIGHT, SPEED_UP}},
        move{"left stick nudged", {{LEFT_X, 40}, {LEFT_Y, -60}}, {}, {}},
        move{"d-pad left", {{DPAD_X, -128}}, {}, {TURN_LEFT}},
        move{"d-pad right", {{DPAD_X, 128}}, {}, {TURN_RIGHT}},
        move{"d-pad up", {{DPAD_Y, -128}}, {}, {SPEED_UP}},
        move{"d-pad down", {{DPAD_Y, 128}}, {}, {SPEED_DOWN}},
        move{"right stick and triggers",
             {{RIGHT_X, 128}, {RIGHT_Y, -128}, {LEFT_TRIGGER, 128}, {RIGHT_TRIGGER, 0}},
             {},
             {}},
        move{"first button", {}, {0}, {FIRE}}, move{"second button", {}, {1}, {NEW_GAME}},
        move{"third button", {}, {2}, {NORMAL_VIEW}}, move{"fourth button", {}, {3}, {PAUSE}},
        move{"left shoulder", {}, {4}, {ZOOM_OUT}}, move{"right shoulder", {}, {5}, {ZOOM_IN}},
        move{"the other buttons", {}, {6, 7, 8, 9, 10}, {}},
        move{"fire while turning", {{DPAD_X, 128}}, {0}, {TURN_RIGHT, FIRE}}),
    [](const auto &info) {
        std::string name = info.param.what;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

// A pad whose only axes are its d-pad's: its one stick aims.
TEST(gamepad_test, a_pad_of_two_axes_aims_with_them) {
    reset_view_and_keys();
    plugged_pad plugged(2);
    pad.axis[0] = -128;
    pad.axis[1] = 128;
    poll_gamepad();
    EXPECT_EQ(held_controls(), (std::set<control>{TURN_LEFT, SPEED_DOWN}));
}

// Without a pad the controls are the keys' alone, and the library's word about the devices it
// did not find stays unsaid.
TEST(gamepad_test, without_a_pad_nothing_changes_and_nothing_is_said) {
    reset_view_and_keys();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    install_gamepad();
    poll_gamepad();
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out + err, "");
    EXPECT_STREQ(allegro_error, "");
    EXPECT_EQ(num_joysticks, 0);
    EXPECT_EQ(held_controls(), std::set<control>{});
    EXPECT_FALSE(pad_pressed());
    key[KEY_SPACE] = 1;
    EXPECT_EQ(held_controls(), std::set<control>{FIRE});
    key[KEY_SPACE] = 0;
    remove_joystick();
}

// The frames of play, with the pad read before each as the frame loop reads it.
class pad_play_test : public game_test {
  protected:
    void SetUp() override {
        game_test::SetUp();
        score_filename.clear(); // a table of zeros, nothing saved
        seed_random(7);
        g = new game(background, buffer);
        plugged = new plugged_pad;
    }
    void TearDown() override {
        delete plugged;
        delete g;
        game_test::TearDown();
    }
    // Frames with the pad as it is.
    void run(int frames = 1) {
        for (int i = 0; i < frames; i++) {
            poll_gamepad();
            frame(*g, read_controls());
        }
    }
    game *g;
    plugged_pad *plugged;
};

TEST_F(pad_play_test, starts_a_game_aims_fires_zooms_and_brings_the_view_back) {
    pad.button[1] = true;
    run();
    pad.button[1] = false;
    ASSERT_EQ(g->comets_left, COMETS_PER_GAME) << "the second button starts a game";

    double angle = g->aimer.angle;
    pad.axis[LEFT_X] = 128;
    run(3);
    pad.axis[LEFT_X] = 0;
    EXPECT_NEAR(g->aimer.angle, angle + 0.3, 1e-12) << "the stick turns";
    pad.axis[DPAD_X] = -128;
    run();
    pad.axis[DPAD_X] = 0;
    EXPECT_NEAR(g->aimer.angle, angle + 0.2, 1e-12) << "and the d-pad";
    pad.axis[DPAD_Y] = -128;
    run(2);
    pad.axis[DPAD_Y] = 0;
    EXPECT_DOUBLE_EQ(g->aimer.speed, 2.0 * 1.1 * 1.1) << "up speeds up";

    // Held like Space: the eleventh held frame fires.
    pad.button[0] = true;
    run(10);
    EXPECT_TRUE(g->comets.empty());
    run();
    pad.button[0] = false;
    ASSERT_EQ(g->comets.size(), 1u);
    EXPECT_EQ(g->comets_left, COMETS_PER_GAME - 1);

    pad.button[5] = true;
    run(2);
    pad.button[5] = false;
    EXPECT_DOUBLE_EQ(scale, START_SCALE * 1.1 * 1.1) << "the right shoulder zooms in";
    pad.button[4] = true;
    run();
    pad.button[4] = false;
    EXPECT_DOUBLE_EQ(scale, START_SCALE * 1.1 * 1.1 * 0.9) << "the left one out";
    pad.button[2] = true;
    run();
    pad.button[2] = false;
    EXPECT_EQ(scale, START_SCALE) << "the third button brings the normal view back";
}

TEST_F(pad_play_test, the_fourth_button_pauses_and_lets_the_game_go_on) {
    run();
    pad.button[3] = true;
    run(5);
    EXPECT_TRUE(g->paused) << "held, it counts once";
    pad.button[3] = false;
    run();
    pad.button[3] = true;
    run();
    EXPECT_FALSE(g->paused);
}

// The pad's pause button that answered the congratulation, still held, does not pause the
// next game.
TEST_F(pad_play_test, the_pause_button_that_answered_the_congratulation_does_not_pause) {
    pad.button[1] = true;
    run();
    pad.button[1] = false;
    run();
    g->comets_left = 0;
    g->scores.score = 5; // a table of zeros: it gets in
    g->scores.congratulation = [](scorekeeper &, int) { pad.button[3] = true; };
    pad.button[1] = true;
    run();
    pad.button[1] = false;
    ASSERT_EQ(g->comets_left, COMETS_PER_GAME) << "the next game started";
    run(3);
    EXPECT_FALSE(g->paused);
    pad.button[3] = false;
    run();
    pad.button[3] = true;
    run();
    EXPECT_TRUE(g->paused) << "the next press pauses";
}

// Waits with the pad fed by a script: the state of the first button at each poll, counted from
// the wait's first. Well after the script, a key ends a wait that the pad did not.
struct scripted {
    static std::vector<int> polls; // the last one stays
    static int count;
    static void feed() {
        pad.button[0] = polls[std::min<size_t>(count, polls.size() - 1)];
        if (++count == static_cast<int>(polls.size()) + 20)
            simulate_keypress(KEY_A << 8 | 'a');
    }
};
std::vector<int> scripted::polls;
int scripted::count;

TEST(gamepad_test, a_button_answers_the_key_waits_a_fresh_one_only_when_pressed_anew) {
    reset_view_and_keys();
    plugged_pad plugged;
    struct row {
        key_wait which;
        std::vector<int> polls;
        int answered_after; // polls
    };
    for (row r : {row{ANY_KEY, {1}, 1}, row{ANY_KEY, {0, 0, 0, 1}, 4},
                  row{FRESH_KEY, {1, 1, 1, 1, 0, 0, 1}, 7}}) {
        SCOPED_TRACE(testing::Message() << "wait " << r.which << ", after " << r.answered_after);
        clear_keybuf();
        scripted::polls = r.polls;
        scripted::count = 0;
        pad_feed = scripted::feed;
        EXPECT_TRUE(wait_for_key(r.which));
        EXPECT_EQ(scripted::count, r.answered_after);
        pad_feed = nullptr;
        clear_keybuf();
        pad = resting_pad();
        poll_gamepad();
    }
}

} // namespace
