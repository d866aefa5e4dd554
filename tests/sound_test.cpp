// The library's header as the game takes it, then the library's mixer that the tests play on.
#include "view/library_header.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "shell/game.h"
#include "sim/planet.h"
#include "sound/sound.h"
#include "sound/synth.h"
#include "tests/loudness.h"
#include "tests/mixer.h"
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

TEST(synth_test, every_effect_is_short_made_at_its_peak_and_starts_and_ends_at_zero) {
    const struct {
        const char *name;
        wave w;
        double shortest, longest; // seconds
    } effects[] = {
        {"whoosh", whoosh(), 0.2, 1.0},
        {"thud of the smallest body", thud(10), 0.2, 1.0},
        {"thud of Jupiter", thud(60), 0.2, 1.0},
        {"sizzle", sizzle(), 0.2, 1.0},
        {"cheer", cheer(), 0.2, 1.0},
        // The fanfare is over before the congratulation takes a key, a second after it shows.
        {"fanfare", fanfare(), 0.2, 1.0},
        {"farewell", farewell(), 0.2, 1.0},
        // The cues are short.
        {"drift", drift(), 0.1, 0.6},
        {"pip", pip(), 0.1, 0.6},
        {"sigh", sigh(), 0.1, 0.6},
        {"tick", tick(), 0.02, 0.1},
    };
    for (const auto &e : effects) {
        SCOPED_TRACE(e.name);
        EXPECT_GE(length_of(e.w), e.shortest);
        EXPECT_LE(length_of(e.w), e.longest);
        EXPECT_EQ(peak_of(e.w), EFFECT_PEAK);
        EXPECT_EQ(e.w.front(), 0);
        EXPECT_EQ(e.w.back(), 0);
    }
}

// The pitch of a wave over a stretch, from the lag at which it best matches itself.
double pitch_of(const wave &w, double from, double to) {
    size_t a = static_cast<size_t>(from * SAMPLE_RATE), b = static_cast<size_t>(to * SAMPLE_RATE);
    size_t best = 0;
    double best_match = -1;
    for (size_t lag = SAMPLE_RATE / 400; lag < SAMPLE_RATE / 30; lag++) {
        double match = 0, energy = 0;
        for (size_t i = a; i < b; i++) {
            match += static_cast<double>(w[i]) * w[i + lag];
            energy += static_cast<double>(w[i + lag]) * w[i + lag];
        }
        if (energy > 0 && match / std::sqrt(energy) > best_match) {
            best_match = match / std::sqrt(energy);
            best = lag;
        }
    }
    return static_cast<double>(SAMPLE_RATE) / best;
}

TEST(synth_test, bigger_bodies_thud_lower_and_longer) {
    double last_pitch = 1e9, last_length = 0;
    for (int size : {10, 18, 30, 60}) {
        SCOPED_TRACE("size " + std::to_string(size));
        wave w = thud(size);
        double pitch = pitch_of(w, 0.05, 0.15);
        EXPECT_LT(pitch, last_pitch);
        EXPECT_GT(length_of(w), last_length);
        last_pitch = pitch;
        last_length = length_of(w);
    }
    EXPECT_GT(pitch_of(thud(10), 0.05, 0.15), 2 * pitch_of(thud(60), 0.05, 0.15))
        << "more than an octave apart";
}

// A stretch of a wave as the loudness meter takes it, on both channels.
stereo both(const wave &w, size_t from, size_t to) {
    stereo s;
    for (size_t i = from; i < to; i++) {
        s.left.push_back(w[i] / 32768.0);
        s.right.push_back(w[i] / 32768.0);
    }
    return s;
}

