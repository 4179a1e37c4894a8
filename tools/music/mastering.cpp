// Mastering: K-weighted gated loudness, oversampled true peak, look-ahead limiter.
#include "tools/music/mastering.h"

#include "tools/music/synth.h"

#include <algorithm>
#include <cmath>
#include <deque>

static const double PI = 3.14159265358979323846;

struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1, z2; // transposed direct form II state
};

static double stepBiquad(Biquad& q, double x) {
    double y = q.b0 * x + q.z1;
    q.z1 = q.b1 * x - q.a1 * y + q.z2;
    q.z2 = q.b2 * x - q.a2 * y;
    return y;
}

// The two stages of the K-weighting curve (a high shelf of about +4 dB above 1.7 kHz and a high
// pass near 38 Hz), derived for the synthesizer's rate from their analogue definitions.
static void kWeighting(Biquad& shelf, Biquad& highPass) {
    double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
    double k = std::tan(PI * f0 / MUSIC_RATE);
    double vh = std::pow(10.0, gain / 20.0), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    shelf = {(vh + vb * k / q + k * k) / a0,
             2.0 * (k * k - vh) / a0,
             (vh - vb * k / q + k * k) / a0,
             2.0 * (k * k - 1.0) / a0,
             (1.0 - k / q + k * k) / a0,
             0,
             0};
    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan(PI * f0 / MUSIC_RATE);
    a0 = 1.0 + k / q + k * k;
    highPass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0, 0, 0};
}

double measureLoudness(const std::vector<float>& left, const std::vector<float>& right) {
    const size_t STEP = MUSIC_RATE / 10; // 100 ms: a block is four steps
    size_t frames = std::min(left.size(), right.size());
    std::vector<double> stepEnergy; // K-weighted sum of squares of both sides per 100 ms step
    Biquad shelf[2], highPass[2];
    for (int side = 0; side < 2; side++) kWeighting(shelf[side], highPass[side]);
    double sum = 0;
    for (size_t i = 0; i < frames; i++) {
        double l = stepBiquad(highPass[0], stepBiquad(shelf[0], left[i]));
        double r = stepBiquad(highPass[1], stepBiquad(shelf[1], right[i]));
        sum += l * l + r * r;
        if ((i + 1) % STEP == 0) {
            stepEnergy.push_back(sum);
            sum = 0;
        }
    }
    std::vector<double> blocks; // mean square power of each 400 ms block
    for (size_t i = 3; i < stepEnergy.size(); i++)
        blocks.push_back((stepEnergy[i - 3] + stepEnergy[i - 2] + stepEnergy[i - 1] + stepEnergy[i]) /
                         (4.0 * STEP));
    auto loudnessOf = [](double power) { return -0.691 + 10.0 * std::log10(std::max(power, 1e-30)); };
    auto gatedMean = [&](double gate) {
        double total = 0;
        size_t count = 0;
        for (double p : blocks)
            if (loudnessOf(p) > gate) {
                total += p;
                count++;
            }
        return count ? total / count : 0.0;
    };
    double ungated = gatedMean(-70.0);
    if (ungated <= 0) return -70.0;
    double gated = gatedMean(loudnessOf(ungated) - 10.0);
    return gated > 0 ? loudnessOf(gated) : -70.0;
}

// Interpolation filter of the 4x oversampler: a Kaiser-windowed sinc over 24 input samples for
// each of the three in-between phases.
const int TAPS = 24;
struct Oversampler {
    float phase[3][TAPS]; // phase p gives the value at n + (p + 1) / 4 from x[n - 11 .. n + 12]
};

static double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 30; k++) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

static Oversampler makeOversampler() {
    const double BETA = 7.0;
    Oversampler o{};
    for (int p = 0; p < 3; p++) {
        double fraction = (p + 1) / 4.0, sum = 0;
        for (int k = 0; k < TAPS; k++) {
            double t = (k - TAPS / 2 + 1) - fraction; // offset of the input sample from the point
            double x = PI * t;
            double sinc = std::abs(t) < 1e-9 ? 1.0 : std::sin(x) / x;
            double r = t / (TAPS / 2.0); // -1..1 across the window
            double window = besselI0(BETA * std::sqrt(std::max(0.0, 1.0 - r * r))) / besselI0(BETA);
            o.phase[p][k] = static_cast<float>(sinc * window);
            sum += sinc * window;
        }
        for (int k = 0; k < TAPS; k++) o.phase[p][k] = static_cast<float>(o.phase[p][k] / sum);
    }
    return o;
}

