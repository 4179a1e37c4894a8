// Scene fixtures for the effects tests: objects made of a few vertices, built in code.
#pragma once

#include <vector>

#include "engine/scene.h"

// Appends an object with these vertices (no faces) and the given centre to scene.
inline void addPointObject(Scene& scene, std::vector<Vec3> vertices, Vec3 center = {0, 0, 0}) {
    SceneObject object{};
    object.center = center;
    object.visible = 1;
    object.vertexCount = static_cast<int32_t>(vertices.size());
    object.vertices = std::move(vertices);
    scene.objects.push_back(std::move(object));
    scene.objectCount = static_cast<int32_t>(scene.objects.size());
}
