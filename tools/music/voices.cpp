// The instruments of the piece, each a few oscillators or a noise source through a filter and an
// envelope, placed in the stereo field and sent to the effects.
#include "tools/music/voices.h"

#include "tools/music/synth.h"

#include <algorithm>
#include <cmath>

// Adds notes and drum hits to a shared mix, one call per sound. Each render function turns its
// start into a first sample and a count cut at the end of the mix, then computes a mono value per
// sample and adds it, panned, to left and right and, unpanned, to the two effect sends.
// Oscillators, filters and noise are local to the call, so no sound depends on an earlier one,
// except through the duck curve: pad, bass and pluck read it while rendering, so the kicks'
// addKickDuck calls must come before them.
static const double PI = 3.14159265358979323846;
// At 16 samples a filter is retuned about 2756 times a second, which spares a tangent on the
// samples between.
const int RETUNE = 16; // samples between filter retunings

Mix makeMix(double seconds) {
    size_t frames = static_cast<size_t>(seconds * MUSIC_RATE);
    Mix mix;
    mix.left.assign(frames, 0);
    mix.right.assign(frames, 0);
    mix.delaySend.assign(frames, 0);
    mix.reverbSend.assign(frames, 0);
    // The extra block covers a last partial block and keeps the curve from being empty; 1 means no
    // dip.
    mix.duck.assign(frames / DUCK_BLOCK + 1, 1.0f);
    return mix;
}

void addKickDuck(Mix& mix, double seconds, float depth) {
    // The dip starts 4 ms ahead of the kick so the gain slides down instead of jumping. For a kick
    // at time 0 this is negative, so the loop starts no lower than block 0.
    long first = static_cast<long>((seconds - 0.004) * MUSIC_RATE) / DUCK_BLOCK;
    long count = static_cast<long>(0.3 * MUSIC_RATE) / DUCK_BLOCK;
    for (long b = std::max(first, 0L); b < first + count && b < static_cast<long>(mix.duck.size()); b++) {
        double t = (b * DUCK_BLOCK) / static_cast<double>(MUSIC_RATE) - seconds;
        // With depth 0.5 the gain is 0.75 at 2 ms before the kick, 0.5 on it and about 0.82 at 70
        // ms after.
        double dip = t < 0 ? depth * (1.0 + t / 0.004) : depth * std::exp(-t / 0.07);
        // Where two kicks overlap the deeper dip wins; they do not multiply. The minimum also
        // discards values above 1, which arise when the first block begins more than 4 ms before
        // the kick.
        mix.duck[b] = std::min(mix.duck[b], static_cast<float>(1.0 - dip));
    }
}

// The kick's dip at sample i, interpolated between the blocks so the gain moves smoothly.
static float duckAt(const Mix& mix, size_t i) {
    size_t block = i / DUCK_BLOCK;
    // The last block has no successor to interpolate towards.
    if (block + 1 >= mix.duck.size()) return mix.duck.back();
    float x = static_cast<float>(i % DUCK_BLOCK) / DUCK_BLOCK;
    return mix.duck[block] + (mix.duck[block + 1] - mix.duck[block]) * x;
}

// The sample index of a time in seconds, and the number of samples a sound of that many seconds
// has inside the mix from there.
static size_t sampleAt(double seconds) {
    // A negative time becomes sample 0, as a negative value cannot be converted to an unsigned
    // index.
    return static_cast<size_t>(std::max(0.0, seconds) * MUSIC_RATE + 0.5);
}
static size_t samplesFrom(const Mix& mix, size_t first, double seconds) {
    size_t count = static_cast<size_t>(seconds * MUSIC_RATE);
    // This test must precede the subtraction below, which would wrap to a huge count for a start
    // beyond the end.
    if (first >= mix.left.size()) return 0;
    return std::min(count, mix.left.size() - first);
}

