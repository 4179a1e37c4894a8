// timeGetTime on the interactive back-end: the system's millisecond tick.
#include "platform/sdl/clock.h"

#include "platform/timer.h"

uint32_t millisecondTick(const struct timespec& t) {
    // Unsigned arithmetic wraps at 2^64; keeping the low 32 bits of the product is the wrap at 2^32.
    uint64_t ms = static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

uint32_t timeGetTime() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return millisecondTick(now);
}