// The largest magnitude at sample i and at the three points after it, of one side.
static float peakAfter(const Oversampler& o, const std::vector<float>& x, size_t i) {
    float peak = std::abs(x[i]);
    long size = static_cast<long>(x.size());
    long from = static_cast<long>(i) - TAPS / 2 + 1;
    if (from >= 0 && from + TAPS <= size) {
        const float* in = x.data() + from;
        for (int p = 0; p < 3; p++) {
            float value = 0;
            for (int k = 0; k < TAPS; k++) value += o.phase[p][k] * in[k];
            peak = std::max(peak, std::abs(value));
        }
        return peak;
    }
    for (int p = 0; p < 3; p++) {
        float value = 0;
        for (int k = 0; k < TAPS; k++)
            if (from + k >= 0 && from + k < size) value += o.phase[p][k] * x[from + k];
        peak = std::max(peak, std::abs(value));
    }
    return peak;
}

double measureTruePeak(const std::vector<float>& left, const std::vector<float>& right) {
    Oversampler o = makeOversampler();
    float peak = 0;
    for (const std::vector<float>* side : {&left, &right})
        for (size_t i = 0; i < side->size(); i++) peak = std::max(peak, peakAfter(o, *side, i));
    return peak > 0 ? 20.0 * std::log10(peak) : -200.0;
}

void limitTruePeak(std::vector<float>& left, std::vector<float>& right, float ceiling) {
    size_t frames = std::min(left.size(), right.size());
    if (frames == 0) return;
    Oversampler o = makeOversampler();
    // Gain each sample needs so that it and the reconstructed points on both sides of it stay
    // under the ceiling.
    std::vector<float> need(frames);
    float before = 1.0f;
    for (size_t i = 0; i < frames; i++) {
        float peak = std::max(peakAfter(o, left, i), peakAfter(o, right, i));
        float after = peak > ceiling ? ceiling / peak : 1.0f;
        need[i] = std::min(before, after);
        before = after;
    }
    // A gain curve that is never above what any sample needs: the minimum over the next W samples,
    // released slowly, then averaged over W samples (each averaged value is at most the need of
    // the sample, since every term's window covers it).
    const size_t W = MUSIC_RATE / 500; // 2 ms look-ahead
    const double RELEASE = std::exp(-1.0 / (0.120 * MUSIC_RATE));
    std::deque<size_t> window; // indexes of increasing needs in [i, i + W)
    std::vector<float> held(frames);
    double released = 1.0;
    for (size_t i = 0; i + 1 < frames + W; i++) {
        if (i < frames) {
            while (!window.empty() && need[window.back()] >= need[i]) window.pop_back();
            window.push_back(i);
        }
        if (i + 1 < W) continue;
        size_t at = i + 1 - W; // the window now covers [at, at + W)
        while (window.front() < at) window.pop_front();
        released = std::min<double>(need[window.front()], 1.0 - (1.0 - released) * RELEASE);
        held[at] = static_cast<float>(released);
    }
    double sum = 0;
    for (size_t i = 0; i < frames; i++) {
        sum += held[i];
        if (i >= W) sum -= held[i - W];
        double gain = sum / static_cast<double>(std::min(i + 1, W));
        left[i] = static_cast<float>(left[i] * gain);
        right[i] = static_cast<float>(right[i] * gain);
    }
}

// Fourth-order Butterworth low pass (two biquads), in place.
static void lowPass(std::vector<float>& x, double cutoff) {
    double k = std::tan(PI * cutoff / MUSIC_RATE);
    for (double q : {0.5411961001, 1.3065629649}) {
        double a0 = 1.0 + k / q + k * k;
        double b0 = k * k / a0;
        Biquad f{b0, 2 * b0, b0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0, 0, 0};
        for (float& v : x) v = static_cast<float>(stepBiquad(f, v));
    }
}

void masterMix(std::vector<float>& left, std::vector<float>& right, double targetLufs, double ceilingDbtp) {
    // The encoder drops what lies above about 18 kHz: leave it out before measuring, so loudness and
    // peaks are those of what the listener gets.
    lowPass(left, 17500.0);
    lowPass(right, 17500.0);
    float ceiling = static_cast<float>(std::pow(10.0, ceilingDbtp / 20.0));
    double loudness = measureLoudness(left, right);
    if (loudness <= -70.0) return;
    double gainDb = targetLufs - loudness;
    std::vector<float> originalLeft = left, originalRight = right;
    for (int pass = 0; pass < 4; pass++) {
        float gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
        for (size_t i = 0; i < left.size(); i++) left[i] = originalLeft[i] * gain;
        for (size_t i = 0; i < right.size(); i++) right[i] = originalRight[i] * gain;
        limitTruePeak(left, right, ceiling);
        double error = targetLufs - measureLoudness(left, right);
        if (std::abs(error) < 0.05) break;
        gainDb += error;
    }
}
