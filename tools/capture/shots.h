// Saved frames of a demo run (--shots): the first frame presented at or after each chosen demo
// frame, as FOLDER/FRAME.png, 8-bit RGB, top row first.
// Depends on: platform/headless/headless.h (the frame sink), demo/demoloop.h (demoFrame),
// tools/common/imagewrite.h and outputfiles.h (the folder). Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Keeps the shots to take (demo frames, ascending, no repeats) and makes folder with its missing
// parents. False with the reason ("shots: Not a directory") when the folder cannot be made.
bool startShots(const std::vector<int32_t>& frames, const std::string& folder, std::string& error);

// From the present hook, for the frame being presented: sets the headless frame sink when a shot
// is due at the current demoFrame, clears it otherwise. A shot that cannot be written is reported
// as "kavrios-capture: FOLDER/FRAME.png: REASON" and ends the process with
// CAPTURE_EXIT_OWN_FAILURE.
void takeShotsDue();

// Names the first shot that was never taken (the demo ended before its frame) on standard error.
void reportMissedShots();
