#include "sound/sound.h"

#include <algorithm>
#include <allegro.h>
#include <alsa/asoundlib.h>
#include <cmath>
#include <cstdio>
#include <vector>

#include "input/controls.h"
#include "sim/planet.h"
#include "sound/synth.h"
#include "view/view.h"

namespace {

// The library plays a voice at full volume panned hard to one side at full scale there, and
// halves every voice for each step of this scale above 1. At step 4 such a voice fills an
// eighth of the range: VOICES effects, each peaking below full scale, stay below it together
// wherever they are panned.
const int VOLUME_SCALE = 4;
static_assert(1 << (VOLUME_SCALE - 1) == VOICES, "the voices' scale must match their number");

struct effect {
    SAMPLE *sample;
    int volume; // 0-255
};

bool installed = false;
bool on = true;
// A press of M that answered the prompt and is still held is not a new press.
bool m_held = true;

effect launch, fanfare_effect, farewell_effect;
std::vector<effect> hits; // by body

// The library's 16-bit samples are unsigned, with silence at 0x8000. When the voices run out a
// whoosh is cut off first, the tunes of the high-score screens last.
effect make(const wave &w, int volume, int priority = 128) {
    SAMPLE *s = create_sample(16, FALSE, SAMPLE_RATE, static_cast<int>(w.size()));
    if (s) {
        auto *data = static_cast<uint16_t *>(s->data);
        for (size_t i = 0; i < w.size(); i++)
            data[i] = static_cast<uint16_t>(w[i] + 0x8000);
        s->priority = priority;
    }
    return {s, volume};
}

void play(const effect &e, int pan = 128, int frequency = 1000) {
    if (installed && on && e.sample)
        play_sample(e.sample, e.volume, pan, frequency, FALSE);
}

void forget(effect &e) {
    if (e.sample)
        destroy_sample(e.sample);
    e.sample = nullptr;
}

void quiet(const char *, int, const char *, int, const char *, ...) {}

} // namespace

void install_sounds() {
    // ALSA reports each device it fails to open on standard error; one line of ours is enough.
    snd_lib_error_set_handler(quiet);
    reserve_voices(VOICES, 0);
    set_volume_per_voice(VOLUME_SCALE);
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) != 0) {
        std::fprintf(stderr, "zarvok: no sound device; playing without sound\n");
        return;
    }
    launch = make(whoosh(), 150, 64);
    for (size_t i = 0; i < universe.size(); i++) {
        if (i == SUN)
            hits.push_back(make(sizzle(), 220));
        else if (i == EARTH)
            hits.push_back(make(cheer(), 255));
        else
            hits.push_back(make(thud(universe[i].size), 255));
    }
    fanfare_effect = make(fanfare(), 255, 255);
    farewell_effect = make(farewell(), 200, 255);
    installed = true;
    on = true;
    m_held = true;
}

void remove_sounds() {
    remove_sound();
    forget(launch);
    for (effect &e : hits)
        forget(e);
    hits.clear();
    forget(fanfare_effect);
    forget(farewell_effect);
    installed = false;
}

void sound_keys() {
    bool now = held(SOUND_SWITCH);
    if (now && !m_held)
        on = !on;
    m_held = now;
}

void play_launch(double speed) {
    play(launch, 128, launch_frequency(speed));
}

void play_hit(int index, long long x) {
    if (index >= 0 && static_cast<size_t>(index) < hits.size())
        play(hits[index], hit_pan(x));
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

int hit_pan(long long x) {
    long long right = WORLD_WIDTH - 1;
    return static_cast<int>(std::min(std::max(x, 0LL), right) * 255 / right);
}
