#include "tests/loudness.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const double PI = 3.14159265358979323846;

// A biquad in direct form I.
struct biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double process(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The two stages of the K-weighting of ITU-R BS.1770 (a high shelf of +4 dB above 1.5 kHz and
// a high-pass at 38 Hz), worked out for any sample rate.
std::vector<biquad> k_weighting(int rate) {
    double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
    double k = std::tan(PI * f0 / rate);
    double vh = std::pow(10.0, gain / 20), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1 + k / q + k * k;
    biquad shelf{(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0,
                 (vh - vb * k / q + k * k) / a0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan(PI * f0 / rate);
    a0 = 1 + k / q + k * k;
    biquad high{1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    return {shelf, high};
}

std::vector<double> filtered(const std::vector<double> &in, std::vector<biquad> stages) {
    std::vector<double> out(in);
    for (biquad &b : stages)
        for (double &v : out)
            v = b.process(v);
    return out;
}

// The peak of a channel upsampled four times by a windowed-sinc interpolator, as a true-peak
// meter does.
double true_peak_of(const std::vector<double> &x) {
    const int factor = 4, taps = 12; // input samples each side
    double peak = 0;
    for (double v : x)
        peak = std::max(peak, std::fabs(v));
    std::vector<std::vector<double>> phases(factor);
    for (int p = 1; p < factor; p++) {
        for (int k = -taps + 1; k <= taps; k++) {
            double t = k - static_cast<double>(p) / factor;
            double window = 0.5 + 0.5 * std::cos(PI * t / taps);
            phases[p].push_back(std::sin(PI * t) / (PI * t) * window);
        }
    }
    for (size_t i = 0; i + 1 < x.size(); i++) {
        if (std::fabs(x[i]) < peak / 2 && std::fabs(x[i + 1]) < peak / 2)
            continue; // an inter-sample peak is never much above its neighbours
        for (int p = 1; p < factor; p++) {
            double v = 0;
            for (int k = -taps + 1, j = 0; k <= taps; k++, j++) {
                long n = static_cast<long>(i) + k;
                if (n >= 0 && n < static_cast<long>(x.size()))
                    v += x[n] * phases[p][j];
            }
            peak = std::max(peak, std::fabs(v));
        }
    }
    return peak;
}

} // namespace

reading measure(const stereo &sound, int rate) {
    std::vector<double> left = filtered(sound.left, k_weighting(rate));
    std::vector<double> right = filtered(sound.right, k_weighting(rate));
    // Blocks of 400 ms every 100 ms; the silence of a short sound is gated out, and so is
    // whatever lies more than 10 LU below the rest.
    size_t block = rate * 4 / 10, step = rate / 10;
    std::vector<double> powers;
    for (size_t start = 0; start + block <= left.size(); start += step) {
        double sum = 0;
        for (size_t i = start; i < start + block; i++)
            sum += left[i] * left[i] + right[i] * right[i];
        powers.push_back(sum / block);
    }
    auto lufs = [](double power) { return -0.691 + 10 * std::log10(power); };
    auto gated_mean = [&](double gate) {
        double sum = 0;
        int n = 0;
        for (double p : powers)
            if (p > 0 && lufs(p) > gate) {
                sum += p;
                n++;
            }
        return n ? sum / n : 0.0;
    };
    double absolute = gated_mean(-70);
    double integrated = absolute > 0 ? lufs(gated_mean(lufs(absolute) - 10))
                                     : -std::numeric_limits<double>::infinity();
    double peak = std::max(true_peak_of(sound.left), true_peak_of(sound.right));
    return {integrated, 20 * std::log10(peak)};
}

stereo high_pass(const stereo &sound, int rate, double cutoff) {
    double k = std::tan(PI * cutoff / rate), q = std::sqrt(0.5);
    double a0 = 1 + k / q + k * k;
    biquad b{1 / a0, -2 / a0, 1 / a0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    return {filtered(sound.left, {b}), filtered(sound.right, {b})};
}
