// The library's header as the game takes it, then the library's mixer that the tests play on.
#include "view/library_header.h"

#include <algorithm>
#include <allegro/internal/aintern.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/game.h"
#include "sim/planet.h"
#include "sound/sound.h"
#include "sound/synth.h"
#include "tests/support.h"
#include "view/view.h"

namespace {

// The largest distance from silence a 16-bit sample can have without being cut off.
const int FULL_SCALE = 32767;

double length_of(const wave &w) {
    return static_cast<double>(w.size()) / SAMPLE_RATE;
}

int peak_of(const wave &w) {
    int peak = 0;
    for (int16_t v : w)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
}

TEST(synth_test, every_effect_is_short_below_full_scale_and_starts_and_ends_at_zero) {
    const std::pair<const char *, wave> effects[] = {
        {"whoosh", whoosh()},
        {"thud of the smallest body", thud(10)},
        {"thud of Jupiter", thud(60)},
        {"sizzle", sizzle()},
        {"cheer", cheer()},
        {"fanfare", fanfare()},
        {"farewell", farewell()},
    };
    for (const auto &[name, w] : effects) {
        SCOPED_TRACE(name);
        EXPECT_GE(length_of(w), 0.2);
        // The fanfare is over before the congratulation takes a key, a second after it shows.
        EXPECT_LE(length_of(w), 1.0);
        EXPECT_LT(peak_of(w), FULL_SCALE);
        EXPECT_GT(peak_of(w), FULL_SCALE / 2) << "loud enough to be heard in a mix";
        EXPECT_EQ(w.front(), 0);
        EXPECT_EQ(w.back(), 0);
    }
}

// The pitch of a thud's tone once its knock has died away, from its zero crossings.
double pitch_of(const wave &w) {
    size_t from = SAMPLE_RATE / 20, to = SAMPLE_RATE / 5;
    int crossings = 0;
    for (size_t i = from + 1; i < to; i++)
        crossings += (w[i - 1] < 0) != (w[i] < 0);
    return crossings / 2.0 / (static_cast<double>(to - from) / SAMPLE_RATE);
}

TEST(synth_test, bigger_bodies_thud_lower_and_longer) {
    double last_pitch = 1e9, last_length = 0;
    for (int size : {10, 18, 30, 60}) {
        SCOPED_TRACE("size " + std::to_string(size));
        wave w = thud(size);
        EXPECT_LT(pitch_of(w), last_pitch);
        EXPECT_GT(length_of(w), last_length);
        last_pitch = pitch_of(w);
        last_length = length_of(w);
    }
    EXPECT_GT(pitch_of(thud(10)), 2 * pitch_of(thud(60))) << "more than an octave apart";
}

TEST(synth_test, the_launch_plays_faster_for_faster_comets_within_two_octaves) {
    EXPECT_EQ(launch_frequency(2.0), 1000) << "the starting speed plays the whoosh as made";
    int last = 0;
    for (double speed : {1e-300, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 11.0, 1e300}) {
        int f = launch_frequency(speed);
        EXPECT_GE(f, last) << speed;
        EXPECT_GE(f, 500) << speed;
        EXPECT_LE(f, 2000) << speed;
        last = f;
    }
}

// The library's own mixer behind a sound driver of the test's that plays into memory: the
// game's sound is installed and played as on a device, and what the mixer makes is read back.
const int MEMORY_DRIVER = AL_ID('M', 'E', 'M', ' ');
const int MIX_FRAMES = 1024;
DIGI_DRIVER memory_driver;
_DRIVER_INFO memory_drivers[] = {{MEMORY_DRIVER, &memory_driver, TRUE}, {0, nullptr, FALSE}};
char mixer_lock;

DIGI_DRIVER make_memory_driver() {
    DIGI_DRIVER d{};
    d.id = MEMORY_DRIVER;
    d.name = d.desc = d.ascii_name = "memory";
    d.max_voices = MIXER_MAX_SFX;
    d.def_voices = MIXER_DEF_SFX;
    d.detect = [](int) { return TRUE; };
    d.init = [](int, int voices) {
        if (_mixer_init(MIX_FRAMES * 2, SAMPLE_RATE, TRUE, TRUE, &voices) != 0)
            return -1;
        memory_driver.voices = voices;
        return 0;
    };
    d.exit = [](int) { _mixer_exit(); };
    d.init_voice = _mixer_init_voice;
    d.release_voice = _mixer_release_voice;
    d.start_voice = _mixer_start_voice;
    d.stop_voice = _mixer_stop_voice;
    d.loop_voice = _mixer_loop_voice;
    d.get_position = _mixer_get_position;
    d.set_position = _mixer_set_position;
    d.get_volume = _mixer_get_volume;
    d.set_volume = _mixer_set_volume;
    d.ramp_volume = _mixer_ramp_volume;
    d.stop_volume_ramp = _mixer_stop_volume_ramp;
    d.get_frequency = _mixer_get_frequency;
    d.set_frequency = _mixer_set_frequency;
    d.sweep_frequency = _mixer_sweep_frequency;
    d.stop_frequency_sweep = _mixer_stop_frequency_sweep;
    d.get_pan = _mixer_get_pan;
    d.set_pan = _mixer_set_pan;
    d.sweep_pan = _mixer_sweep_pan;
    d.stop_pan_sweep = _mixer_stop_pan_sweep;
    d.set_echo = _mixer_set_echo;
    d.set_tremolo = _mixer_set_tremolo;
    d.set_vibrato = _mixer_set_vibrato;
    return d;
}

// The loudest sample of each channel in some stretch of output, as the distance from silence,
// and how long it sounded, from its first sample that was not silent to its last.
struct heard {
    int left = 0, right = 0;
    long first = -1, last = -1;
    int loudest() const { return std::max(left, right); }
    double seconds() const { return static_cast<double>(last - first) / SAMPLE_RATE; }
};

class mixer_test : public game_test {
  protected:
    void SetUp() override {
        game_test::SetUp();
        score_filename[0] = '\0'; // a table of zeros: no congratulation waits for a key
        // Without a display the library knows no sound drivers and has no locks for its mixer;
        // the test lends it both.
        saved = *system_driver;
        memory_driver = make_memory_driver();
        system_driver->digi_drivers = [] { return memory_drivers; };
        system_driver->create_mutex = []() -> void * { return &mixer_lock; };
        system_driver->destroy_mutex = [](void *) {};
        system_driver->lock_mutex = [](void *) {};
        system_driver->unlock_mutex = [](void *) {};
        install_sounds();
        ASSERT_EQ(digi_driver, &memory_driver) << allegro_error;
    }
    void TearDown() override {
        remove_sounds();
        *system_driver = saved;
        game_test::TearDown();
    }