// Adds one mono sample at index i with the pan gains and sends.
struct Placement {
    float left, right, delay, reverb;
};
static Placement place(float pan, float gain, const Timbre& timbre) {
    // The gain is folded into all four numbers, so addSample needs no separate volume. Pan affects
    // only left and right.
    Placement p{};
    panGains(pan, p.left, p.right);
    p.left *= gain;
    p.right *= gain;
    p.delay = gain * timbre.delay;
    p.reverb = gain * timbre.reverb;
    return p;
}
// Where a note sounds in the mix: its first sample, how many samples it has there (seconds long,
// cut at the end of the mix), its placement at gain, and its frequency.
struct NoteSpan {
    size_t first, count;
    Placement placement;
    double frequency;
};
static NoteSpan spanOf(const Mix& mix, const Note& note, double seconds, float gain, const Timbre& timbre) {
    size_t first = sampleAt(note.start);
    return {first, samplesFrom(mix, first, seconds), place(note.pan, gain * note.velocity, timbre),
            noteFrequency(note.pitch)};
}

// A low pass whose cutoff falls from base + depth * (floor + 1) towards base + depth * floor with
// time constant seconds after the note starts: the pluck of a bass or a lead.
struct SweptLowPass {
    StateVariableFilter filter;
    Decay sweep; // stepped once per retuning
    float base, depth, floor, resonance;
};
static SweptLowPass makeSweptLowPass(float base, float depth, float floor, double seconds, float resonance) {
    // The decay is stepped once every RETUNE samples, so its time constant is divided by the same
    // number: 0.12 s becomes 0.0075 s, or 330.75 steps, which at 16 samples each is again 0.12 s.
    return {StateVariableFilter{}, makeDecay(seconds / RETUNE), base, depth, floor, resonance};
}
// Filters the note's n-th sample.
static float stepSweptLowPass(SweptLowPass& f, size_t n, float input) {
    // n must start at 0 and rise by one: the first call sets the coefficients, which are all zero
    // until then. A bass note at brightness 0.5 and velocity 1 starts at 120 + 1050 * 1.35 =
    // 1537.5 Hz and settles towards 487.5 Hz.
    if (n % RETUNE == 0) tuneFilter(f.filter, f.base + f.depth * (f.floor + stepDecay(f.sweep)), f.resonance);
    return stepFilter(f.filter, input).low;
}

static void addSample(Mix& mix, size_t i, float value, const Placement& p) {
    // Nothing checks i here; the callers keep it in range by looping only over the count from
    // samplesFrom.
    mix.left[i] += value * p.left;
    mix.right[i] += value * p.right;
    mix.delaySend[i] += value * p.delay;
    mix.reverbSend[i] += value * p.reverb;
}

void renderPad(Mix& mix, const Note& note, const Timbre& timbre) {
    const Envelope env{0.9f, 1.2f, 0.8f, 1.6f};
    const double DETUNE[3] = {-0.09, 0.0, 0.11}; // semitones
    const float SPREAD[3] = {-0.7f, 0.0f, 0.7f};
    size_t first = sampleAt(note.start);
    size_t count = samplesFrom(mix, first, envelopeLength(env, note.length));
    Placement places[3];
    // A note panned off centre can push an outer voice past the edge, such as 0.5 + 0.7 = 1.2;
    // panGains clamps it to 1.
    for (int v = 0; v < 3; v++) places[v] = place(note.pan + SPREAD[v], 0.05f * note.velocity, timbre);
    // Different starting phases keep the three saws' edges from falling together at the start of
    // the note.
    Oscillator osc[3] = {{0.13}, {0.51}, {0.77}};
    StateVariableFilter filter[3]{};
    OnePole lowCut[3] = {makeOnePole(160.0f), makeOnePole(160.0f), makeOnePole(160.0f)};
    double frequency[3];
    for (int v = 0; v < 3; v++) frequency[v] = noteFrequency(note.pitch + DETUNE[v]);
    for (size_t n = 0; n < count; n++) {
        double t = n / static_cast<double>(MUSIC_RATE);
        size_t i = first + n;
        // The sweep follows the time in the piece, not in the note, so notes sounding together
        // breathe together. At brightness 0.5 the first voice moves between 1365 and 2835 Hz every
        // 7.3 seconds, and the others run 10 and 20 percent higher.
        if (n % RETUNE == 0) {
            // The filter breathes slowly, a little differently for each voice.
            float cutoff = static_cast<float>((500.0 + 3200.0 * timbre.brightness) *
                                              (1.0 + 0.35 * std::sin(2 * PI * (note.start + t) / 7.3)));
            for (int v = 0; v < 3; v++) tuneFilter(filter[v], cutoff * (1.0f + 0.1f * v), 0.15f);
        }
        float amp = envelopeAt(env, t, note.length) * duckAt(mix, i);
        for (int v = 0; v < 3; v++) {
            float s = stepSaw(osc[v], frequency[v]);
            s = stepFilter(filter[v], s).low;
            s = stepHighPass1(lowCut[v], s);
            addSample(mix, i, s * amp, places[v]);
        }
    }
}

