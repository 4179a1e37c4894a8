// The millisecond timer: the system's tick since it started on the interactive back-end
// (platform/sdl/clock.h), the virtual clock that the caller advances on the headless one.
// Depends on nothing.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary origin, as a 32-bit unsigned value that wraps at 2^32.
// Any thread may call it.
uint32_t timeGetTime();
