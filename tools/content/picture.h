// Pictures of the content generator: float RGBA canvases, the few drawing operations the demo's
// images are made of, and their 8-bit bytes for the image encoders (tools/common/imagewrite.h).
// Everything is deterministic: no clock, no threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A canvas of width x height pixels, top row first, red, green, blue, alpha as floats in 0..1
// (values outside are clamped when the picture is written). Starts black and opaque.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<float> pixels; // 4 floats a pixel
};

struct Rgb {
    float r, g, b;
};

Picture makePicture(int width, int height, Rgb color = {0, 0, 0}, float alpha = 1.0f);
float* pixelAt(Picture& picture, int x, int y); // no bounds check

// A one-channel mask of the same layout, for text coverage and glows.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<float> values;
};
Mask makeMask(int width, int height);

// Box blur run three times (close to a Gaussian of the given radius in pixels); edges clamp.
void blurMask(Mask& mask, int radius);

// picture += color * mask * strength, pixel by pixel (additive light). The mask is placed with its
// top-left corner at (x, y) of the picture; parts outside are cut off.
void addMask(Picture& picture, const Mask& mask, int x, int y, Rgb color, float strength = 1.0f);

// Paints color over the picture where mask covers it: picture = picture * (1 - m) + color * m.
void paintMask(Picture& picture, const Mask& mask, int x, int y, Rgb color, float strength = 1.0f);

// Paints a vertical colour gradient (top colour to bottom colour) through the mask.
void paintMaskGradient(Picture& picture, const Mask& mask, int x, int y, Rgb top, Rgb bottom);

// A soft round light at (cx, cy): intensity falls off as exp(-(d / radius)^2), added to the picture.
void addGlow(Picture& picture, float cx, float cy, float radius, Rgb color, float strength = 1.0f);

// A horizontal line of light from x0 to x1 at height y (fractional), fading out at both ends over
// fade pixels, thickness pixels thick with soft edges.
void addLine(Picture& picture, float x0, float x1, float y, float thickness, float fade, Rgb color);

// Multiplies every pixel's colour by f(x, y) in 0..1 given as horizontal and vertical fade-outs:
// the first and last `left`/`right` columns fall to 0 smoothly (vignette for additive images).
void fadeEdges(Picture& picture, int left, int right, int top, int bottom);

// Scales a picture to a new size with a box filter (downscaling) or bilinear sampling (upscaling).
Picture resizePicture(const Picture& source, int width, int height);

// 8-bit bytes of the picture, channels 3 (RGB) or 4 (RGBA), top row first, rounded and clamped.
std::vector<uint8_t> pictureBytes(const Picture& picture, int channels);
