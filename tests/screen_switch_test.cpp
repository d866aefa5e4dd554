#include <allegro.h>
#include <deque>
#include <gtest/gtest.h>
#include <vector>

#include "input/controls.h"
#include "input/screen_switch.h"
#include "input/wait.h"
#include "tests/support.h"

namespace {

int switches = 0;

void count_switch() {
    switches++;
}

// The library's keyboard thread, played by the tests: each press or release sets the key's
// state, then tells the switch keys, as the library's driver does.
class screen_switch_test : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_hook = keyboard_lowlevel_callback;
        saved_switch = switch_screen;
        saved_shifts = key_shifts;
        reset_view_and_keys();
        watch_switch_keys();
        tell = keyboard_lowlevel_callback;
        settle();
        switch_screen = count_switch;
        switches = 0;
    }

    void TearDown() override {
        settle();
        keyboard_lowlevel_callback = saved_hook;
        switch_screen = saved_switch;
        key_shifts = saved_shifts;
        clear_keybuf();
        reset_view_and_keys();
    }

    // Every key up and nothing left to switch.
    void settle() {
        for (int k : {KEY_F11, KEY_ENTER, KEY_ENTER_PAD, KEY_ALT})
            release(k);
        switch_screen = nullptr;
        answer_switch_keys();
    }

    void press(int k) {
        key[k] = 1;
        if (k == KEY_ALT)
            key_shifts |= KB_ALT_FLAG;
        tell(k);
    }

    void release(int k) {
        key[k] = 0;
        if (k == KEY_ALT)
            key_shifts &= ~KB_ALT_FLAG;
        tell(k | 0x80);
    }

    void (*tell)(int) = nullptr;

  private:
    void (*saved_hook)(int);
    void (*saved_switch)();
    int saved_shifts;
};

// A key pressed (positive) or released (negative).
struct step {
    int key;
    bool down;
};
step down(int k) {
    return {k, true};
}
step up(int k) {
    return {k, false};
}

TEST_F(screen_switch_test, f11_and_alt_enter_switch_once_a_press_and_start_no_game) {
    struct row {
        const char *what;
        std::vector<step> steps;
        int switches;
        bool new_game; // Enter's control held after the steps
    };
    const row rows[] = {
        {"F11", {down(KEY_F11), up(KEY_F11)}, 1, false},
        {"F11 held, repeated by the keyboard", {down(KEY_F11), down(KEY_F11)}, 1, false},
        {"F11 twice: back as it was",
         {down(KEY_F11), up(KEY_F11), down(KEY_F11), up(KEY_F11)},
         0,
         false},
        {"Enter alone starts a game", {down(KEY_ENTER)}, 0, true},
        {"Alt+Enter", {down(KEY_ALT), down(KEY_ENTER)}, 1, false},
        {"Alt+Enter, Alt let go first", {down(KEY_ALT), down(KEY_ENTER), up(KEY_ALT)}, 1, false},
        {"Alt and the keypad's Enter", {down(KEY_ALT), down(KEY_ENTER_PAD)}, 1, false},
        {"Enter held, then Alt: the repeat is no switch",
         {down(KEY_ENTER), down(KEY_ALT), down(KEY_ENTER)},
         0,
         true},
        {"Enter again after Alt+Enter",
         {down(KEY_ALT), down(KEY_ENTER), up(KEY_ENTER), up(KEY_ALT), down(KEY_ENTER)},
         1,
         true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        for (const step &s : r.steps)
            s.down ? press(s.key) : release(s.key);
        EXPECT_EQ(held(NEW_GAME), r.new_game);
        answer_switch_keys();
        EXPECT_EQ(switches, r.switches);
        settle();
        switch_screen = count_switch;
        switches = 0;
    }
}

// The keys waiting in the library's queue, as readkey gives them.
std::deque<int> queued;

int any_queued() {
    return !queued.empty();
}

int take_queued() {
    int k = queued.front();
    queued.pop_front();
    return k;
}

TEST_F(screen_switch_test, a_switch_key_answers_no_key_wait) {
    // As the library queues them: F11 has no character, nor has Enter with Alt held.
    queued = {KEY_F11 << 8, KEY_ENTER << 8, KEY_ENTER_PAD << 8, KEY_ENTER << 8 | '\r',
              KEY_A << 8 | 'a'};
    install_keyboard_hooks(any_queued, take_queued);
    press(KEY_F11);
    release(KEY_F11);
    bool answered = wait_for_key(ANY_KEY);
    std::deque<int> left = queued;
    // Which empties the queue.
    install_keyboard_hooks(nullptr, nullptr);
    EXPECT_TRUE(answered);
    EXPECT_EQ(switches, 1);
    // The plain Enter answered the wait.
    EXPECT_EQ(left, std::deque<int>{KEY_A << 8 | 'a'});
}

} // namespace
