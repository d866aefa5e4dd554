#include "sound/sound.h"

#include <algorithm>
#include <allegro.h>
#include <alsa/asoundlib.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "input/controls.h"
#include "sim/planet.h"
#include "sound/synth.h"
#include "view/view.h"

namespace {

const double PI = 3.14159265358979323846;

// The library's mixer at its loudest: a voice at full volume in the middle is at full scale
// in both channels. Each effect's own volume keeps the mix below that: effects are balanced by
// how loud they sound, and together they seldom come near full scale, where the mixer stops
// a sum rather than wrap it round.
const int VOLUME_SCALE = 0;

// ALSA's buffer: three periods of 768 frames, sound about 55 ms after it starts (the library's
// own choice, five of 1024, takes 120 ms). The library's sound thread wakes every 10 ms and
// writes one period at a time: periods of 512 frames (12 ms) leave it no time to catch up
// after a busy moment, and drop out far more often (benchmarks/latency measures them).
const char ALSA_PERIODS[] = "[sound]\nalsa_fragsize = 768\nalsa_numfrags = 3\n";

// Loudness in LUFS of each effect alone (EBU R128's units): the frequent sounds clearly heard,
// the rewards loudest, the cues of things that need no answer quiet.
const double LAUNCH_LOUDNESS = -22, HIT_LOUDNESS = -20, SUN_LOUDNESS = -20;
const double CHEER_LOUDNESS = -15.5, FANFARE_LOUDNESS = -15.5, FAREWELL_LOUDNESS = -18;
const double CUE_LOUDNESS = -30;

// Each play of an effect moves its pitch and its level a little at random, and never by the
// same amount twice in a row, so that no two hits on one body sound identical.
const double PITCH_SPREAD = 1.5; // semitones either way
const double LEVEL_SPREAD = 1.5; // dB either way
const double LEAST_CHANGE = 0.3; // semitones from the last play

// Where hits sound across the stereo field: at the screen's edges three quarters of the way to
// one side, never in one ear only.
const double SPREAD = 0.75;

struct effect {
    SAMPLE *sample;
    double gain;       // the level of each channel played in the middle, 1 being full scale
    double last_pitch; // the pitch change of the last play, semitones
};

bool installed = false;
bool on = true;
bool silenced = false;
// A press of M that answered the prompt and is still held is not a new press.
bool m_held = true;

std::minstd_rand chance;

effect launch, fanfare_effect, farewell_effect, escape_effect, ready_effect, game_over_effect,
    tick_effect;
std::vector<effect> hits; // by body

// The library's 16-bit samples are unsigned, with silence at 0x8000. When the voices run out a
// whoosh is cut off first, the tunes of the high-score screens last.
effect make(const wave &w, double lufs, int priority = 128) {
    SAMPLE *s = create_sample(16, FALSE, SAMPLE_RATE, static_cast<int>(w.size()));
    if (s) {
        auto *data = static_cast<uint16_t *>(s->data);
        for (size_t i = 0; i < w.size(); i++)
            data[i] = static_cast<uint16_t>(w[i] + 0x8000);
        s->priority = priority;
    }
    // Played in the middle, both channels sound: 3 dB more than the wave on one.
    return {s, std::pow(10.0, (lufs - loudness(w) - 3.0103) / 20), 0};
}

double uniform(double spread) {
    return std::uniform_real_distribution<double>(-spread, spread)(chance);
}

// Plays an effect at `place` across the stereo field (-1 left, 1 right) at `frequency` (1000
// plays it as made), with its small random change. Constant power: the left and right levels
// are the cosine and the sine of an angle, their powers always add up to the same.
void play(effect &e, double place = 0, int frequency = 1000) {
    if (!installed || !on || silenced || !e.sample)
        return;
    double pitch;
    do
        pitch = uniform(PITCH_SPREAD);
    while (std::fabs(pitch - e.last_pitch) < LEAST_CHANGE);
    e.last_pitch = pitch;
    double level = e.gain * std::sqrt(2.0) * std::pow(10.0, uniform(LEVEL_SPREAD) / 20);
    double angle = PI / 4 * (1 + SPREAD * std::clamp(place, -1.0, 1.0));
    // At this voice scale the library plays a voice of volume v and pan p (both 0-255) at
    // 2 v (255 - p) (1 + 1/128) / 65536 of full scale on the left, and 2 v p (...) on the
    // right.
    double left = level * std::cos(angle) * 32768 / (1 + 1.0 / 128);
    double right = level * std::sin(angle) * 32768 / (1 + 1.0 / 128);
    int volume = std::min(255, static_cast<int>(std::lround((left + right) / 255)));
    int pan = static_cast<int>(std::lround(255 * right / (left + right)));
    play_sample(e.sample, volume, pan, static_cast<int>(frequency * std::pow(2.0, pitch / 12)),
                FALSE);
}

void forget(effect &e) {
    if (e.sample)
        destroy_sample(e.sample);
    e.sample = nullptr;
}

void quiet(const char *, int, const char *, int, const char *, ...) {}

// The settings of the environment the game made for the sound library, taken back when the
// sound stops. A setting the player made is left as it is.
std::vector<const char *> lent;

void lend(const char *name, const char *value) {
    if (!std::getenv(name) && setenv(name, value, 0) == 0)
        lent.push_back(name);
}

// The home directory as PulseAudio's client finds it (HOME, or the account's) does not exist.
bool home_missing() {
    const char *home = std::getenv("HOME");
    if (!home) {
        const passwd *account = getpwuid(getuid());
        home = account ? account->pw_dir : nullptr;
    }
    struct stat st;
    return home && home[0] == '/' && stat(home, &st) != 0 && errno == ENOENT;
}

} // namespace

