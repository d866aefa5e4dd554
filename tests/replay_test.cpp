// Recorded games: the file, read back as written and refused whenever it is not a whole
// recording of this version; and playback, headless, which must end every recorded game as it
// was recorded, and notice where a game that is not the same drifts away.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "record/recording.h"
#include "shell/game.h"
#include "shell/replay.h"
#include "sim/planet.h"
#include "sound/sound.h"
#include "tests/support.h"

namespace {

std::string file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The recordings of ours: the tests' and the title's demo.
const char *const RECORDED[] = {"tests/recordings/sun.zvr",    "tests/recordings/earth.zvr",
                                "tests/recordings/views.zvr",  "tests/recordings/pause.zvr",
                                "tests/recordings/signal.zvr", "data/demo.zvr"};

recording read(const std::string &name) {
    recording r;
    std::string why = decode(file(std::string(ZARVOK_SOURCE) + "/" + name), ZARVOK_VERSION, r);
    EXPECT_EQ(why, "") << name;
    return r;
}

class replay_test : public game_test {
  protected:
    void SetUp() override {
        game_test::SetUp();
        g = new game(background, buffer);
        g->scores.congratulation = unseen;
    }
    void TearDown() override {
        delete g;
        game_test::TearDown();
    }
    static bool never() { return false; }
    static void unseen(scorekeeper &, int) {}
    playback play(const recording &r) { return play_back(*g, r, UNSHOWN, never); }
    game *g;
};

TEST_F(replay_test, every_recording_of_ours_plays_back_to_its_recorded_end) {
    for (const char *name : RECORDED) {
        SCOPED_TRACE(name);
        recording r = read(name);
        playback p = play(r);
        EXPECT_TRUE(p.matched(r)) << p.said(name, r);
        EXPECT_EQ(p.frames, r.frames);
        EXPECT_EQ(p.score, r.score);
        EXPECT_EQ(p.said(name, r), std::string(name) + ": score " + std::to_string(r.score) +
                                       " in " + std::to_string(r.frames) + " frames, as recorded");
    }
}

// What each recording holds is what it was made to show: a test of a pause that never pauses
// tests nothing.
TEST_F(replay_test, the_recordings_of_ours_hold_what_they_are_for) {
    auto held_anywhere = [](const recording &r, control c) {
        for (const control_run &run : r.runs)
            if (control_set{run.controls}.held(c))
                return true;
        return false;
    };
    recording sun = read("tests/recordings/sun.zvr");
    EXPECT_EQ(sun.hits, 15);
    EXPECT_EQ(sun.end, FINISHED);
    recording earth = read("tests/recordings/earth.zvr");
    EXPECT_GE(earth.score, 100) << "most comets hit the Earth";
    recording views = read("tests/recordings/views.zvr");
    for (control c : {ZOOM_IN, ZOOM_OUT, LARGER_BODIES, SMALLER_BODIES, NORMAL_VIEW})
        EXPECT_TRUE(held_anywhere(views, c)) << c;
    recording pause = read("tests/recordings/pause.zvr");
    for (control c : {PAUSE, AWAY, SOUND_SWITCH})
        EXPECT_TRUE(held_anywhere(pause, c)) << c;
    recording signal = read("tests/recordings/signal.zvr");
    EXPECT_EQ(signal.end, SIGNALLED);
}

// A game recorded in play, headlessly, with a little of everything held at random, while
// something else in the process seeds and draws from the C library's generator as a desktop's
// sound client does: it plays back to its end, its score and its state.
TEST_F(replay_test, a_game_recorded_in_play_plays_back_whatever_else_draws_random_numbers) {
    seed_random(2027);
    g->recording_games = true;
    std::mt19937 chance(5);
    const control playing[] = {TURN_LEFT,      TURN_RIGHT,  SPEED_UP, SPEED_DOWN,   FIRE,
                               FIRE,           FIRE,        ZOOM_IN,  ZOOM_OUT,     LARGER_BODIES,
                               SMALLER_BODIES, NORMAL_VIEW, PAUSE,    SOUND_SWITCH, AWAY};
    auto play_frames = [&](int frames) {
        for (int i = 0; i < frames; i++) {
            control_set held;
            for (control c : playing)
                if (chance() % 9 == 0)
                    held.hold(c);
            srand(static_cast<unsigned>(chance()));
            frame(*g, held);
        }
    };
    control_set enter;
    enter.hold(NEW_GAME);
    frame(*g, enter);
    play_frames(2500);
    // The rest fired, and the game ended, P pressed whenever it stands paused.
    auto unpaused = [&](control c) {
        control_set held;
        if (!g->paused)
            held.hold(c);
        else if (!g->pause_held)
            held.hold(PAUSE);
        frame(*g, held);
        rand();
    };
    while (g->comets_left > 0)
        unpaused(FIRE);
    play_frames(200);
    while (g->ended.empty())
        unpaused(NEW_GAME);
    ASSERT_EQ(g->ended.size(), 1u);
    recording recorded;
    ASSERT_EQ(decode(encode(g->ended[0]), ZARVOK_VERSION, recorded), "");
    EXPECT_GT(recorded.frames, 2700u);
    EXPECT_EQ(recorded.checkpoints.size(), recorded.frames / CHECK_EVERY);

    game other(background, buffer);
    playback p = play_back(other, recorded, UNSHOWN, never);
    EXPECT_TRUE(p.matched(recorded)) << p.said("the game", recorded);
    EXPECT_EQ(p.digest, recorded.digest);
}

// Recorded from the Enter that starts a game to the one that ends it, or to the program's end;
// a game that ends before a frame of it has run leaves nothing to play back.
TEST_F(replay_test, a_game_is_recorded_from_its_enter_to_its_end_if_it_has_frames) {
    g->recording_games = true;
    control_set enter, none;
    enter.hold(NEW_GAME);
    frame(*g, enter); // the first Enter of a run ends no game
    EXPECT_TRUE(g->ended.empty());
    ASSERT_TRUE(g->under_way);
    end_recording(*g, SIGNALLED);
    EXPECT_TRUE(g->ended.empty()) << "a game with no frame";
    EXPECT_FALSE(g->under_way);

    g->comets_left = 0;
    frame(*g, enter);
    for (int i = 0; i < 130; i++)
        frame(*g, none);
    end_recording(*g, QUIT_PLAYING);
    ASSERT_EQ(g->ended.size(), 1u);
    EXPECT_EQ(g->ended[0].frames, 130u);
    EXPECT_EQ(g->ended[0].checkpoints.size(), 2u);
    EXPECT_EQ(g->ended[0].end, QUIT_PLAYING);
    EXPECT_EQ(g->ended[0].before, 1u << NEW_GAME);
}

// P and M that answered the congratulation, still held in the next game's first frames, are no
// presses, in play as in the playback of that game.
TEST_F(replay_test, a_game_after_a_congratulation_answered_with_p_and_m_plays_back_as_played) {
    sound_switch sound = sound_switch_now();
    g->recording_games = true;
    control_set enter, p_and_m, none;
    enter.hold(NEW_GAME);
    p_and_m.hold(PAUSE);
    p_and_m.hold(SOUND_SWITCH);
    frame(*g, enter);
    frame(*g, none);
    g->comets_left = 0;
    g->scores.score = 5; // a table of zeros: it gets in
    frame(*g, enter);
    ASSERT_EQ(g->comets_left, COMETS_PER_GAME) << "the next game started";
    for (int i = 0; i < 3; i++)
        frame(*g, p_and_m);
    EXPECT_FALSE(g->paused);
    EXPECT_EQ(sound_switch_now().on, sound.on);
    for (int i = 0; i < 130; i++)
        frame(*g, none);
    end_recording(*g, QUIT_PLAYING);
    ASSERT_FALSE(g->ended.empty());
    recording recorded = g->ended.back();
    game other(background, buffer);
    playback p = play_back(other, recorded, UNSHOWN, never);
    EXPECT_TRUE(p.matched(recorded)) << p.said("the game", recorded);
    set_sound_switch(sound);
}

// A game that is not the one recorded, here one of its frames with other controls, drifts away
// from the recording; the playback says between which checked frames, and that it did not come
// out as recorded.
TEST_F(replay_test, a_game_that_drifts_is_caught_between_two_checked_frames) {
    recording r = read("tests/recordings/earth.zvr");
    // Turn the comet once more in frame 100.
    recording changed = r;
    changed.runs.clear();
    uint64_t n = 0;
    for (const control_run &run : r.runs)
        for (uint32_t i = 0; i < run.frames; i++)
            changed.add(++n == 100 ? static_cast<uint16_t>(run.controls | 1u << TURN_LEFT)
                                   : run.controls);
    playback p = play(changed);
    EXPECT_FALSE(p.matched(changed));
    EXPECT_EQ(p.agreed, 60u);
    EXPECT_EQ(p.drifted, 120u);
    EXPECT_NE(p.said("earth.zvr", changed)
                  .find("drifted from the recording between frames 60 "
                        "and 120"),
              std::string::npos)
        << p.said("earth.zvr", changed);
}

TEST_F(replay_test, a_playback_that_ends_otherwise_than_the_recording_says_how) {
    struct row {
        const char *what;
        void (*change)(recording &r);
        const char *said;
    };
    const row rows[] = {
        {"another score", [](recording &r) { r.score += 10; }, "but the recording ends with"},
        {"another end state", [](recording &r) { r.digest ^= 1; },
         "the game's state at the end differs"},
        {"ended by a signal, not by Enter", [](recording &r) { r.end = SIGNALLED; },
         "the game was finished by Enter, where the recording was not"},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.what);
        recording r = read("tests/recordings/sun.zvr");
        w.change(r);
        playback p = play(r);
        EXPECT_FALSE(p.matched(r));
        EXPECT_NE(p.said("sun.zvr", r).find(w.said), std::string::npos) << p.said("sun.zvr", r);
    }
}

