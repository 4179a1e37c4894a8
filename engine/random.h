// The program-wide pseudo-random generator: one stream of numbers shared by the particle system,
// the sprite field and the playlist. It is never seeded from the clock, so every run of the demo
// repeats the same sequence.
// Depends on nothing. Not thread-safe: the main thread draws from it, and the end-of-track
// notification of the sound library may draw from it while the main thread does not.
#pragma once

#include <cstdint>

// A uniformly distributed integer in 0 .. n - 1; 0 when n <= 0.
int32_t randomInt(int32_t n);

// Restarts the sequence from its fixed initial state (tests use it to repeat a run).
void resetRandom();
