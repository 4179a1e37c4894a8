// The program-wide pseudo-random generator: one stream of numbers shared by the particle system,
// the sprite field and the playlist. It is never seeded from the clock, so every run of the demo
// repeats the same sequence.
// Depends on nothing. Safe to call from two threads at once: the main thread draws for the
// particles and sprite fields while the sound library's end-of-track notification may draw for
// play mode 2; every number of the sequence then goes to exactly one of them.
#pragma once

#include <cstdint>

// A uniformly distributed integer in 0 .. n - 1; 0 when n <= 0.
int32_t randomInt(int32_t n);

// Restarts the sequence from its fixed initial state (tests use it to repeat a run).
void resetRandom();

// The generator's whole state, and putting it back: after setRandomState(s) the numbers that follow
// are those that followed when getRandomState gave s (the run-in rewinds the timeline with it).
uint64_t getRandomState();
void setRandomState(uint64_t state);