void install_sounds() {
    // ALSA reports each device it fails to open on standard error; one line of ours is enough.
    snd_lib_error_set_handler(quiet);
    // On most desktops ALSA starts PulseAudio's client library as it starts. That library
    // prints its own failures (a home it may not write to, say) on standard error: they go to
    // the system log. It also makes its folder in the home directory, and a missing home
    // directory with it: it is then given a folder for its settings where nothing can be made,
    // and plays on without one.
    lend("PULSE_LOG_SYSLOG", "1");
    if (home_missing())
        lend("XDG_CONFIG_HOME", "/dev/null");
    reserve_voices(VOICES, 0);
    set_volume_per_voice(VOLUME_SCALE);
    // Held in memory only: the library never writes it to a file, and it outweighs any
    // allegro.cfg.
    override_config_data(ALSA_PERIODS, sizeof ALSA_PERIODS - 1);
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) != 0) {
        std::fprintf(stderr, "zarvok: no sound device; playing without sound\n");
        return;
    }
    chance.seed(std::random_device()());
    launch = make(whoosh(), LAUNCH_LOUDNESS, 64);
    for (size_t i = 0; i < universe.size(); i++) {
        if (i == SUN)
            hits.push_back(make(sizzle(), SUN_LOUDNESS));
        else if (i == EARTH)
            hits.push_back(make(cheer(), CHEER_LOUDNESS));
        else
            hits.push_back(make(thud(universe[i].size), HIT_LOUDNESS));
    }
    fanfare_effect = make(fanfare(), FANFARE_LOUDNESS, 255);
    farewell_effect = make(farewell(), FAREWELL_LOUDNESS, 255);
    escape_effect = make(drift(), CUE_LOUDNESS, 64);
    ready_effect = make(pip(), CUE_LOUDNESS, 64);
    game_over_effect = make(sigh(), CUE_LOUDNESS, 255);
    tick_effect = make(tick(), CUE_LOUDNESS, 255);
    installed = true;
    on = true;
    m_held = true;
}

void remove_sounds() {
    remove_sound();
    for (effect *e : {&launch, &fanfare_effect, &farewell_effect, &escape_effect, &ready_effect,
                      &game_over_effect, &tick_effect})
        forget(*e);
    for (effect &e : hits)
        forget(e);
    hits.clear();
    installed = false;
    for (const char *name : lent)
        unsetenv(name);
    lent.clear();
}

void sound_keys(const control_set &c) {
    bool now = c.held(SOUND_SWITCH);
    if (now && !m_held) {
        on = !on;
        play(tick_effect);
    }
    m_held = now;
}

sound_switch sound_switch_now() {
    return {on, m_held};
}

void set_sound_switch(const sound_switch &s) {
    on = s.on;
    m_held = s.m_held;
}

void silence(bool quiet) {
    silenced = quiet;
}

void play_launch(double speed) {
    play(launch, 0, launch_frequency(speed));
}

void play_hit(int index, long long x) {
    if (index >= 0 && static_cast<size_t>(index) < hits.size())
        play(hits[index], hit_place(x));
}

void play_escape() {
    play(escape_effect);
}

void play_ready() {
    play(ready_effect);
}

void play_game_over() {
    play(game_over_effect);
}

void play_fanfare() {
    play(fanfare_effect);
}

void play_farewell() {
    play(farewell_effect);
}

int launch_frequency(double speed) {
    // Four times the speed, twice the pitch, from the starting speed up or down an octave.
    double f = 1000 * std::sqrt(speed / 2);
    if (!(f > 500))
        return 500;
    return f < 2000 ? static_cast<int>(f) : 2000;
}

double hit_place(long long x) {
    long long right = WORLD_WIDTH - 1;
    return 2.0 * std::clamp(x, 0LL, right) / right - 1;
}