TEST(synth_test, the_sun_crackles_in_sparse_clicks_below_the_hiss_of_static) {
    wave w = sizzle();
    // After the blow, only the crackle is left: most of each stretch is near silence between
    // clicks, and very little of it lies above 8 kHz.
    size_t from = SAMPLE_RATE * 4 / 10, to = w.size();
    std::vector<int> levels;
    for (size_t i = from; i < to; i++)
        levels.push_back(std::abs(w[i]));
    std::sort(levels.begin(), levels.end());
    EXPECT_LT(levels[levels.size() / 2], levels.back() / 10) << "sparse: the median is small";
    stereo s = both(w, from, to);
    double all = measure(s, SAMPLE_RATE).integrated;
    double above = measure(high_pass(s, SAMPLE_RATE, 8000), SAMPLE_RATE).integrated;
    EXPECT_LT(above, all - 12) << "band-limited: white hiss loses only a few LU up there";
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

// The loudest sample of each channel in some stretch of output, as the distance from silence,
// and how long it sounded, from its first sample that was not silent to its last.
struct heard {
    int left = 0, right = 0;
    long first = -1, last = -1;
    int loudest() const { return std::max(left, right); }
    double seconds() const { return static_cast<double>(last - first) / SAMPLE_RATE; }
};

heard heard_in(const std::vector<uint16_t> &out) {
    heard h;
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        int left = std::abs(out[i] - 0x8000), right = std::abs(out[i + 1] - 0x8000);
        h.left = std::max(h.left, left);
        h.right = std::max(h.right, right);
        if (left > 0 || right > 0) {
            h.last = static_cast<long>(i / 2);
            if (h.first < 0)
                h.first = h.last;
        }
    }
    return h;
}

// The power of each channel over a stretch of output.
std::pair<double, double> powers(const std::vector<uint16_t> &out) {
    double left = 0, right = 0;
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        left += std::pow(out[i] - 0x8000, 2.0);
        right += std::pow(out[i + 1] - 0x8000, 2.0);
    }
    return {left, right};
}

class mixer_test : public game_test {
  protected:
    void SetUp() override {
        game_test::SetUp(); // a table of zeros: no congratulation waits for a key
        mixer = new memory_mixer;
        ASSERT_TRUE(mixer->ready()) << allegro_error;
    }
    void TearDown() override {
        delete mixer;
        key[KEY_M] = 0;
        game_test::TearDown();
    }

    // Mixes the next `seconds` of output.
    heard listen(double seconds) { return heard_in(mixer->mix(seconds)); }

    memory_mixer *mixer = nullptr;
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

TEST_P(burst_test, effects_played_at_once_may_stop_at_full_scale_but_never_wrap_round) {
    GetParam().play();
    std::vector<uint16_t> out = mixer->mix(1.5);
    // A sum that wraps round jumps from near one end of the range to near the other, by more
    // than three quarters of it, against the way the sound moves on either side of the jump.
    // One that stops at full scale may leave it by as much, but from the end itself; and a
    // steep edge of many clicks at once may cross the range in a sample, but one way only.
    int wraps = 0;
    auto at_an_end = [](uint16_t v) { return v == 0 || v == 0xffff; };
    auto against = [](int step, int jump) { return step != 0 && (step < 0) != (jump < 0); };
    for (size_t i = 4; i + 2 < out.size(); i++) {
        int before = out[i - 2] - out[i - 4], jump = out[i] - out[i - 2],
            after = out[i + 2] - out[i];
        wraps += std::abs(jump) > 0xc000 && !at_an_end(out[i]) && !at_an_end(out[i - 2]) &&
                 (against(before, jump) || against(after, jump));
    }
    EXPECT_EQ(wraps, 0);
    EXPECT_GT(heard_in(out).loudest(), FULL_SCALE / 2)
        << "the voices did not add up: no worst case";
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
                                for (const effect_play &e : every_effect)
                                    e.play();
                                for (size_t body = 0; body < universe.size(); body++)
                                    hits(static_cast<int>(body), 0, 2);
                            }}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

