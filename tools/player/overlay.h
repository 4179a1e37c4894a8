// kavrios-player's overlay, drawn over the picture with Dear ImGui on the fixed-function GL path:
// the timeline bar along the bottom (the blocks, the music's sections, the loop, where the demo
// is) and the status lines at the top left (frame, time, block, passes per second, loop, the last
// reloads and errors), with the keys in a line above the bar. Every GL state it touches is put
// back, so the demo's next pass finds GL as the last pass left it.
// Depends on: Dear ImGui and its OpenGL2 back-end, tools/player/transport.h. Main thread, GL
// context current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/player/transport.h"

// The bar's rectangle in a window of width x height screen units, from the top left.
struct BarRect {
    float left, top, width, height;
};
BarRect overlayBar(int32_t width, int32_t height);

struct StatusLine {
    std::string text;
    bool error;
};

// What the overlay shows, filled in by the player for each frame.
struct OverlayView {
    const Transport* transport;
    float frame;                 // the demo frame on screen
    std::string blocks;          // the timeline blocks that run there, "" for none
    float passesPerSecond;       // drawn passes over the last second
    int32_t firstSceneFrames;    // F1: the first block's end
    int32_t secondSceneFrames;   // F4: the second scene's length
    std::vector<StatusLine> log; // newest last; the last few are shown
};

// Makes the ImGui context with DejaVu Sans (ImGui's own font without it) and its GL textures.
void startOverlay();
void stopOverlay();

// Draws the overlay for a window of width x height screen units and pixelWidth x pixelHeight
// pixels (the two differ on a scaled screen).
void drawPlayerOverlay(const OverlayView& view, int32_t width, int32_t height, int32_t pixelWidth,
                       int32_t pixelHeight);
