#include "sound/synth.h"

#include <algorithm>
#include <cmath>

namespace {

const double PI = 3.14159265358979323846;

// Samples as numbers around zero, scaled to the peak only at the end.
using signal = std::vector<double>;

signal silence(double seconds) {
    return signal(static_cast<size_t>(seconds * SAMPLE_RATE) + 1, 0.0);
}

double seconds(size_t sample) {
    return static_cast<double>(sample) / SAMPLE_RATE;
}

// The same noise at every start, and none of the game's random numbers used up.
class noise {
  public:
    explicit noise(uint32_t seed = 2463534242u) : state(seed) {}

    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state / 2147483647.5 - 1.0;
    }

  private:
    uint32_t state;
};

// A resonant two-pole filter whose cutoff may move from sample to sample: shapes noise into
// hiss, rush and rumble. Smaller damping rings more.
class filter {
  public:
    double low = 0, band = 0, high = 0;

    void process(double in, double cutoff, double damping) {
        double f = 2 * std::sin(PI * cutoff / SAMPLE_RATE);
        high = in - low - damping * band;
        band += f * high;
        low += f * band;
    }
};

// Rises from zero along a quarter sine for `attack` seconds, then dies away with the time
// constant `decay`; the last `release` seconds bring it down to exactly zero at `length`.
double envelope(double t, double length, double attack, double decay, double release = 0.02) {
    if (t <= 0 || t >= length)
        return 0;
    double level = t < attack ? std::sin(PI / 2 * t / attack) : std::exp(-(t - attack) / decay);
    if (t > length - release)
        level *= 0.5 - 0.5 * std::cos(PI * (length - t) / release);
    return level;
}

// A partial of a tone: a multiple of its pitch, and its level.
struct partial {
    double ratio, level;
};

struct tone {
    double pitch, start, length, level;
};

// Adds a tone of the given partials; `vibrato` is its depth, reached after a fifth of a second
// as held notes do.
void add(signal &s, const tone &n, const std::vector<partial> &partials, double attack,
         double decay, double vibrato = 0) {
    size_t first = static_cast<size_t>(n.start * SAMPLE_RATE);
    double phase = 0;
    for (size_t i = first; i < s.size(); i++) {
        double t = seconds(i - first);
        if (t >= n.length)
            break;
        phase += 2 * PI * n.pitch / SAMPLE_RATE *
                 (1 + vibrato * std::min(1.0, t / 0.2) * std::sin(2 * PI * 5.5 * t));
        double v = 0;
        for (const partial &p : partials)
            v += p.level * std::sin(p.ratio * phase);
        s[i] += n.level * v * envelope(t, n.length, attack, decay);
    }
}

// The shell of a struck body: inharmonic partials three to eight times as high as its low
// tone, as a rock or a drum has, which small speakers still play when the low tone is lost on
// them. They move with the tone, so size stays heard as pitch.
const std::vector<partial> SHELL = {{2.9, 1.0}, {4.4, 0.8}, {6.1, 0.6}, {8.3, 0.4}};

// A knock, a low tone that falls quickly to `pitch` and the shell ringing above it: every
// hit. Saturated a little, so that it sounds full at a modest peak.
void add_blow(signal &s, double pitch, double length, double level) {
    noise n;
    filter f;
    double phase = 0;
    for (size_t i = 0; i < s.size(); i++) {
        double t = seconds(i);
        if (t >= length)
            break;
        phase += 2 * PI * pitch * (1 + 1.5 * std::exp(-t / 0.03)) / SAMPLE_RATE;
        double body =
            (std::sin(phase) + 0.3 * std::sin(2 * phase)) * envelope(t, length, 0.003, length / 4);
        double shell = 0;
        for (const partial &p : SHELL)
            shell += p.level * std::sin(p.ratio * phase);
        shell *= envelope(t, length, 0.002, length / 6);
        f.process(n.next(), 1200, 1.0);
        double knock = 2 * f.low * envelope(t, length, 0.001, 0.012);
        s[i] += level * std::tanh(1.6 * (body + shell + knock));
    }
}