// The voices that sound now, and how many of them play each sample.
std::map<const SAMPLE *, int> sounding() {
    // The library's own count of voices, of which play_sample takes one for each effect.
    const int virtual_voices = 256;
    std::map<const SAMPLE *, int> playing;
    for (int voice = 0; voice < virtual_voices; voice++)
        if (const SAMPLE *s = voice_check(voice))
            playing[s]++;
    return playing;
}

// At most eight effects sound at once, however many start: a ninth takes the place of the
// oldest. More would add up to full scale far more often (sixteen equal hits at once stop at
// it three times as long as eight).
TEST_F(mixer_test, at_most_eight_effects_sound_at_once_the_newest) {
    hits(EARTH, WORLD_WIDTH / 2, COMETS_PER_GAME);
    std::map<const SAMPLE *, int> now = sounding();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now.begin()->second, 8) << "fifteen cheers at once";
    const SAMPLE *cheer = now.begin()->first;
    play_hit(4, WORLD_WIDTH / 2); // Mars
    now = sounding();
    EXPECT_EQ(now[cheer], 7) << "the oldest cheer gave its place";
    EXPECT_EQ(now.size(), 2u) << "and the thud took it";
}

// Each play moves an effect's pitch at random, never less than 0.3 semitone from the play
// before it, so that no two hits in a row sound alike. The pitch shows in each play's length;
// measured so, it is true to a twentieth of a semitone. (Were it kept 0.3 semitone from the
// effect as made instead, one play in eight would come within 0.15 of the last.)
TEST_F(mixer_test, each_play_moves_the_pitch_away_from_the_play_before) {
    std::vector<double> lengths;
    for (int i = 0; i < 100; i++) {
        play_hit(EARTH, WORLD_WIDTH / 2);
        lengths.push_back(listen(1.5).seconds());
    }
    int alike = 0;
    double least = 100;
    for (size_t i = 1; i < lengths.size(); i++) {
        double semitones = std::fabs(12 * std::log2(lengths[i] / lengths[i - 1]));
        least = std::min(least, semitones);
        alike += semitones < 0.15;
    }
    EXPECT_EQ(alike, 0) << "the least change was " << least << " semitone";
}

TEST_F(mixer_test, every_effect_alone_starts_and_ends_in_silence_around_silence) {
    for (const effect_play &e : every_effect) {
        SCOPED_TRACE(e.name);
        std::vector<uint16_t> before = mixer->mix(0.05);
        EXPECT_EQ(heard_in(before).loudest(), 0) << "silence before";
        e.play();
        std::vector<uint16_t> out = mixer->mix(1.5);
        heard h = heard_in(out);
        ASSERT_GT(h.loudest(), FULL_SCALE / 100) << "heard";
        EXPECT_EQ(heard_in(mixer->mix(0.05)).loudest(), 0) << "silence after";
        // The first and last fifth of a millisecond: a fade, not a step from silence.
        const long edge = SAMPLE_RATE / 5000;
        int step = 0;
        for (long i = 0; i < edge; i++)
            for (long at : {h.first + i, h.last - i})
                for (int c = 0; c < 2; c++)
                    step = std::max(step, std::abs(out[2 * at + c] - 0x8000));
        EXPECT_LT(step, FULL_SCALE / 20);
        // Sound swings around silence: its mean is near it.
        double sum = 0;
        for (long i = 2 * h.first; i <= 2 * h.last + 1; i++)
            sum += out[i] - 0x8000;
        EXPECT_LT(std::fabs(sum / (2 * (h.last - h.first + 1))), FULL_SCALE / 100.0);
    }
}