void renderBass(Mix& mix, const Note& note, const Timbre& timbre) {
    const Envelope env{0.004f, 0.25f, 0.75f, 0.07f};
    NoteSpan span = spanOf(mix, note, envelopeLength(env, note.length), 0.15f, timbre);
    Oscillator saw1{0.0}, saw2{0.37}, sub{0.0};
    // Velocity acts twice on a bass note: through the span's gain on loudness and here on how far
    // the filter opens.
    SweptLowPass filter =
        makeSweptLowPass(120.0f, (300.0f + 1500.0f * timbre.brightness) * note.velocity, 0.35f, 0.12, 0.35f);
    for (size_t n = 0; n < span.count; n++) {
        double t = n / static_cast<double>(MUSIC_RATE);
        size_t i = span.first + n;
        // The saws sit 0.3 percent below and above the note, so they drift slowly against each
        // other: at 55 Hz the fundamentals beat about once in three seconds.
        float s = 0.5f * (stepSaw(saw1, span.frequency * 0.997) + stepSaw(saw2, span.frequency * 1.003));
        // The sine is added after the filter, so the bottom of the note stays firm while the
        // filter closes.
        s = stepSweptLowPass(filter, n, s) + 0.6f * stepSine(sub, span.frequency);
        addSample(mix, i, s * envelopeAt(env, t, note.length) * duckAt(mix, i), span.placement);
    }
}

void renderLead(Mix& mix, const Note& note, const Timbre& timbre) {
    const Envelope env{0.012f, 0.35f, 0.7f, 0.25f};
    NoteSpan span = spanOf(mix, note, envelopeLength(env, note.length), 0.14f, timbre);
    Oscillator pulse{0.0}, saw{0.25}, vibrato{0.0};
    SweptLowPass filter =
        makeSweptLowPass(0.0f, 0.6f * (1200.0f + 4500.0f * timbre.brightness), 1.0f, 0.2, 0.25f);
    for (size_t n = 0; n < span.count; n++) {
        double t = n / static_cast<double>(MUSIC_RATE);
        // Vibrato grows in after a quarter of a second, as a player's would.
        double depth = 0.12 * std::clamp((t - 0.25) / 0.3, 0.0, 1.0);
        // Depth is in semitones: 0.12 at full strength bends the pitch by about 0.7 percent either
        // way. The vibrato oscillator runs from the first sample, even while the depth is still 0.
        double frequency = span.frequency * std::pow(2.0, depth * stepSine(vibrato, 5.3) / 12.0);
        double width = 0.35 + 0.1 * std::sin(2 * PI * 0.7 * t);
        float s = 0.6f * stepPulse(pulse, frequency, width) + 0.4f * stepSaw(saw, frequency * 1.004);
        addSample(mix, span.first + n, stepSweptLowPass(filter, n, s) * envelopeAt(env, t, note.length),
                  span.placement);
    }
}

