// A small demo content folder made by code for the demo's tests: the two scene files, the 24
// single images (each one flat colour of its own, so a picture tells which image is drawn) and a
// short music track.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene.h"

struct DemoContent {
    int32_t firstSceneFrames = 2610;  // F1, frameCount of scene/part1.ksf
    int32_t secondSceneFrames = 2580; // F4, frameCount of scene/part4.ksf
    int32_t firstSceneObjects = 8;    // quads in the first scene
    std::vector<std::string> omit;    // relative paths not to write ("texture/G3.tga", "music/Farroad.mp3")
};

// Writes scene/, texture/ and music/ into dir (which must exist).
//
// First scene: camera at (0, -10, 0) looking at the origin, 90 degrees of view; object i is a
// white 3 x 4 quad facing the camera, x from -15 + 4i, z from -2 to 2 (a row across the middle of
// the picture; objects 0 to 3 left of centre, 4 to 7 right), all with material 0; three opaque
// materials, and a red background (the demo must still clear to black).
// Second scene: the same camera, one white 16 x 8 quad around the origin, five materials.
void writeDemoContent(const std::string& dir, const DemoContent& content = DemoContent{});

struct ImageColour {
    const char* file; // as the demo names it, "texture/star.jpg"
    uint8_t red, green, blue;
};
// The colour of every single image, loading picture first.
const std::vector<ImageColour>& demoImageColours();
ImageColour demoImageColour(const char* file);

// Where the first scene's object i shows in a window of the given size (16:9 band filling it):
// its centre pixel, in window coordinates from the lower left.
void firstSceneObjectPixel(int object, int width, int height, int& x, int& y);
