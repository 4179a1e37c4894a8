// The synthesizer's building blocks: a seeded noise source, band-limited oscillators, envelopes,
// filters and the two send effects (stereo delay and reverb). Every block is a plain record stepped
// one sample at a time; nothing reads a clock or shares state, so a voice rendered twice gives the
// same samples. Depends on nothing but the standard library.
#pragma once

#include <cstdint>
#include <vector>

const int MUSIC_RATE = 44100; // samples per second of everything the synthesizer makes

// PCG32 (O'Neill), one stream per seed: each noisy voice seeds its own, so its sound does not
// depend on what was rendered before it.
struct NoiseSource {
    uint64_t state; // advanced by every draw
    uint64_t increment;
};
NoiseSource seedNoise(uint64_t seed);
uint32_t nextRandom(NoiseSource& noise);
float nextNoise(NoiseSource& noise); // uniform in -1..1

// Oscillator phase in cycles (0..1); frequency in Hz may change every sample.
struct Oscillator {
    double phase; // 0..1
};
// Band-limited sawtooth and pulse (polyBLEP corrected edges), -1..1. width is the pulse's high
// part, 0.05..0.95.
float stepSaw(Oscillator& osc, double frequency);
float stepPulse(Oscillator& osc, double frequency, double width);
float stepSine(Oscillator& osc, double frequency);
// Triangle from the sine of a bent phase: soft, with few harmonics to alias.
float stepTriangle(Oscillator& osc, double frequency);

// Attack, decay, sustain, release envelope in seconds, evaluated at time t of a note held for
// gate seconds. 0 before the note and once the release is over.
struct Envelope {
    float attack, decay, sustain, release; // seconds, seconds, level 0..1, seconds
};
float envelopeAt(const Envelope& env, double t, double gate);
// How long a note held for gate seconds sounds, release included.
double envelopeLength(const Envelope& env, double gate);

// Zero-delay-feedback state-variable filter (trapezoidal integration): stable while its cutoff
// moves every sample. Cutoff in Hz (clamped below Nyquist), resonance 0 (none) to about 0.95.
struct StateVariableFilter {
    float low, band; // integrator states
    float g, k, a1;  // coefficients from tuneFilter
};
struct FilterOutputs {
    float low, band, high;
};
// Sets the cutoff and resonance; cheap enough to call every few samples, not every sample.
void tuneFilter(StateVariableFilter& filter, float cutoff, float resonance);
FilterOutputs stepFilter(StateVariableFilter& filter, float input);

// One-pole smoothing filters for noise colouring and DC removal; makeOnePole sets the cutoff in Hz.
struct OnePole {
    float state;
    float a; // smoothing coefficient, 0..1
};
OnePole makeOnePole(float cutoff);
float stepLowPass1(OnePole& pole, float input);
float stepHighPass1(OnePole& pole, float input);

// An exponential decay of time constant seconds, stepped once a sample: 1 at the first step.
struct Decay {
    double value, factor;
};
Decay makeDecay(double seconds);
inline float stepDecay(Decay& decay) {
    double value = decay.value;
    decay.value *= decay.factor;
    return static_cast<float>(value);
}

// Equal-power pan: pan -1 left .. 1 right; gains for left and right.
void panGains(float pan, float& left, float& right);

// MIDI note number to Hz (A4 = 69 = 440 Hz).
double noteFrequency(double note);

// A stereo ping-pong delay: what is sent enters the left line, each repeat crosses to the other
// side and is darkened a little. Processes whole buffers in place: send is mixed into left/right.
struct DelaySettings {
    double seconds;  // time between repeats
    float feedback;  // 0..0.9
    float darkening; // cutoff in Hz of the low pass inside the loop
};
void applyDelay(const DelaySettings& settings, const std::vector<float>& send, std::vector<float>& left,
                std::vector<float>& right);

// A Schroeder-Moorer reverb (eight damped combs and four all-passes per side, the right side's
// lines a little longer for width), fed with the mono send and mixed into left/right.
struct ReverbSettings {
    float roomSize; // 0..1: feedback of the combs
    float damping;  // 0..1: high-frequency loss per pass
    float wet;      // gain of the reverb's output
};
void applyReverb(const ReverbSettings& settings, const std::vector<float>& send, std::vector<float>& left,
                 std::vector<float>& right);