void renderPluck(Mix& mix, const Note& note, const Timbre& timbre) {
    // The note's length plays no part here: a pluck lasts 0.6 seconds at most and dies away by its
    // own fade.
    NoteSpan span = spanOf(mix, note, 0.6, 0.08f, timbre);
    Oscillator saw{0.0}, square{0.5};
    StateVariableFilter filter{};
    OnePole lowCut = makeOnePole(180.0f);
    Decay fade = makeDecay(0.16);
    double frequency = span.frequency;
    for (size_t n = 0; n < span.count; n++) {
        double t = n / static_cast<double>(MUSIC_RATE);
        size_t i = span.first + n;
        // The cutoff is computed from t directly, so this time constant needs no correction for
        // RETUNE. At brightness 0.5 it starts at 3600 Hz and is near 1514 Hz after 70 ms.
        if (n % RETUNE == 0)
            tuneFilter(filter, 300.0f + (800.0f + 5000.0f * timbre.brightness) * std::exp(-t / 0.07), 0.3f);
        float s = 0.7f * stepSaw(saw, frequency) + 0.3f * stepPulse(square, frequency * 2.0, 0.5);
        s = stepHighPass1(lowCut, stepFilter(filter, s).low);
        // The fade starts at 1, so a 2 ms ramp from 0 keeps the onset from clicking.
        float amp = stepDecay(fade) * static_cast<float>(std::min(1.0, t / 0.002));
        addSample(mix, i, s * amp * duckAt(mix, i), span.placement);
    }
}

void renderBell(Mix& mix, const Note& note, const Timbre& timbre) {
    // A short note still rings for 3.5 seconds; only a longer one extends the bell.
    NoteSpan span = spanOf(mix, note, std::max(note.length, 3.5), 0.08f, timbre);
    size_t count = span.count;
    Oscillator carrier{0.0}, modulator{0.0}, shimmer{0.0};
    double frequency = span.frequency;
    Decay brightness = makeDecay(0.35), fade = makeDecay(1.1);
    for (size_t n = 0; n < count; n++) {
        double t = n / static_cast<double>(MUSIC_RATE);
        // The index falls from 2.35 towards 0.15, so the bell starts rich in overtones and ends
        // close to a plain sine.
        double index = 2.2 * stepDecay(brightness) + 0.15;
        double mod = stepSine(modulator, frequency * 3.5);
        // Phase modulation: the modulator bends the carrier's phase by index radians.
        double phase = carrier.phase + index * mod / (2 * PI);
        float s = static_cast<float>(std::sin(2 * PI * phase));
        // Only the plain frequency is accumulated. The modulation is an offset for this one
        // sample, so it cannot drift into the carrier's pitch.
        carrier.phase += frequency / MUSIC_RATE;
        carrier.phase -= std::floor(carrier.phase);
        s += 0.25f * stepSine(shimmer, frequency * 2.01);
        float amp = stepDecay(fade) * static_cast<float>(std::min(1.0, t / 0.003));
        // Fade the last 50 ms so the tail ends at zero.
        double left = count / static_cast<double>(MUSIC_RATE) - t;
        // The time left is taken from the cut count, so a bell that runs into the end of the mix
        // also fades out.
        if (left < 0.05) amp *= static_cast<float>(left / 0.05);
        addSample(mix, span.first + n, s * amp, span.placement);
    }
}

void renderKick(Mix& mix, double start, float velocity) {
    size_t first = sampleAt(start);
    size_t count = samplesFrom(mix, first, 0.45);
    Oscillator body{0.0};
    const Timbre dry{0, 0, 0.03f};
    Placement p = place(0, 0.45f * velocity, dry);
    Decay drop = makeDecay(0.035), click = makeDecay(0.004), fade = makeDecay(0.22);
    for (size_t n = 0; n < count; n++) {
        double t = n / static_cast<double>(MUSIC_RATE);
        // The pitch drops from 568 Hz to about 92 Hz after 35 ms and on towards 48 Hz. The
        // oscillator accumulates phase, so the fast sweep causes no jumps in the wave.
        double frequency = 48.0 + 120.0 * stepDecay(drop) + 400.0 * stepDecay(click);
        float s = stepSine(body, frequency);
        float amp = stepDecay(fade) * static_cast<float>(std::min(1.0, t / 0.001));
        double left = 0.45 - t;
        // The last 50 ms fade to zero. This counts from the full 0.45 seconds, so a kick cut by
        // the end of the mix does not fade early.
        if (left < 0.05) amp *= static_cast<float>(left / 0.05);
        // A little saturation gives the body some upper harmonics.
        addSample(mix, first + n, std::tanh(1.6f * s) * amp, p);
    }
}

