// Scene editing: in-memory changes to a loaded scene (colour shift, vertex translation) and the
// lookup of an object by name. A misuse shows a warning box and ends the program with exit code 0.
// Depends on: engine/scene.h, platform/messagebox.h.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene.h"

// Adds (red, green, blue) to every colour vertex of object objectIndex, or of every object in index
// order when objectIndex is negative; no clamping. An object without colour vertices (a count of 0,
// or no colour arrays because hasFaceColor is false) shows the warning box and ends the program;
// objects before it have been changed already. An index past the last object changes nothing.
void addVertexColor(Scene& scene, int32_t objectIndex, float red, float green, float blue);

// Adds (dx, dy, dz) to every vertex of object objectIndex; its center, faces and all else stay.
// A negative objectIndex shows the warning box and ends the program. An index past the last object
// changes nothing.
void translateObject(Scene& scene, int32_t objectIndex, float dx, float dy, float dz);

// The index of the first object whose name equals name byte for byte (case-sensitive; Windows-1250
// bytes as in the file). An empty name, or a name that no object has, gives defaultIndex.
int32_t findObjectByName(const Scene& scene, const std::string& name, int32_t defaultIndex);