// Crackle: sparse clicks, each ringing briefly in one of three bands between 1.5 and 5 kHz,
// thick at first and thinning out, mostly small with a few loud ones: burning, not static.
void add_crackle(signal &s, double length, double level) {
    noise n(1181783497u);
    filter bands[3];
    const double centres[3] = {1500, 2600, 4300};
    filter soften;
    for (size_t i = 0; i < s.size(); i++) {
        double t = seconds(i);
        if (t >= length)
            break;
        double per_second = 30 + 500 * std::exp(-t / 0.2);
        double click = 0;
        int band = 0;
        if ((n.next() + 1) / 2 < per_second / SAMPLE_RATE) {
            double size = std::fabs(n.next());
            click = (n.next() < 0 ? -1 : 1) * (0.15 + 0.85 * size * size * size);
            band = static_cast<int>((n.next() + 1) * 1.5) % 3;
        }
        double v = 0;
        for (int b = 0; b < 3; b++) {
            bands[b].process(b == band ? click : 0, centres[b], 0.25);
            v += bands[b].band;
        }
        soften.process(v, 6000, 1.2);
        s[i] += level * soften.low * envelope(t, length, 0.005, 0.3);
    }
}

// Rounds off the rare high peaks of noise, which would take the room in the mix that the
// effect's loudness needs: the quiet parts come out `drive` times higher against the peak.
void saturate(signal &s, double drive) {
    double peak = 0;
    for (double v : s)
        peak = std::max(peak, std::fabs(v));
    if (peak > 0)
        for (double &v : s)
            v = std::tanh(drive * v / peak);
}

// Scales to the effect's peak. Whatever its parts do, the first and last two milliseconds fade
// in and out, so the effect starts and ends at exactly zero.
wave finish(signal s) {
    const size_t edge = SAMPLE_RATE / 500;
    for (size_t i = 0; i < edge && 2 * i < s.size(); i++) {
        double fade = 0.5 - 0.5 * std::cos(PI * i / edge);
        s[i] *= fade;
        s[s.size() - 1 - i] *= fade;
    }
    double peak = 0;
    for (double v : s)
        peak = std::max(peak, std::fabs(v));
    wave w(s.size());
    for (size_t i = 0; i < s.size(); i++)
        w[i] = static_cast<int16_t>(std::lround(peak > 0 ? s[i] / peak * EFFECT_PEAK : 0));
    return w;
}

// Brass: every harmonic, falling off gently.
const std::vector<partial> BRASS = {{1, 1},   {2, 0.6},  {3, 0.45}, {4, 0.3},
                                    {5, 0.2}, {6, 0.14}, {7, 0.1},  {8, 0.07}};
// Bells: a bright inharmonic partial above the keynote.
const std::vector<partial> BELL = {{1, 1}, {2, 0.35}, {2.76, 0.25}, {5.4, 0.08}};
// Chimes: soft and nearly pure.
const std::vector<partial> CHIME = {{1, 1}, {2, 0.25}, {3, 0.08}};

} // namespace

wave whoosh() {
    const double length = 0.3;
    signal s = silence(length);
    noise n;
    filter band, soften;
    for (size_t i = 0; i < s.size(); i++) {
        double x = seconds(i) / length;
        double centre = 300 * std::pow(8.0, x);
        band.process(n.next(), centre, 0.4);
        soften.process(band.band, 2 * centre, 1.2);
        double swell = std::sin(PI * std::pow(x, 0.6));
        s[i] = soften.low * swell * swell;
    }
    saturate(s, 1.5);
    return finish(s);
}

wave thud(int size) {
    double pitch = 70 * std::pow(60.0 / std::max(size, 1), 0.75);
    double length = 0.22 + std::max(size, 1) / 250.0;
    signal s = silence(length);
    add_blow(s, pitch, length, 1);
    return finish(s);
}

wave sizzle() {
    const double length = 0.8;
    signal s = silence(length);
    add_blow(s, 45, 0.35, 0.5);
    add_crackle(s, length, 4);
    saturate(s, 1.5);
    return finish(s);
}

wave cheer() {
    const double length = 0.9;
    signal s = silence(length);
    add_blow(s, 90, 0.25, 0.6);
    const double notes[] = {1046.50, 1318.51, 1567.98, 2093.00}; // C, E, G and C above
    for (int k = 0; k < 4; k++) {
        double start = 0.04 + 0.07 * k;
        bool last = k == 3;
        add(s, {notes[k], start, last ? length - start : 0.35, 0.5}, BELL, 0.004,
            last ? 0.25 : 0.1);
    }
    return finish(s);
}

wave fanfare() {
    const double length = 0.95;
    signal s = silence(length);
    const double G4 = 392.00, C5 = 523.25, E5 = 659.26, G5 = 783.99;
    const double held = 0.45;
    add(s, {G4, 0.00, 0.14, 1}, BRASS, 0.015, 1.5);
    add(s, {C5, 0.15, 0.14, 1}, BRASS, 0.015, 1.5);
    add(s, {E5, 0.30, 0.14, 1}, BRASS, 0.015, 1.5);
    for (const tone &n : {tone{G5, held, length - held, 1}, tone{E5, held, length - held, 0.5},
                          tone{C5, held, length - held, 0.5}})
        add(s, n, BRASS, 0.015, 1.5, 0.006);
    return finish(s);
}

