// --benchmark for a run of the demo: the start-up time (Start to the first demo frame), the peak
// memory, and per timeline block the median and 99th percentile pass time and the frames per
// second, printed when the process ends.
// Depends on: demo/timeline.h (the blocks), OpenGL (glFinish). Main thread.
#pragma once

#include <cstdint>
#include <cstdio>

// Starts measuring: the run is at Start (the dialog answered); figures go to report.
void startBenchmark(int fps, FILE* report);

// From the present hook: `presented` counts the frames presented so far, 1 for the loading
// picture. Waits for the GL work of the pass to finish and times it under every block it ran.
void timeBenchmarkPass(uint64_t presented);

// In place of timeBenchmarkPass for a pass that was not drawn (a recording's run-in): counted as
// presented, timed under no block; the next pass is timed from here.
void skipBenchmarkPass(uint64_t presented);

// Prints the figures for a window of width x height.
void printBenchmark(int width, int height);
