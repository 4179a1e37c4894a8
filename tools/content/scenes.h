// The demo's two scenes, built in code: the space flight of the first part (around the origin,
// where the particle fountain later rises) and the city flight of the second.
// Depends on: engine/scene.h, tools/content/mesh.h.
#pragma once

#include <string>
#include <vector>

#include "engine/scene.h"

const int32_t PART1_FRAMES = 2610;
const int32_t PART4_FRAMES = 2580;

Scene makePart1Scene();
Scene makePart4Scene();

// The image files that the materials of a scene name, in material order, without repeats.
std::vector<std::string> materialTextureNames(const Scene& scene);

// The camera position of a scene at every whole frame from 0 to its frame count.
std::vector<Vec3> sampleCameraPath(const Scene& scene);
