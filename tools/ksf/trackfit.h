// Camera keys from a sampled path: the fewest keys (found greedily) whose spline, as the camera
// evaluates it, passes within a tolerance of every sample.
#pragma once

#include <vector>

#include "engine/scene.h"
#include "engine/vecmath.h"

// samples[i] is the point the track must pass at demo frame firstFrame + i. Returns keys at
// frames taken from the samples, the first and the last sample always among them, so that the
// track's spline lies within tolerance (distance) of every sample. One sample gives two keys at
// firstFrame and lastFrame (the camera rests); otherwise lastFrame is ignored.
std::vector<CameraKey> fitCameraTrack(const std::vector<Vec3>& samples, int firstFrame, int lastFrame,
                                      float tolerance);