TEST_F(mixer_test, two_plays_in_a_row_never_sound_the_same_and_stay_near_the_effect) {
    for (const effect_play &e : every_effect) {
        SCOPED_TRACE(e.name);
        std::vector<std::vector<uint16_t>> plays;
        std::vector<double> lengths;
        for (int i = 0; i < 6; i++) {
            e.play();
            plays.push_back(mixer->mix(1.5));
            lengths.push_back(heard_in(plays.back()).seconds());
            if (i > 0) {
                EXPECT_NE(plays[i], plays[i - 1]) << "play " << i;
            }
        }
        // Pitch moves the length: within two semitones of each other, and not all the same.
        auto [shortest, longest] = std::minmax_element(lengths.begin(), lengths.end());
        EXPECT_LT(*longest / *shortest, std::pow(2.0, 3.1 / 12));
        EXPECT_GT(*longest / *shortest, 1.001);
    }
}

TEST_F(mixer_test, effects_are_balanced_by_loudness_the_rewards_loudest_the_cues_quiet) {
    std::map<std::string, hearing> at;
    for (const effect_play &e : every_effect)
        at[e.name] = listen_to(*mixer, e.play, 8);
    // An ordinary thud: the power mean of the bodies' hits. Each play varies a little at
    // random, so the loudest of eight bodies is louder than their aim by chance.
    double thud_power = 0;
    const char *bodies[] = {"Mercury", "Venus",  "Mars",    "Jupiter",
                            "Saturn",  "Uranus", "Neptune", "Pluto"};
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_GT(at[body].loudness, -24) << "a hit is clearly heard";
        thud_power += std::pow(10.0, at[body].loudness / 10);
    }
    double thud = 10 * std::log10(thud_power / std::size(bodies));
    for (const char *frequent : {"launch", "Sun"})
        EXPECT_GT(at[frequent].loudness, thud - 3) << frequent << " is clearly heard";
    for (const char *reward : {"Earth", "fanfare"})
        EXPECT_GE(at[reward].loudness, thud + 3) << reward << " stands out";
    for (const char *cue : {"escape", "ready", "game over", "sound on"}) {
        EXPECT_LT(at[cue].loudness, thud - 6) << cue << " is quiet";
        EXPECT_LT(at[cue].seconds, 0.6) << cue << " is short";
    }
}

TEST_F(mixer_test, every_hit_is_still_heard_through_small_speakers) {
    for (size_t body = 0; body < universe.size(); body++) {
        SCOPED_TRACE(universe[body].name);
        hearing h = listen_to(*mixer, every_effect[1 + body].play, 4);
        EXPECT_LE(h.small_speakers, 3) << "LU lost through a 200 Hz high-pass";
    }
}

// The loudness of output over each millisecond: the power of both channels.
std::vector<double> loudness_by_millisecond(const std::vector<uint16_t> &out) {
    const size_t ms = SAMPLE_RATE / 1000;
    std::vector<double> level;
    for (size_t start = 0; 2 * (start + ms) <= out.size(); start += ms) {
        double sum = 0;
        for (size_t i = 2 * start; i < 2 * (start + ms); i++)
            sum += std::pow(out[i] - 0x8000, 2.0);
        level.push_back(sum / ms);
    }
    return level;
}

TEST_F(mixer_test, tunes_never_break_off_and_come_back) {
    for (const char *name : {"Earth", "fanfare", "farewell", "game over", "ready"}) {
        SCOPED_TRACE(name);
        auto e = std::find_if(every_effect.begin(), every_effect.end(),
                              [&](const effect_play &p) { return p.name == std::string(name); });
        ASSERT_NE(e, every_effect.end());
        e->play();
        std::vector<double> level = loudness_by_millisecond(mixer->mix(1.5));
        double loudest = *std::max_element(level.begin(), level.end());
        // A note fades out over 20 ms, 12 dB a millisecond only at its very end. A millisecond
        // 12 dB below each of the six before it (a low tone's power swings within its period),
        // from where the tune is loud, then back within 30 ms to half the power of before, is a
        // note broken off: two clicks.
        for (size_t i = 5; i + 1 < level.size(); i++) {
            double before = *std::min_element(level.begin() + i - 5, level.begin() + i + 1);
            if (before < loudest / 32 || level[i + 1] > before / 16)
                continue;
            double back = *std::max_element(level.begin() + i + 1,
                                            level.begin() + std::min(level.size(), i + 31));
            EXPECT_LT(back, before / 2) << "at " << i << " ms";
        }
    }
}

