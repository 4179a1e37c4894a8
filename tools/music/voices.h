// The instruments of the piece: each renders one note (or one drum hit) into the mix, starting at
// a time in seconds. Notes are independent of each other, so the order in which they are rendered
// changes nothing but the rounding of the sums. Depends on tools/music/synth.h.
#pragma once

#include <cstdint>
#include <vector>

// The buses every instrument adds to: the dry stereo mix and the mono sends of the delay and the
// reverb, all MUSIC_RATE samples a second and of the same length. duck is the gain that kick drums
// put on the sustained instruments (1 = none), one value per DUCK_BLOCK samples.
struct Mix {
    std::vector<float> left, right;
    std::vector<float> delaySend, reverbSend;
    std::vector<float> duck;
};
const int DUCK_BLOCK = 32;

// A mix of the given length in seconds, silent, with no ducking.
Mix makeMix(double seconds);

// Marks a kick at time seconds: the sustained instruments dip by depth (0..1) and recover in
// about 0.2 s. Call for every kick before rendering the instruments that follow the dip.
void addKickDuck(Mix& mix, double seconds, float depth);

// A note: start and length in seconds, pitch as a MIDI note number, velocity 0..1, pan -1..1.
struct Note {
    double start, length;
    double pitch;
    float velocity;
    float pan;
};

// Tone colour of a note that changes from section to section.
struct Timbre {
    float brightness; // 0..1: opens the instrument's filter
    float delay;      // send to the delay, 0..1
    float reverb;     // send to the reverb, 0..1
};

void renderPad(Mix& mix, const Note& note, const Timbre& timbre);
void renderBass(Mix& mix, const Note& note, const Timbre& timbre);
void renderLead(Mix& mix, const Note& note, const Timbre& timbre);
void renderPluck(Mix& mix, const Note& note, const Timbre& timbre);
void renderBell(Mix& mix, const Note& note, const Timbre& timbre);

// Drums: seed makes each hit's noise its own and repeatable.
void renderKick(Mix& mix, double start, float velocity);
void renderSnare(Mix& mix, double start, float velocity, uint64_t seed);
void renderHat(Mix& mix, double start, float velocity, bool open, uint64_t seed);
void renderCrash(Mix& mix, double start, float velocity, uint64_t seed);
void renderTom(Mix& mix, double start, double pitch, float velocity, float pan);

// A rising sweep of filtered noise from start to end (seconds), loudest at its end.
void renderRiser(Mix& mix, double start, double end, float velocity, uint64_t seed);
