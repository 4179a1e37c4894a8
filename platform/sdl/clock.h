// The interactive back-end's millisecond timer: the system's tick since it started (CLOCK_MONOTONIC
// in milliseconds), wrapping at 2^32 as the Windows timer does. Its origin is the system's start,
// not the program's, so the frame-rate meter's first measurement, taken against 0, gives a rate
// close to 0.
// Depends on nothing.
#pragma once

#include <cstdint>
#include <ctime>

// The whole milliseconds of t (the rest dropped), wrapped to 32 bits.
uint32_t millisecondTick(const struct timespec& t);