// The left and right power of a comet striking a body at (x, y) of the world, through the
// game's frames at the starting view.
std::pair<double, double> strike(memory_mixer &mixer, game &g, int body, double x, double y) {
    universe[body].x = x;
    universe[body].y = y;
    universe[body].vx = universe[body].vy = 0;
    g.comets.push_front(g.aimer);
    g.comets.front().x = x;
    g.comets.front().y = y;
    frame(g, read_controls());
    EXPECT_TRUE(g.comets.empty()) << "the comet struck";
    return powers(mixer.mix(1.5));
}

TEST_F(mixer_test, hits_are_panned_by_where_they_happen_on_the_screen) {
    game g(background, buffer);
    double middle = 0, edge = 0;
    for (int i = 0; i < 32; i++) {
        auto [left, right] = strike(*mixer, g, SUN, 0, 0);
        EXPECT_NEAR(10 * std::log10(left / right), 0, 0.1) << "the Sun in the middle";
        // Mars below the Sun, right of it, then beyond the screen's right and left edges.
        auto [l0, r0] = strike(*mixer, g, 4, 0, 300);
        EXPECT_NEAR(10 * std::log10(l0 / r0), 0, 0.1) << "in the middle";
        middle += l0 + r0;
        auto [l1, r1] = strike(*mixer, g, 4, 600, 100);
        EXPECT_GT(10 * std::log10(r1 / l1), 3) << "right of the middle";
        auto [l2, r2] = strike(*mixer, g, 4, 1500, 0);
        EXPECT_GT(10 * std::log10(r2 / l2), 3 + 10 * std::log10(r1 / l1)) << "farther right";
        EXPECT_LT(10 * std::log10(r2 / l2), 20) << "never in one ear only";
        edge += l2 + r2;
        auto [l3, r3] = strike(*mixer, g, 4, -1e9, 0);
        EXPECT_NEAR(10 * std::log10(l3 / r3), 10 * std::log10(r2 / l2), 0.1) << "far left";
    }
    // Each play's level moves by up to 1.5 dB at random, and its length with its pitch: over
    // thirty-two plays the means are near (over eight they strayed past 1 dB one run in ten).
    EXPECT_NEAR(10 * std::log10(edge / middle), 0, 1) << "as loud at the edge as in the middle";
}

TEST_F(mixer_test, a_faster_comet_whooshes_shorter) {
    // Each play moves the pitch by up to one and a half semitones either way.
    const double spread = std::pow(2.0, 3.1 / 12);
    play_launch(2.0);
    double as_made = listen(1.5).seconds();
    EXPECT_NEAR(as_made, length_of(whoosh()), length_of(whoosh()) * (spread - 1));
    play_launch(8.0);
    double faster = listen(1.5).seconds();
    EXPECT_GT(faster, as_made / 2 / spread);
    EXPECT_LT(faster, as_made / 2 * spread);
    play_launch(0.5);
    double slower = listen(1.5).seconds();
    EXPECT_GT(slower, as_made * 2 / spread);
    EXPECT_LT(slower, as_made * 2 * spread);
}