// Stopped before its end, a playback says so, and is no match.
TEST_F(replay_test, a_playback_stopped_says_where) {
    recording r = read("tests/recordings/sun.zvr");
    static int frames;
    frames = 0;
    playback p = play_back(*g, r, UNSHOWN, [] { return ++frames > 200; });
    EXPECT_TRUE(p.stopped);
    EXPECT_FALSE(p.matched(r));
    EXPECT_EQ(p.said("sun.zvr", r).find("sun.zvr: stopped at frame 200 of 428"), 0u)
        << p.said("sun.zvr", r);
}

// The file holds exactly what was recorded.
TEST(recording_test, a_recording_reads_back_as_it_was_written) {
    recording r;
    r.version = "1.0";
    r.seed = 4000000000u;
    r.scale = 0.36;
    r.planet_scale = 1e-300;
    for (int i = 0; i < 10; i++)
        r.bodies.push_back({i * 1.5, -i / 3.0, 1e300, -0.0});
    r.aimer = {1, 2, 3, 4};
    r.aimer_angle = -123456.789;
    r.aimer_speed = 10.45;
    r.fire_delay = 7;
    r.sound_on = true;
    r.before = 1u << PAUSE | 1u << AWAY;
    for (uint32_t i = 0; i < 300; i++)
        r.add(static_cast<uint16_t>(i / 7 % 3 << FIRE));
    r.runs.push_back({0, 200000});
    r.frames += 200000;
    for (uint64_t i = 0; i < r.frames / CHECK_EVERY; i++)
        r.checkpoints.push_back(static_cast<uint32_t>(i * 2654435761u));
    r.end = DISPLAY_LOST;
    r.score = -15;
    r.hits = 15;
    r.digest = 0xfedcba9876543210ull;

    recording back;
    ASSERT_EQ(decode(encode(r), "1.0", back), "");
    EXPECT_EQ(encode(back), encode(r));
    EXPECT_EQ(back.frames, r.frames);
    EXPECT_EQ(back.runs.size(), r.runs.size());
    EXPECT_EQ(back.planet_scale, 1e-300);
    EXPECT_EQ(back.bodies[9].vx, 1e300);
    EXPECT_EQ(back.end, DISPLAY_LOST);
    EXPECT_EQ(back.seed, 4000000000u);
}

