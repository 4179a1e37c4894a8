// The synthesizer's building blocks: noise, oscillators, envelopes, filters, delay and reverb.
#include "tools/music/synth.h"

#include <algorithm>
#include <cmath>

// Makes and shapes sound a sample at a time, keeping each voice's running state in small records
// that the caller owns. The step functions change their record, so every voice needs its own; the
// oscillators return the value at the current phase and move on afterwards. A filter is tuned or
// made first, then fed sample by sample. The delay and reverb instead run over whole buffers,
// adding to what left and right already hold, and their tails stop where the buffers end.
static const double PI = 3.14159265358979323846;

NoiseSource seedNoise(uint64_t seed) {
    // The increment must be odd for the generator to reach its full period, hence the final 1 bit.
    NoiseSource noise{0, (seed << 1u) | 1u};
    nextRandom(noise);
    noise.state += 0x853c49e6748fea9bULL ^ seed;
    nextRandom(noise);
    return noise;
}

uint32_t nextRandom(NoiseSource& noise) {
    uint64_t old = noise.state;
    noise.state = old * 6364136223846793005ULL + noise.increment;
    uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = static_cast<uint32_t>(old >> 59u);
    // The mask turns a shift by 32 into a shift by 0 when rot is 0; shifting a 32-bit value by 32
    // is undefined.
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

float nextNoise(NoiseSource& noise) {
    return static_cast<float>(nextRandom(noise) * (2.0 / 4294967296.0) - 1.0);
}

// The polyBLEP residual at phase t (cycles) for a step of height 2 at phase 0, dt = cycles/sample.
static double polyBlep(double t, double dt) {
    // Just after the step the residual climbs from -1 to 0, and just before it from 0 to 1, so the
    // corrected edge passes through its midpoint. With dt at most 0.5 the two ranges cannot
    // overlap.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

static double advance(Oscillator& osc, double frequency) {
    double dt = frequency / MUSIC_RATE;
    osc.phase += dt;
    osc.phase -= std::floor(osc.phase);
    return dt;
}

float stepSaw(Oscillator& osc, double frequency) {
    double t = osc.phase;
    // Only the correction's width is capped; the phase still advances by the full frequency.
    double dt = std::min(frequency / MUSIC_RATE, 0.5);
    double value = 2.0 * t - 1.0 - polyBlep(t, dt);
    advance(osc, frequency);
    return static_cast<float>(value);
}

float stepPulse(Oscillator& osc, double frequency, double width) {
    width = std::clamp(width, 0.05, 0.95);
    double t = osc.phase;
    double dt = std::min(frequency / MUSIC_RATE, 0.5);
    double value = t < width ? 1.0 : -1.0;
    value += polyBlep(t, dt);
    // The falling edge is moved to phase 0 to reuse the same residual, subtracted because this
    // step goes down. With width 0.35, t = 0.30 becomes 0.95, just before the edge.
    double shifted = t - width;
    if (shifted < 0) shifted += 1.0;
    value -= polyBlep(shifted, dt);
    advance(osc, frequency);
    // Centre the pulse so a narrow one carries no DC.
    return static_cast<float>(value - (2.0 * width - 1.0));
}

float stepSine(Oscillator& osc, double frequency) {
    double value = std::sin(2.0 * PI * osc.phase);
    advance(osc, frequency);
    return static_cast<float>(value);
}

float stepTriangle(Oscillator& osc, double frequency) {
    double t = osc.phase;
    double tri = t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t; // -1..1
    double value = std::sin(tri * PI * 0.5);
    advance(osc, frequency);
    return static_cast<float>(value);
}

float envelopeAt(const Envelope& env, double t, double gate) {
    if (t < 0) return 0;
    // The level as if the note were still held. The release starts from held(gate), so a note let
    // go halfway through its attack falls from 0.5 and does not jump. A zero attack or decay skips
    // its branch and its division.
    auto held = [&](double time) -> double {
        if (time < env.attack) return time / env.attack;
        time -= env.attack;
        if (time < env.decay) return 1.0 - (1.0 - env.sustain) * (time / env.decay);
        return env.sustain;
    };
    if (t < gate) return static_cast<float>(held(t));
    double released = t - gate;
    if (released >= env.release) return 0;
    double fall = 1.0 - released / env.release;
    return static_cast<float>(held(gate) * fall * fall);
}

double envelopeLength(const Envelope& env, double gate) {
    return gate + env.release;
}

void tuneFilter(StateVariableFilter& filter, float cutoff, float resonance) {
    // The tangent below grows without bound towards half the sample rate, so the cutoff stops at
    // 19845 Hz.
    cutoff = std::clamp(cutoff, 10.0f, 0.45f * MUSIC_RATE);
    filter.g = static_cast<float>(std::tan(PI * cutoff / MUSIC_RATE));
    // The damping k runs from 2 without resonance to 0.04 at the 0.98 limit. It never reaches 0,
    // where the filter would ring on undamped.
    filter.k = 2.0f - 2.0f * std::clamp(resonance, 0.0f, 0.98f);
    filter.a1 = 1.0f / (1.0f + filter.g * (filter.g + filter.k));
}

FilterOutputs stepFilter(StateVariableFilter& filter, float input) {
    float v3 = input - filter.low;
    float v1 = filter.a1 * filter.band + filter.g * filter.a1 * v3;
    float v2 = filter.low + filter.g * v1;
    // The states move on only after v1 and v2 are computed from their old values. They are
    // integrator memories, not the outputs, and retuning leaves them alone, so the cutoff can
    // change in mid-note.
    filter.band = 2.0f * v1 - filter.band;
    filter.low = 2.0f * v2 - filter.low;
    return {v2, v1, input - filter.k * v1 - v2};
}

OnePole makeOnePole(float cutoff) {
    return {0.0f, static_cast<float>(1.0 - std::exp(-2.0 * PI * cutoff / MUSIC_RATE))};
}

float stepLowPass1(OnePole& pole, float input) {
    pole.state += pole.a * (input - pole.state);
    return pole.state;
}

float stepHighPass1(OnePole& pole, float input) {
    return input - stepLowPass1(pole, input);
}

Decay makeDecay(double seconds) {
    // After seconds * MUSIC_RATE steps the value is 1/e, about 0.37. A caller that steps less
    // often must shorten seconds to match.
    return {1.0, std::exp(-1.0 / (seconds * MUSIC_RATE))};
}

void panGains(float pan, float& left, float& right) {
    // The angle runs from 0 to a quarter turn, so the squared gains add up to 1: the centre gives
    // 0.707 on both sides.
    double angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * PI * 0.25;
    left = static_cast<float>(std::cos(angle));
    right = static_cast<float>(std::sin(angle));
}

double noteFrequency(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

void applyDelay(const DelaySettings& settings, const std::vector<float>& send, std::vector<float>& left,
                std::vector<float>& right) {
    size_t length = static_cast<size_t>(settings.seconds * MUSIC_RATE + 0.5);
    // An empty line has no slot to read.
    if (length == 0) return;
    std::vector<float> lineLeft(length), lineRight(length);
    OnePole toneLeft = makeOnePole(settings.darkening), toneRight = makeOnePole(settings.darkening);
    size_t at = 0;
    for (size_t i = 0; i < send.size() && i < left.size(); i++) {
        // Both outputs are read before either slot is overwritten, since each line feeds the
        // other. With feedback 0.5 a click returns at 1 on the left, 0.5 on the right, then 0.25
        // on the left, before darkening.
        float outLeft = lineLeft[at], outRight = lineRight[at];
        lineLeft[at] = send[i] + settings.feedback * stepLowPass1(toneRight, outRight);
        lineRight[at] = settings.feedback * stepLowPass1(toneLeft, outLeft);
        left[i] += outLeft;
        right[i] += outRight;
        if (++at == length) at = 0;
    }
}

// One damped comb or all-pass line of the reverb.
struct ReverbLine {
    std::vector<float> buffer;
    size_t at;
    float damped;
};

static float stepComb(ReverbLine& line, float input, float feedback, float damping) {
    float out = line.buffer[line.at];
    line.damped = out * (1.0f - damping) + line.damped * damping;
    line.buffer[line.at] = input + line.damped * feedback;
    if (++line.at == line.buffer.size()) line.at = 0;
    return out;
}

static float stepAllPass(ReverbLine& line, float input) {
    float delayed = line.buffer[line.at];
    line.buffer[line.at] = input + delayed * 0.5f;
    if (++line.at == line.buffer.size()) line.at = 0;
    return delayed - input;
}

void applyReverb(const ReverbSettings& settings, const std::vector<float>& send, std::vector<float>& left,
                 std::vector<float>& right) {
    // Line lengths in samples at 44.1 kHz, mutually prime so the echoes do not line up.
    static const int COMBS[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int ALLPASSES[4] = {556, 441, 341, 225};
    const int SPREAD = 23;
    ReverbLine combs[2][8], allPasses[2][4];
    for (int side = 0; side < 2; side++) {
        for (int i = 0; i < 8; i++) combs[side][i] = {std::vector<float>(COMBS[i] + side * SPREAD), 0, 0};
        for (int i = 0; i < 4; i++)
            allPasses[side][i] = {std::vector<float>(ALLPASSES[i] + side * SPREAD), 0, 0};
    }
    // Feedback spans 0.7 to 0.98 for room sizes 0 to 1; below 1 the combs die away.
    float feedback = 0.7f + 0.28f * settings.roomSize;
    float damping = 0.4f * settings.damping;
    // At feedback 0.98 a steady input builds up to 50 times its size in each comb, so the send is
    // scaled down first.
    const float INPUT_GAIN = 0.015f;
    for (size_t i = 0; i < send.size() && i < left.size(); i++) {
        float input = send[i] * INPUT_GAIN;
        float out[2];
        for (int side = 0; side < 2; side++) {
            float sum = 0;
            for (int c = 0; c < 8; c++) sum += stepComb(combs[side][c], input, feedback, damping);
            // The combs run side by side and are summed; the all-passes run in series, each fed by
            // the one before.
            for (int a = 0; a < 4; a++) sum = stepAllPass(allPasses[side][a], sum);
            out[side] = sum;
        }
        left[i] += settings.wet * out[0];
        right[i] += settings.wet * out[1];
    }
}