TEST_F(mixer_test, the_frames_play_a_launch_the_next_comets_pip_and_the_hit) {
    game g(background, buffer);
    key[KEY_ENTER] = 1;
    frame(g, read_controls());
    key[KEY_ENTER] = 0;
    EXPECT_EQ(listen(0.5).loudest(), 0) << "nothing before the first shot";
    // A fast comet's whoosh is over before the pip of the next comet.
    g.aimer.speed = 10;
    key[KEY_SPACE] = 1;
    for (int i = 0; i <= FIRE_DELAY; i++)
        frame(g, read_controls());
    key[KEY_SPACE] = 0;
    ASSERT_EQ(g.comets.size(), 1u);
    heard whoosh = listen(0.18);
    EXPECT_GT(whoosh.loudest(), 0) << "the launch";
    EXPECT_LT(whoosh.last, SAMPLE_RATE * 18 / 100) << "the whoosh is over";
    heard pip = listen(0.3);
    EXPECT_GT(pip.loudest(), 0) << "the next comet is ready";
    comet &c = g.comets.front();
    c.x = universe[EARTH].x;
    c.y = universe[EARTH].y;
    frame(g, read_controls());
    ASSERT_TRUE(g.comets.empty());
    EXPECT_GT(listen(1.0).loudest(), FULL_SCALE / 16) << "the Earth's hit";
}

TEST_F(mixer_test, the_last_shot_has_no_pip) {
    game g(background, buffer);
    g.comets_left = 1;
    g.aimer.speed = 10;
    g.fire_delay = 0;
    key[KEY_SPACE] = 1;
    frame(g, read_controls());
    key[KEY_SPACE] = 0;
    ASSERT_EQ(g.comets_left, 0);
    EXPECT_GT(listen(0.18).loudest(), 0) << "the launch";
    EXPECT_EQ(listen(0.3).loudest(), 0) << "no comet is left to aim";
}

TEST_F(mixer_test, a_comet_escaping_is_heard_once) {
    game g(background, buffer);
    g.comets.push_front(g.aimer);
    comet &c = g.comets.front();
    c.x = 1950, c.y = 300, c.vx = 3, c.vy = 0;
    frame(g, read_controls());
    EXPECT_EQ(listen(0.5).loudest(), 0) << "not yet far enough";
    for (int i = 0; i < 10; i++)
        frame(g, read_controls());
    ASSERT_TRUE(c.escaped);
    EXPECT_GT(listen(0.6).loudest(), 0);
    for (int i = 0; i < 30; i++)
        frame(g, read_controls());
    EXPECT_EQ(listen(0.6).loudest(), 0) << "once";
    EXPECT_EQ(g.comets.size(), 1u) << "it flies on";
}

TEST_F(mixer_test, a_game_ending_without_a_high_score_says_so_and_the_first_enter_does_not) {
    game g(background, buffer);
    auto enter = [&] {
        key[KEY_ENTER] = 1;
        frame(g, read_controls());
        key[KEY_ENTER] = 0;
        return listen(1.0);
    };
    EXPECT_EQ(enter().loudest(), 0) << "the first Enter starts the first game, ending none";
    g.comets_left = 0; // all fired, scoring 0: no place in a table of zeros
    heard over = enter();
    EXPECT_GT(over.loudest(), 0) << "the game is over";
    EXPECT_LT(over.seconds(), 0.6);
    g.comets_left = 0;
    g.scores.score = 5;
    g.scores.congratulation = [](scorekeeper &, int) {};
    EXPECT_EQ(enter().loudest(), 0) << "a high score has its own screen and tune";
}

TEST_F(mixer_test, m_turns_the_sound_off_and_on_again_with_a_tick_once_a_press) {
    game g(background, buffer);
    auto hit_heard = [&] {
        play_hit(EARTH, WORLD_WIDTH / 2);
        return listen(1.0).loudest() > 0;
    };
    auto frames = [&](bool m, int n) {
        key[KEY_M] = m;
        for (int i = 0; i < n; i++)
            frame(g, read_controls());
        return listen(0.3);
    };
    frames(true, 5);
    EXPECT_TRUE(hit_heard()) << "M held since before the first frame is no press";
    frames(false, 1);
    EXPECT_EQ(frames(true, 30).loudest(), 0) << "off without a sound";
    EXPECT_FALSE(hit_heard()) << "M held for half a second turns the sound off once";
    frames(false, 30);
    EXPECT_FALSE(hit_heard()) << "off for the rest of the run";
    heard tick = frames(true, 1);
    EXPECT_GT(tick.loudest(), 0) << "a tick says the sound is back";
    EXPECT_LT(tick.seconds(), 0.1);
    frames(false, 1);
    EXPECT_TRUE(hit_heard()) << "the next press turns it on again";
}

