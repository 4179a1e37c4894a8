// The main loop and the demo clock: drains the message queue, computes the demo frame from the
// millisecond timer, rewrites the two status lines of the console, clears the frame, runs the
// timeline, ends the demo after its last frame, measures the frame rate and presents the frame.
// Depends on: platform/ (messages, timer, console, window), effects/renderstate.h, sound/sound.h,
// demo/timeline.h. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

const double DEMO_FRAME_MS = 33.5;     // milliseconds of wall time per demo frame
const float DEMO_END_FRAME = 7800.0f;  // the first pass with a later demo frame ends the demo
const uint32_t FPS_INTERVAL_MS = 1000; // the frame rate is measured once more than this has passed
const int STATUS_FRAME_ROW = 11;       // console rows (1-based) of the two status lines
const int STATUS_FPS_ROW = 12;

extern uint32_t demoStartTime; // timeGetTime right after the music was started; written once by
                               // the start-up; the origin of the demo clock
extern float demoFrame;        // demo frames since demoStartTime; recomputed at the start of
                               // every pass, read by everything the pass draws
extern float framesPerSecond;  // last measured frame rate; 0 until the first measurement
extern int32_t fpsPassCount;   // passes since the last measurement
extern uint32_t fpsLastTime;   // timeGetTime at the last measurement; starts at 0

// The demo frame at timer reading now: (now - start) in 32-bit unsigned arithmetic (right across
// the timer's wrap), as a float, divided by DEMO_FRAME_MS in double, rounded to float.
float computeDemoFrame(uint32_t now, uint32_t start);

// The status lines without their line end: "FRAME: " with the frame rounded to a whole number,
// at least 2 characters wide, and "FPS  : " with the rate to 3 decimals. size is the buffer's.
void formatFrameStatus(char* out, size_t size, float frame);
void formatFpsStatus(char* out, size_t size, float fps);

// Rewrites the two status lines in place with demoFrame and framesPerSecond, as every pass does.
void writeStatusLines();

// The frame-rate meter's step for a pass ending at timer reading now: counts the pass and, when
// more than FPS_INTERVAL_MS have passed since fpsLastTime, stores the passes per second since then
// in framesPerSecond and starts counting again. Returns true when it measured.
bool measureFrameRate(uint32_t now);

// Runs passes until the quit flag is found at the top of a pass; then returns (exit code 0 for
// the caller). A WM_QUIT in the message pump ends the process with exit code 1; the first pass
// whose demo frame passes DEMO_END_FRAME shuts the sound down, destroys the window and ends the
// process with exit code 1, without presenting its frame. Allocates nothing.
void runDemoLoop();
