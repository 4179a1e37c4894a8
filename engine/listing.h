// Scene listing: a human-readable description of a loaded scene on standard output, for checking
// what a scene file holds. Labels are the names of the scene file's fields; lines end in "\r\n".
// Depends on: engine/scene.h, engine/text.h (names are printed as UTF-8), engine/runerror.h.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene.h"

// Writes the header (version, name, counts, material table), then either every object's summary
// (objectIndex -1) or object objectIndex in full (elementIndex -1) or only element elementIndex of
// each selected array (elementIndex >= 0). An objectIndex outside -1 .. objectCount - 1, or an
// elementIndex below -1, writes only the header. Colour lines need hasFaceColor, texture lines
// hasTexture. Reads at most as many entries of an array as it holds, whatever its count says.
// A console write that fails ends the program: through listingWriteFailed when it is set, else with
// the run-time error report (exit code 217).
void printSceneInfo(const Scene& scene, int32_t objectIndex, bool showVertices, bool showFaces,
                    bool showColorVertices, bool showColorFaces, bool showTextureVertices,
                    bool showTextureFaces, int32_t elementIndex);

// Called with errno when a write of printSceneInfo fails, before the run-time error report; a
// program whose report would go to the same failed output sets it to report and exit in its own
// way. It must not return (if it does, the report follows). Null by default; main thread.
extern void (*listingWriteFailed)(int systemError);

// The listing's fixed form: ten digits after the point; at most ten significant digits, counted from
// the first integer digit (or from the first decimal place below 1), rounded half away from zero on
// the float's exact value, later places written as 0. From 10^10 up the integer digits past the
// tenth are written as 0 as well ("12345678900.0000000000"). A minus sign whenever the sign bit is
// set (so -0 prints "-0.0000000000"). "Inf", "-Inf", "NaN".
std::string formatFixed(float value);

// The listing's scientific form, 16 characters: ' ' or '-', d.dddddddddE+dd (ten significant
// digits, rounded half away from zero on the exact value). Inf, -Inf and NaN right-aligned in 16.
std::string formatScientific(float value);
