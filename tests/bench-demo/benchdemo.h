// What the demo's benchmarks share: the demo started on the headless back-end with its console
// lines sent nowhere, the process's processor time, the wall clock and the median of a sample.
// Depends on: demo/startup.h, platform/dialog.h. Header only.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "demo/startup.h"
#include "platform/dialog.h"

// The demo's start-up (startDemo) in a width x height window on SDL's offscreen driver with the
// dummy sound driver (unless the environment names others); its console lines are not printed.
inline void startBenchDemo(int32_t width, int32_t height) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    displaySettings = DisplaySettings{width, height, 32, 0};
    startDemoQuietly();
}

// User + system time of the whole process (every thread, the GL driver's included), in seconds.
inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