wave farewell() {
    const double length = 0.95;
    signal s = silence(length);
    const double C4 = 261.63, C5 = 523.25, E5 = 659.26, G5 = 783.99;
    add(s, {G5, 0.0, 0.4, 1}, CHIME, 0.005, 0.25);
    add(s, {E5, 0.2, 0.4, 1}, CHIME, 0.005, 0.25);
    add(s, {C5, 0.4, length - 0.4, 1}, CHIME, 0.005, 0.35);
    add(s, {C4, 0.4, length - 0.4, 0.4}, CHIME, 0.005, 0.35);
    return finish(s);
}

wave drift() {
    const double length = 0.5;
    signal s = silence(length);
    double phase = 0;
    for (size_t i = 0; i < s.size(); i++) {
        double t = seconds(i);
        phase += 2 * PI * 1100 * std::pow(0.5, t / length) / SAMPLE_RATE;
        s[i] = (std::sin(phase) + 0.2 * std::sin(2 * phase)) * envelope(t, length, 0.06, 0.15);
    }
    return finish(s);
}

wave pip() {
    const double length = 0.35, wait = 0.22;
    signal s = silence(length);
    add(s, {1318.51, wait, 0.06, 1}, CHIME, 0.003, 0.03);        // E
    add(s, {1760.00, wait + 0.05, 0.08, 1}, CHIME, 0.003, 0.03); // and the A above
    return finish(s);
}

wave sigh() {
    const double length = 0.5;
    signal s = silence(length);
    add(s, {622.25, 0.0, 0.18, 1}, CHIME, 0.01, 0.1);            // E flat
    add(s, {523.25, 0.15, length - 0.15, 1}, CHIME, 0.01, 0.12); // down to C
    return finish(s);
}

wave tick() {
    const double length = 0.06;
    signal s = silence(length);
    add(s, {1600, 0, length, 1}, CHIME, 0.002, 0.012);
    return finish(s);
}

double loudness(const wave &w) {
    // The K-weighting of broadcast loudness meters: a high shelf of +4 dB above 1.5 kHz, then
    // a high-pass at 38 Hz (their biquads, worked out for this sample rate).
    double k = std::tan(PI * 1681.974450955533 / SAMPLE_RATE), q = 0.7071752369554196;
    double vh = std::pow(10.0, 3.999843853973347 / 20), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1 + k / q + k * k;
    const double shelf[5] = {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0,
                             (vh - vb * k / q + k * k) / a0, 2 * (k * k - 1) / a0,
                             (1 - k / q + k * k) / a0};
    k = std::tan(PI * 38.13547087602444 / SAMPLE_RATE);
    q = 0.5003270373238773;
    a0 = 1 + k / q + k * k;
    const double high[5] = {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    double x[2][2] = {}, y[2][2] = {};
    std::vector<double> sums(w.size() + 1, 0.0); // of the squares, from the start
    for (size_t i = 0; i < w.size(); i++) {
        double v = w[i] / 32768.0;
        const double *stages[2] = {shelf, high};
        for (int n = 0; n < 2; n++) {
            const double *c = stages[n];
            double out =
                c[0] * v + c[1] * x[n][0] + c[2] * x[n][1] - c[3] * y[n][0] - c[4] * y[n][1];
            x[n][1] = x[n][0];
            x[n][0] = v;
            y[n][1] = y[n][0];
            y[n][0] = out;
            v = out;
        }
        sums[i + 1] = sums[i] + v * v;
    }
    // Blocks of 400 ms every 100 ms, over the effect and the silence around it; those more
    // than 10 LU below the mean are left out, as the meters' gate leaves out a sound's tail.
    const long block = SAMPLE_RATE * 4 / 10, step = SAMPLE_RATE / 10;
    const long n = static_cast<long>(w.size());
    std::vector<double> powers;
    for (long start = step - block; start < n; start += step) {
        long from = std::max(start, 0L), to = std::min(start + block, n);
        powers.push_back((sums[to] - sums[from]) / block);
    }
    auto mean_above = [&](double gate) {
        double sum = 0;
        int count = 0;
        for (double p : powers)
            if (p > gate) {
                sum += p;
                count++;
            }
        return count ? sum / count : 0.0;
    };
    return -0.691 + 10 * std::log10(mean_above(mean_above(0) / 10));
}
