// OBJ output of ksf export: a prepared scene as an OBJ file, its MTL beside it (the same name with
// .mtl) and the material images copied next to them. OBJ holds no camera and no hidden objects.
// Depends on: tools/ksf/export_scene.h.
#pragma once

#include <vector>

#include "tools/ksf/export_scene.h"

// The files of scene (prepared without forGltf) for request.output: the images, the MTL, then the
// OBJ itself. Materials are unlit (illum 0), additive ones with their intensity as Ke, blended ones
// with their image as map_d too.
std::vector<ExportFile> exportObj(const ExportScene& scene, const ExportRequest& request);
