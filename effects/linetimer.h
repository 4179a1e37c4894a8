// Line and timer utilities: the camera tracks drawn as lines, and a scene-local frame scaled and
// restarted at the end of a scene; for looking at camera paths and stepping through a scene.
// Depends on: engine/scene.h, engine/camera.h (usableTrackKeys), platform/timer.h (timeGetTime),
// OpenGL.
#pragma once

#include <cstdint>

#include "engine/scene.h"

// Draws the key-to-key polyline of each camera track with the current matrices: position track
// blue, target track red, line width 2 (back to 1 afterwards); n keys give n - 1 GL_LINES
// segments. Texture, blend and depth states are used as they are.
void drawCameraTracks(const Scene& scene);

// Speed < 0: frame = frame / scene.frameDivisor; otherwise frame = frame x speed. Then a frame
// past scene.frameCount (strictly) becomes 0 and restartTime the current timeGetTime reading.
// A frameDivisor of 0 with a negative speed leaves the frame undivided (no inf or NaN frames).
void stepSceneTimer(const Scene& scene, float& frame, uint32_t& restartTime, float speed);