void renderSnare(Mix& mix, double start, float velocity, uint64_t seed) {
    size_t first = sampleAt(start);
    size_t count = samplesFrom(mix, first, 0.5);
    // The seed alone decides the noise, so hits given the same seed have the same rattle.
    NoiseSource noise = seedNoise(seed);
    Oscillator tone{0.0};
    StateVariableFilter band{};
    tuneFilter(band, 2600.0f, 0.1f);
    OnePole lowCut = makeOnePole(400.0f), top = makeOnePole(8000.0f);
    const Timbre wet{0, 0, 0.3f};
    Placement p = place(0.05f, 0.34f * velocity, wet);
    Decay drop = makeDecay(0.02), bodyFade = makeDecay(0.06), rattleFade = makeDecay(0.13);
    for (size_t n = 0; n < count; n++) {
        double t = n / static_cast<double>(MUSIC_RATE);
        float body = stepSine(tone, 175.0 + 60.0 * stepDecay(drop)) * stepDecay(bodyFade);
        FilterOutputs f = stepFilter(band, nextNoise(noise));
        // The rattle fades with 0.13 s against 0.06 s for the body, so the drum's tone gives way
        // to noise: at 0.13 s they stand at about 0.37 and 0.11 of their starting levels.
        float rattle =
            stepLowPass1(top, stepHighPass1(lowCut, f.band + 0.5f * f.high)) * stepDecay(rattleFade);
        float amp = static_cast<float>(std::min(1.0, t / 0.0008));
        double left = 0.5 - t;
        if (left < 0.05) amp *= static_cast<float>(left / 0.05);
        addSample(mix, first + n, (0.7f * body + rattle) * amp, p);
    }
}