// M that answered the congratulation, still held in the next game's first frames, leaves the
// sound as it was.
TEST_F(mixer_test, an_m_that_answered_the_congratulation_leaves_the_sound_on) {
    game g(background, buffer);
    key[KEY_ENTER] = 1;
    frame(g, read_controls());
    frame(g, read_controls());
    g.comets_left = 0;
    g.scores.score = 5; // a table of zeros: it gets in
    g.scores.congratulation = [](scorekeeper &, int) { key[KEY_M] = 1; };
    frame(g, read_controls());
    key[KEY_ENTER] = 0;
    ASSERT_EQ(g.comets_left, COMETS_PER_GAME) << "the next game started";
    for (int i = 0; i < 3; i++)
        frame(g, read_controls());
    key[KEY_M] = 0;
    listen(1.0);
    play_hit(EARTH, WORLD_WIDTH / 2);
    EXPECT_GT(listen(1.0).loudest(), 0) << "the sound went off";
}

// While the sound runs, the environment tells PulseAudio's client library, which ALSA starts on
// most desktops, to send its messages to the system log, and, where the home directory does not
// exist, to keep its settings where nothing can be made rather than make the home. A setting the
// player made stays, and the environment is as it was once the sound stops.
struct library_case {
    const char *what;
    bool home_exists;
    const char *player_log, *player_settings; // the player's own settings, or nullptr
    const char *log, *settings;               // what the library finds while the sound runs
};

std::ostream &operator<<(std::ostream &out, const library_case &c) {
    return out << c.what;
}

const char *const LOG = "PULSE_LOG_SYSLOG", *const SETTINGS = "XDG_CONFIG_HOME";

std::optional<std::string> value_of(const char *name) {
    const char *value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void put(const char *name, const std::optional<std::string> &value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

std::optional<std::string> given(const char *value) {
    return value ? std::optional<std::string>(value) : std::nullopt;
}

class library_test : public mixer_test, public ::testing::WithParamInterface<library_case> {
  protected:
    void SetUp() override {
        for (const char *name : {"HOME", LOG, SETTINGS})
            before.emplace_back(name, value_of(name));
        char name[] = "/tmp/zarvok-home-XXXXXX";
        folder = mkdtemp(name);
        const library_case &c = GetParam();
        put("HOME", folder + (c.home_exists ? "" : "/gone"));
        put(LOG, given(c.player_log));
        put(SETTINGS, given(c.player_settings));
        mixer_test::SetUp();
    }
    void TearDown() override {
        mixer_test::TearDown();
        for (const auto &[name, value] : before)
            put(name, value);
        rmdir(folder.c_str());
    }

    std::vector<std::pair<const char *, std::optional<std::string>>> before;
    std::string folder;
};

TEST_P(library_test, the_sound_library_hears_of_the_system_log_and_of_a_missing_home) {
    const library_case &c = GetParam();
    EXPECT_EQ(value_of(LOG), given(c.log));
    EXPECT_EQ(value_of(SETTINGS), given(c.settings));
    remove_sounds();
    EXPECT_EQ(value_of(LOG), given(c.player_log)) << "once the sound stops";
    EXPECT_EQ(value_of(SETTINGS), given(c.player_settings)) << "once the sound stops";
}

INSTANTIATE_TEST_SUITE_P(
    table, library_test,
    ::testing::Values(library_case{"a home that exists", true, nullptr, nullptr, "1", nullptr},
                      library_case{"a missing home", false, nullptr, nullptr, "1", "/dev/null"},
                      library_case{"the player's own settings and a missing home", false, "",
                                   "/elsewhere", "", "/elsewhere"}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

} // namespace
