#include "tests/mixer.h"

#include <algorithm>
#include <allegro/internal/aintern.h>
#include <cmath>
#include <cstdlib>

#include "input/controls.h"
#include "sound/sound.h"
#include "sound/synth.h"
#include "view/view.h"

namespace {

const int MEMORY_DRIVER = AL_ID('M', 'E', 'M', ' ');
DIGI_DRIVER memory_driver;
// The entry with id 0 ends the list.
_DRIVER_INFO memory_drivers[] = {{MEMORY_DRIVER, &memory_driver, TRUE}, {0, nullptr, FALSE}};
// Only its address is used, as a non-null mutex handle.
char mixer_lock;

DIGI_DRIVER make_memory_driver() {
    DIGI_DRIVER d{};
    d.id = MEMORY_DRIVER;
    d.name = d.desc = d.ascii_name = "memory";
    d.max_voices = MIXER_MAX_SFX;
    d.def_voices = MIXER_DEF_SFX;
    d.detect = [](int) { return TRUE; };
    d.init = [](int, int voices) {
        // The mixer's buffer size counts the samples of both channels, hence twice the frames.
        if (_mixer_init(MIX_FRAMES * 2, SAMPLE_RATE, TRUE, TRUE, &voices) != 0)
            return -1;
        // The mixer may change the voice count through the pointer. It goes into the global
        // because this lambda captures nothing and `d` is only a local that gets copied there.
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

} // namespace

// The system driver is copied before the body overwrites any of its entries.
memory_mixer::memory_mixer() : saved(*system_driver) {
    memory_driver = make_memory_driver();
    system_driver->digi_drivers = [] { return memory_drivers; };
    system_driver->create_mutex = []() -> void * { return &mixer_lock; };
    system_driver->destroy_mutex = [](void *) {};
    system_driver->lock_mutex = [](void *) {};
    system_driver->unlock_mutex = [](void *) {};
    // Comes last, since installing looks up the driver and makes the mutex through the entries set
    // above.
    install_sounds();
}

memory_mixer::~memory_mixer() {
    // The sound goes first, while the lent locks are still in place for the mixer to shut down
    // with.
    remove_sounds();
    *system_driver = saved;
}

bool memory_mixer::ready() const {
    return digi_driver == &memory_driver;
}

std::vector<uint16_t> memory_mixer::mix(double seconds) {
    std::vector<uint16_t> out;
    std::vector<uint16_t> some(MIX_FRAMES * 2);
    // If `seconds` comes to 2000 frames, two passes give 2048 frames, or 4096 values; zero seconds
    // gives an empty vector.
    for (long mixed = 0; mixed < seconds * SAMPLE_RATE; mixed += MIX_FRAMES) {
        // FALSE asks for unsigned samples.
        _mix_some_samples(reinterpret_cast<uintptr_t>(some.data()), 0, FALSE);
        out.insert(out.end(), some.begin(), some.end());
    }
    return out;
}

stereo as_stereo(const std::vector<uint16_t> &out) {
    stereo s;
    // A last value without a partner is dropped. 0 becomes -1, 0x8000 becomes 0 and 0xffff just
    // under 1.
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        s.left.push_back((out[i] - 0x8000) / 32768.0);
        s.right.push_back((out[i + 1] - 0x8000) / 32768.0);
    }
    return s;
}

namespace {

void press_m_twice() {
    // Off, then on again: the tick.
    for (bool held : {false, true, false, true, false}) {
        key[KEY_M] = held;
        sound_keys(read_controls());
    }
}

} // namespace

const std::vector<effect_play> every_effect = {
    {"launch", [] { play_launch(2.0); }},
    {"Sun", [] { play_hit(0, WORLD_WIDTH / 2); }},
    {"Mercury", [] { play_hit(1, WORLD_WIDTH / 2); }},
    {"Venus", [] { play_hit(2, WORLD_WIDTH / 2); }},
    {"Earth", [] { play_hit(3, WORLD_WIDTH / 2); }},
    {"Mars", [] { play_hit(4, WORLD_WIDTH / 2); }},
    {"Jupiter", [] { play_hit(5, WORLD_WIDTH / 2); }},
    {"Saturn", [] { play_hit(6, WORLD_WIDTH / 2); }},
    {"Uranus", [] { play_hit(7, WORLD_WIDTH / 2); }},
    {"Neptune", [] { play_hit(8, WORLD_WIDTH / 2); }},
    {"Pluto", [] { play_hit(9, WORLD_WIDTH / 2); }},
    {"fanfare", play_fanfare},
    {"farewell", play_farewell},
    {"escape", play_escape},
    {"ready", play_ready},
    {"game over", play_game_over},
    {"sound on", press_m_twice},
};

// `plays` must be at least 1, as the means divide by it. The infinities let the first play replace
// them in the minimum and the maxima.
hearing listen_to(memory_mixer &mixer, void (*play)(), int plays) {
    hearing h{0, -INFINITY, 0, INFINITY, -INFINITY, 0};
    double power = 0;
    // Silence on both sides as long as a loudness meter's block, so that a short effect
    // fills one.
    const double margin = 0.4;
    for (int i = 0; i < plays; i++) {
        std::vector<uint16_t> out = mixer.mix(margin);
        play();
        size_t quiet = 0;
        // `quiet` counts values, not frames, hence the 2. The effect must start within the margin
        // and fall silent in the end: a gap as long as the margin ends the play, and endless sound
        // would never leave the loop.
        while (quiet < margin * SAMPLE_RATE * 2) {
            std::vector<uint16_t> more = mixer.mix(0.01);
            for (uint16_t v : more)
                quiet = v == 0x8000 ? quiet + 1 : 0;
            out.insert(out.end(), more.begin(), more.end());
        }
        long first = -1, last = -1;
        int peak = 0;
        for (size_t j = 0; j < out.size(); j++) {
            int v = std::abs(out[j] - 0x8000);
            peak = std::max(peak, v);
            if (v) {
                // Two values make a frame, so j / 2 is the frame number. With no sound at all both
                // stay -1 and the length is 0.
                last = static_cast<long>(j / 2);
                first = first < 0 ? last : first;
            }
        }
        h.seconds = std::max(h.seconds, static_cast<double>(last - first) / SAMPLE_RATE);
        h.peak = std::max(h.peak, 20 * std::log10(peak / 32768.0));
        stereo s = as_stereo(out);
        double lufs = measure(s, SAMPLE_RATE).integrated;
        h.quietest = std::min(h.quietest, lufs);
        h.loudest = std::max(h.loudest, lufs);
        // Plays are averaged as power, not in decibels: -20 and -10 LUFS give 0.01 and 0.1, whose
        // mean 0.055 is about -12.6 LUFS.
        power += std::pow(10.0, lufs / 10);
        h.small_speakers +=
            (lufs - measure(high_pass(s, SAMPLE_RATE, 200), SAMPLE_RATE).integrated) / plays;
    }
    h.loudness = 10 * std::log10(power / plays);
    return h;
}