// The reasons a file is refused, one of each; the reader is fuzzed besides (tests/fuzz).
TEST(recording_test, a_file_that_is_no_whole_recording_of_this_version_is_refused_with_why) {
    recording r;
    std::string good = file(std::string(ZARVOK_SOURCE) + "/tests/recordings/sun.zvr");
    ASSERT_EQ(decode(good, ZARVOK_VERSION, r), "");
    std::string other_version = good;
    other_version[11] = '9'; // "1.0" becomes "9.0"
    std::string other_format = good;
    other_format[8] = 2;
    struct row {
        std::string bytes;
        std::string why;
    };
    const row rows[] = {
        {"", "not a recording of a game of Zarvok"},
        {"30\n29\n28\n", "not a recording of a game of Zarvok"},
        {good.substr(0, 9), "cut short"},
        {good.substr(0, good.size() - 1), "damaged or cut short: its check sum does not match"},
        {good.substr(0, 40), "damaged or cut short: its check sum does not match"},
        {good + "x", "damaged or cut short: its check sum does not match"},
        {other_version, "recorded by zarvok 9.0, not by this zarvok " ZARVOK_VERSION
                        ": it would not play back the same"},
        {other_format, "a recording in format 2, which this version does not read"},
        {std::string(LONGEST_RECORDING + 1, 'x'), "larger than any recording of a game (16 MiB)"},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.why);
        EXPECT_EQ(decode(w.bytes, ZARVOK_VERSION, r), w.why);
    }
    // Every cut and every changed byte is caught.
    for (size_t n = 0; n < good.size(); n++) {
        ASSERT_NE(decode(good.substr(0, n), ZARVOK_VERSION, r), "") << "cut at " << n;
        std::string changed = good;
        changed[n] ^= 0x10;
        ASSERT_NE(decode(changed, ZARVOK_VERSION, r), "") << "byte " << n << " changed";
    }
}

} // namespace
