// glTF 2.0 output of ksf export: a prepared scene as one .gltf file (buffer and images inline as
// data URIs) or one binary .glb, its camera tracks as an animated camera.
// Depends on: tools/ksf/export_scene.h, tools/ksf/json.h, tools/ksf/quaternion.h, engine/camera.h.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/ksf/export_scene.h"

// The glTF file of scene (prepared with forGltf), binary (.glb) or text (.gltf). Every object is a
// node at its centre; materials are unlit and double-sided; the camera is sampled from the tracks
// every demo frame from the first key to the last, with an empty node at its target. Warns (about
// request.input) when the scene has no usable camera tracks or numbers that are not finite were
// written as 0; throws ExportFailure when a .glb would pass 4 GiB. The scene's camera keys are cut
// to their counts, its counts set from its arrays (setSceneCounts) and its tangents prepared.
std::vector<uint8_t> exportGltf(ExportScene& scene, const ExportRequest& request, bool binary);