void renderHat(Mix& mix, double start, float velocity, bool open, uint64_t seed) {
    // Six square waves at unrelated pitches make the metallic ring, a little noise the breath; a
    // band around 7 to 13 kHz keeps the sizzle and leaves out the hiss above it.
    static const double METAL[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double decay = open ? 0.16 : 0.028;
    size_t first = sampleAt(start);
    // Six time constants bring the fade down to about 0.0025, so no closing ramp is needed: 0.96
    // seconds open, 0.168 closed.
    size_t count = samplesFrom(mix, first, decay * 6);
    NoiseSource noise = seedNoise(seed);
    Oscillator ring[6];
    // The starting phases are drawn from the same stream as the breath noise, so moving these
    // draws would change the noise of every hat.
    for (int k = 0; k < 6; k++) ring[k] = {(nextRandom(noise) % 1000) / 1000.0};
    StateVariableFilter high{};
    tuneFilter(high, 7000.0f, 0.3f);
    OnePole air = makeOnePole(13000.0f);
    const Timbre wet{0, 0.05f, 0.1f};
    Placement p = place(0.35f, 0.3f * velocity, wet);
    Decay fade = makeDecay(decay);
    for (size_t n = 0; n < count; n++) {
        double t = n / static_cast<double>(MUSIC_RATE);
        float metal = 0;
        for (int k = 0; k < 6; k++) metal += stepPulse(ring[k], METAL[k] * 2.0, 0.5);
        float s = stepFilter(high, 0.12f * metal + 0.5f * nextNoise(noise)).high;
        s = stepLowPass1(air, s);
        float amp = stepDecay(fade) * static_cast<float>(std::min(1.0, t / 0.0005));
        addSample(mix, first + n, s * amp, p);
    }
}

void renderCrash(Mix& mix, double start, float velocity, uint64_t seed) {
    size_t first = sampleAt(start);
    size_t count = samplesFrom(mix, first, 4.0);
    // Separate streams make the two sides differ, which gives the crash its width. Crashes with
    // consecutive seeds would share a stream: seeds 5 and 6 both use 6.
    NoiseSource noise[2] = {seedNoise(seed), seedNoise(seed + 1)};
    StateVariableFilter high[2]{};
    for (auto& f : high) tuneFilter(f, 5200.0f, 0.1f);
    const Timbre wet{0, 0, 0.2f};
    Placement sides[2] = {place(-0.8f, 0.12f * velocity, wet), place(0.8f, 0.12f * velocity, wet)};
    Decay fade = makeDecay(1.1);
    for (size_t n = 0; n < count; n++) {
        double t = n / static_cast<double>(MUSIC_RATE);
        float amp = stepDecay(fade) * static_cast<float>(std::min(1.0, t / 0.001));
        double left = 4.0 - t;
        // The fade is still near 0.026 after 4 seconds, so the last 100 ms are ramped to zero.
        if (left < 0.1) amp *= static_cast<float>(left / 0.1);
        for (int side = 0; side < 2; side++)
            addSample(mix, first + n, stepFilter(high[side], nextNoise(noise[side])).high * amp, sides[side]);
    }
}

void renderTom(Mix& mix, double start, double pitch, float velocity, float pan) {
    size_t first = sampleAt(start);
    size_t count = samplesFrom(mix, first, 0.5);
    Oscillator body{0.0};
    const Timbre wet{0, 0, 0.2f};
    Placement p = place(pan, 0.35f * velocity, wet);
    double frequency = noteFrequency(pitch);
    Decay drop = makeDecay(0.04), fade = makeDecay(0.16);
    for (size_t n = 0; n < count; n++) {
        double t = n / static_cast<double>(MUSIC_RATE);
        // The pitch starts at 1.6 times the note and sinks to it: note 45, 110 Hz, begins at 176
        // Hz and is near 134 Hz after 40 ms.
        float s = stepSine(body, frequency * (1.0 + 0.6 * stepDecay(drop)));
        float amp = stepDecay(fade) * static_cast<float>(std::min(1.0, t / 0.001));
        double left = 0.5 - t;
        if (left < 0.05) amp *= static_cast<float>(left / 0.05);
        addSample(mix, first + n, s * amp, p);
    }
}

void renderRiser(Mix& mix, double start, double end, float velocity, uint64_t seed) {
    size_t first = sampleAt(start);
    // The end must not lie before the start. When they are equal the count is 0 and the division
    // by length is never reached.
    double length = end - start;
    size_t count = samplesFrom(mix, first, length);
    NoiseSource noise[2] = {seedNoise(seed), seedNoise(seed + 7)};
    StateVariableFilter band[2]{};
    const Timbre wet{0, 0.2f, 0.4f};
    Placement sides[2] = {place(-0.6f, 0.18f * velocity, wet), place(0.6f, 0.18f * velocity, wet)};
    for (size_t n = 0; n < count; n++) {
        double x = n / static_cast<double>(MUSIC_RATE) / length; // 0..1 through the sweep
        // The band climbs from 300 to 9000 Hz by equal ratios in equal times, passing about 1643
        // Hz halfway, so the rise sounds even.
        if (n % RETUNE == 0)
            for (auto& f : band) tuneFilter(f, static_cast<float>(300.0 * std::pow(30.0, x)), 0.6f);
        // The square holds the level back, a quarter at the halfway point, and the sound stops at
        // its loudest, right at the end time.
        float amp = static_cast<float>(x * x);
        for (int side = 0; side < 2; side++)
            addSample(mix, first + n, stepFilter(band[side], nextNoise(noise[side])).band * amp, sides[side]);
    }
}
