// Camera tracks: the uniform Catmull-Rom spline through a track's keys, written as one cubic Bezier
// segment per pair of keys, and the camera position and target it gives at any demo frame.
// Depends on: engine/scene.h (keys, key counts, tangents and camera fields), engine/vecmath.h.
#pragma once

#include "engine/scene.h"
#include "engine/vecmath.h"

const float TANGENT_DIVISOR = 6.0f;    // an inner key's tangent is 1/6 of the chord between its neighbours
const float BEZIER_COEFFICIENT = 3.0f; // of the two inner Bernstein weights

// The keys of a track that may be read: its key count, never more than the keys it holds; 0 for a
// count of 0 or below. Drawing, preparing and evaluating a track go through this.
size_t usableTrackKeys(int32_t keyCount, const std::vector<CameraKey>& keys);

// True when both tracks of the scene can be evaluated: each counts at least one key and holds every
// key it counts together with its tangent, as loadScene leaves a scene with camera keys. A larger
// count than the arrays hold counts as no track. renderScene draws only such scenes; the tools
// refuse the others as having no camera animation.
bool cameraTracksUsable(const Scene& scene);

// tangent = (b - a) / 6 per component; the key frames take no part.
void trackTangent(Vec3& tangent, const CameraKey& a, const CameraKey& b);

// Computes one tangent per key for the position track, then the target track: the ends get the
// one-sided (P1 - P0)/6 and (Pn-1 - Pn-2)/6, inner keys (Pi+1 - Pi-1)/6. The tangent arrays are
// sized to the key counts. A track with a single key gets a zero tangent (evaluation never uses
// it: every frame is a clamp to that key). loadScene calls it when both tracks have keys.
void prepareCameraTracks(Scene& scene);

// Evaluates the position track at frame into position, then the target track into target.
// Frames at or before the first key's frame give the first key, frames at or after the last key's
// frame give the last key (first and last in file order, whatever the frames in between); in
// between, the last segment whose frames enclose frame is used. Keeps no state and allocates
// nothing. A track without keys leaves its destination unchanged (renderScene refuses such scenes
// before it gets here); a frame that compares with nothing (NaN) gives the first key.
void evaluateCameraTrack(Vec3& position, Vec3& target, const Scene& scene, float frame);