    // Mixes the next `seconds` of output.
    heard listen(double seconds) {
        std::vector<uint16_t> out(MIX_FRAMES * 2);
        heard h;
        for (long mixed = 0; mixed < seconds * SAMPLE_RATE; mixed += MIX_FRAMES) {
            _mix_some_samples(reinterpret_cast<uintptr_t>(out.data()), 0, FALSE);
            for (long i = 0; i < MIX_FRAMES; i++) {
                int left = std::abs(out[2 * i] - 0x8000), right = std::abs(out[2 * i + 1] - 0x8000);
                h.left = std::max(h.left, left);
                h.right = std::max(h.right, right);
                if (left > 0 || right > 0) {
                    h.last = mixed + i;
                    if (h.first < 0)
                        h.first = h.last;
                }
            }
        }
        return h;
    }

    SYSTEM_DRIVER saved;
};

// Many effects started in one frame add up sample by sample: the worst that can happen.
struct burst {
    const char *what;
    std::function<void()> play;
};

std::ostream &operator<<(std::ostream &out, const burst &b) {
    return out << b.what;
}

class burst_test : public mixer_test, public ::testing::WithParamInterface<burst> {};

TEST_P(burst_test, effects_played_at_once_never_reach_full_scale) {
    GetParam().play();
    heard h = listen(1.5);
    EXPECT_LT(h.left, FULL_SCALE);
    EXPECT_LT(h.right, FULL_SCALE);
    EXPECT_GT(h.loudest(), FULL_SCALE / 2) << "the voices did not add up: no worst case";
}

void hits(int body, long long x, int times) {
    for (int i = 0; i < times; i++)
        play_hit(body, x);
}

INSTANTIATE_TEST_SUITE_P(
    table, burst_test,
    ::testing::Values(burst{"fifteen comets striking the Earth at the left edge",
                            [] { hits(EARTH, 0, COMETS_PER_GAME); }},
                      burst{"fifteen comets falling into the Sun at the right edge",
                            [] { hits(SUN, WORLD_WIDTH - 1, COMETS_PER_GAME); }},
                      burst{"fifteen comets striking Jupiter, and the fastest launch",
                            [] {
                                play_launch(11);
                                hits(5, 0, COMETS_PER_GAME);
                            }},
                      burst{"every effect there is, at the left edge",
                            [] {
                                play_fanfare();
                                play_farewell();
                                play_launch(0.1);
                                for (size_t body = 0; body < universe.size(); body++)
                                    hits(static_cast<int>(body), 0, 2);
                            }}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST_F(mixer_test, hits_are_panned_by_where_they_happen_on_the_screen) {
    const long long right = WORLD_WIDTH - 1;
    struct {
        long long x;
        double left_share; // of the two channels' loudest samples
    } const table[] = {{0, 1.0},     {-100000, 1.0},   {WORLD_WIDTH / 2, 0.5},
                       {right, 0.0}, {1LL << 50, 0.0}, {WORLD_WIDTH / 4, 0.75}};
    for (const auto &row : table) {
        SCOPED_TRACE("x " + std::to_string(row.x));
        play_hit(EARTH, row.x);
        heard h = listen(1.0);
        ASSERT_GT(h.loudest(), 0);
        EXPECT_NEAR(static_cast<double>(h.left) / (h.left + h.right), row.left_share, 0.02);
    }
}

TEST_F(mixer_test, a_faster_comet_whooshes_shorter) {
    play_launch(2.0);
    double as_made = listen(1.5).seconds();
    EXPECT_NEAR(as_made, length_of(whoosh()), 0.01);
    play_launch(8.0);
    EXPECT_NEAR(listen(1.5).seconds(), as_made / 2, 0.01);
    play_launch(0.5);
    EXPECT_NEAR(listen(1.5).seconds(), as_made * 2, 0.01);
}

TEST_F(mixer_test, the_frames_play_a_launch_and_the_hit) {
    game g(background, buffer);
    key[KEY_ENTER] = 1;
    frame(g);
    key[KEY_ENTER] = 0;
    EXPECT_EQ(listen(0.5).loudest(), 0) << "nothing before the first shot";
    key[KEY_SPACE] = 1;
    for (int i = 0; i <= FIRE_DELAY; i++)
        frame(g);
    key[KEY_SPACE] = 0;
    ASSERT_EQ(g.comets.size(), 1u);
    EXPECT_GT(listen(0.5).loudest(), 0) << "the launch";
    comet &c = g.comets.front();
    c.x = universe[EARTH].x;
    c.y = universe[EARTH].y;
    frame(g);
    ASSERT_TRUE(g.comets.empty());
    EXPECT_GT(listen(1.0).loudest(), FULL_SCALE / 16) << "the Earth's hit";
}

TEST_F(mixer_test, m_turns_the_sound_off_and_on_again_once_a_press) {
    game g(background, buffer);
    auto hit_heard = [&] {
        play_hit(EARTH, WORLD_WIDTH / 2);
        return listen(1.0).loudest() > 0;
    };
    auto frames = [&](bool m, int n) {
        key[KEY_M] = m;
        for (int i = 0; i < n; i++)
            frame(g);
    };
    frames(true, 5);
    EXPECT_TRUE(hit_heard()) << "M held since before the first frame is no press";
    frames(false, 1);
    frames(true, 30);
    EXPECT_FALSE(hit_heard()) << "M held for half a second turns the sound off once";
    frames(false, 30);
    EXPECT_FALSE(hit_heard()) << "off for the rest of the run";
    frames(true, 1);
    frames(false, 1);
    EXPECT_TRUE(hit_heard()) << "the next press turns it on again";
}

} // namespace
