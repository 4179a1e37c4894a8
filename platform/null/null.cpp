// The null back-end: recorded message boxes and a virtual clock.
#include "platform/null/null.h"

#include <atomic>
#include <cstdio>

#include "platform/messagebox.h"
#include "platform/timer.h"

// Boxes no handler takes are kept here and echoed to standard error; the clock is separate, so
// showing a box never advances time.
std::vector<NullMessageBox> nullMessageBoxes;

namespace {
// Atomic, since one thread may set the clock while another reads it.
std::atomic<uint32_t> nullClock{0};
}

void setNullClock(uint32_t ms) {
    nullClock.store(ms);
}

uint32_t timeGetTime() {
    return nullClock.load();
}

void showMessageBox(const char* caption, const char* text, unsigned style) {
    if (passMessageBoxToHandler(caption, text, style)) return;
    // Copies both strings, so the caller's buffers need not outlive the call; neither pointer may
    // be null.
    nullMessageBoxes.push_back(NullMessageBox{caption, text, style});
    std::fprintf(stderr, "box|%s|%s|%u\n", caption, text, style);
    std::fflush(stderr);
}
