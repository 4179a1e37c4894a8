// Canvases, masks and the drawing operations of the content generator.
#include "tools/content/picture.h"

#include <algorithm>
#include <cmath>

// Draws on float RGBA canvases and converts the result to bytes. A mask starts empty, is filled by
// the caller, may be blurred, and is then added or painted onto a picture through forMask, which
// does the clipping. The drawing operations change only red, green and blue; alpha keeps its fill
// value. Added light may exceed 1 and stays that way until pictureBytes clamps it, so painting or
// fading after adding gives another result than before.
Picture makePicture(int width, int height, Rgb color, float alpha) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    // The cast comes first so that the whole product is computed in size_t and not in int.
    picture.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        picture.pixels[i] = color.r;
        picture.pixels[i + 1] = color.g;
        picture.pixels[i + 2] = color.b;
        picture.pixels[i + 3] = alpha;
    }
    return picture;
}

// Points at the red value, with green, blue and alpha following. In a picture 10 wide, (3, 2)
// starts at float (2 * 10 + 3) * 4 = 92. The pointer is good only until pixels is resized.
float* pixelAt(Picture& picture, int x, int y) {
    return &picture.pixels[(static_cast<size_t>(y) * picture.width + x) * 4];
}

// All values start at 0, which forMask skips, so a new mask draws nothing.
Mask makeMask(int width, int height) {
    Mask mask;
    mask.width = width;
    mask.height = height;
    mask.values.assign(static_cast<size_t>(width) * height, 0.0f);
    return mask;
}

// One box pass along a line of count values spaced stride apart.
static void boxLine(float* line, int count, int stride, int radius, std::vector<float>& scratch) {
    // Results are written back into the same line while the running sum still needs the old
    // values, so they are copied first. The caller passes one buffer for all lines to save
    // allocations.
    scratch.resize(count);
    for (int i = 0; i < count; ++i) scratch[i] = line[static_cast<size_t>(i) * stride];
    const float scale = 1.0f / (2 * radius + 1);
    // A double keeps the rounding error of the many additions and subtractions small.
    double sum = 0;
    // Fills the window round index 0; places outside the line repeat the end value. For values 0,
    // 3, 6 and radius 1 the sum is 0 + 0 + 3, giving 1; sliding on gives 9 / 3 = 3 and 15 / 3 = 5.
    // count must be at least 1.
    for (int k = -radius; k <= radius; ++k) sum += scratch[std::clamp(k, 0, count - 1)];
    for (int i = 0; i < count; ++i) {
        line[static_cast<size_t>(i) * stride] = static_cast<float>(sum * scale);
        sum += scratch[std::min(i + radius + 1, count - 1)] - scratch[std::max(i - radius, 0)];
    }
}

// The mask does not grow, so the caller has to leave room round the shape for the blur to spread
// into. Radius 12 uses boxes of radius 6 and spreads up to 18 pixels in three passes.
void blurMask(Mask& mask, int radius) {
    // An empty mask has no first element to take the address of, and boxLine needs at least one
    // value.
    if (radius <= 0 || mask.width == 0 || mask.height == 0) return;
    const int boxRadius = std::max(1, radius / 2);
    std::vector<float> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < mask.height; ++y)
            boxLine(&mask.values[static_cast<size_t>(y) * mask.width], mask.width, 1, boxRadius, scratch);
        // Columns use the same code with a stride of one row. Blurring rows and then columns
        // equals a square box at far less cost.
        for (int x = 0; x < mask.width; ++x)
            boxLine(&mask.values[x], mask.height, mask.width, boxRadius, scratch);
    }
}

// Calls blend(pixel, coverage) for every pixel that the mask placed at (x, y) covers.
template <typename Blend>
static void forMask(Picture& picture, const Mask& mask, int x, int y, Blend blend) {
    for (int my = 0; my < mask.height; ++my) {
        const int py = y + my;
        // x and y may be negative: rows and columns outside the picture are skipped, while my and
        // mx still count from the mask's own corner.
        if (py < 0 || py >= picture.height) continue;
        for (int mx = 0; mx < mask.width; ++mx) {
            const int px = x + mx;
            if (px < 0 || px >= picture.width) continue;
            const float m = mask.values[static_cast<size_t>(my) * mask.width + mx];
            // Coverage is handed on without an upper limit; the painting functions cap it
            // themselves. my goes along for the gradient.
            if (m > 0.0f) blend(pixelAt(picture, px, py), m, my);
        }
    }
}

void addMask(Picture& picture, const Mask& mask, int x, int y, Rgb color, float strength) {
    forMask(picture, mask, x, y, [&](float* p, float m, int) {
        p[0] += color.r * m * strength;
        p[1] += color.g * m * strength;
        p[2] += color.b * m * strength;
    });
}

void paintMask(Picture& picture, const Mask& mask, int x, int y, Rgb color, float strength) {
    forMask(picture, mask, x, y, [&](float* p, float m, int) {
        // Capped so that 1 - a cannot turn negative. Coverage 0.8 at strength 2 gives 1.6, which
        // becomes 1 and replaces the colour fully.
        const float a = std::min(1.0f, m * strength);
        p[0] = p[0] * (1 - a) + color.r * a;
        p[1] = p[1] * (1 - a) + color.g * a;
        p[2] = p[2] * (1 - a) + color.b * a;
    });
}

void paintMaskGradient(Picture& picture, const Mask& mask, int x, int y, Rgb top, Rgb bottom) {
    // The gradient spans the mask's height, not the picture's, so clipping does not shift it: with
    // 5 rows, row 2 is at 2 / 4 = 0.5. The minimum of 1 avoids dividing by zero for a single row.
    const float rows = static_cast<float>(std::max(1, mask.height - 1));
    forMask(picture, mask, x, y, [&](float* p, float m, int my) {
        const float f = my / rows, a = std::min(1.0f, m);
        p[0] = p[0] * (1 - a) + (top.r + (bottom.r - top.r) * f) * a;
        p[1] = p[1] * (1 - a) + (top.g + (bottom.g - top.g) * f) * a;
        p[2] = p[2] * (1 - a) + (top.b + (bottom.b - top.b) * f) * a;
    });
}

void addGlow(Picture& picture, float cx, float cy, float radius, Rgb color, float strength) {
    // At 3.5 radii the falloff is exp(-12.25), about 0.000005, so at ordinary strengths the cut at
    // the square's border does not show. The centre may lie outside the picture.
    const float reach = radius * 3.5f;
    const int x0 = std::max(0, static_cast<int>(cx - reach)),
              x1 = std::min(picture.width - 1, static_cast<int>(cx + reach));
    const int y0 = std::max(0, static_cast<int>(cy - reach)),
              y1 = std::min(picture.height - 1, static_cast<int>(cy + reach));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // Measured from the pixel's centre, in units of radius, which must not be 0. One
            // radius away the light is down to about 0.37.
            const float dx = (x + 0.5f - cx) / radius, dy = (y + 0.5f - cy) / radius;
            const float f = std::exp(-(dx * dx + dy * dy)) * strength;
            float* p = pixelAt(picture, x, y);
            p[0] += color.r * f;
            p[1] += color.g * f;
            p[2] += color.b * f;
        }
}

// Rises from 0 at edge0 to 1 at edge1 and is flat at both ends, so fades show no crease. Halfway
// it gives 0.5, a quarter of the way about 0.16. The edges must differ, as their distance is the
// divisor.
static float smoothStep(float edge0, float edge1, float v) {
    const float t = std::clamp((v - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

void addLine(Picture& picture, float x0, float x1, float y, float thickness, float fade, Rgb color) {
    // The rows are chosen generously; the across test below decides which of them get light.
    const int top = std::max(0, static_cast<int>(y - thickness * 2 - 1));
    const int bottom = std::min(picture.height - 1, static_cast<int>(y + thickness * 2 + 1));
    for (int py = top; py <= bottom; ++py) {
        const float d = std::fabs(py + 0.5f - y);
        // Thickness 2 gives full light up to 1 pixel from y and none from 2 pixels on.
        const float across = 1.0f - smoothStep(thickness * 0.5f, thickness * 0.5f + 1.0f, d);
        if (across <= 0) continue;
        for (int px = std::max(0, static_cast<int>(x0));
             px <= std::min(picture.width - 1, static_cast<int>(x1)); ++px) {
            const float fx = px + 0.5f;
            // With x0 = 100 and fade = 50 the light reaches half strength at 125. On a line
            // shorter than two fades the ramps overlap, and the middle stays below full strength.
            const float along = smoothStep(x0, x0 + fade, fx) * (1.0f - smoothStep(x1 - fade, x1, fx));
            float* p = pixelAt(picture, px, py);
            p[0] += color.r * across * along;
            p[1] += color.g * across * along;
            p[2] += color.b * across * along;
        }
    }
}

void fadeEdges(Picture& picture, int left, int right, int top, int bottom) {
    for (int y = 0; y < picture.height; ++y) {
        float fy = 1.0f;
        // A width of 0 leaves that side unfaded and also keeps smoothStep from getting two equal
        // edges.
        if (top > 0) fy *= smoothStep(0.0f, static_cast<float>(top), y + 0.5f);
        // Counts from the far edge, so the last row is at 0.5, just like the first row from the
        // top.
        if (bottom > 0) fy *= smoothStep(0.0f, static_cast<float>(bottom), picture.height - y - 0.5f);
        for (int x = 0; x < picture.width; ++x) {
            float f = fy;
            if (left > 0) f *= smoothStep(0.0f, static_cast<float>(left), x + 0.5f);
            if (right > 0) f *= smoothStep(0.0f, static_cast<float>(right), picture.width - x - 0.5f);
            float* p = pixelAt(picture, x, y);
            p[0] *= f;
            p[1] *= f;
            p[2] *= f;
        }
    }
}

Picture resizePicture(const Picture& source, int width, int height) {
    Picture out = makePicture(width, height);
    // Source pixels per output pixel on each axis; width and height must not be 0.
    const float sx = static_cast<float>(source.width) / width,
                sy = static_cast<float>(source.height) / height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* o = pixelAt(out, x, y);
            // The box filter needs both axes to shrink or stay the same. If either one grows, both
            // are sampled bilinearly.
            if (sx >= 1.0f && sy >= 1.0f) {
                // Box filter over the source pixels that this pixel covers.
                const int ax = static_cast<int>(x * sx),
                          bx = std::max(ax + 1, static_cast<int>((x + 1) * sx));
                // Neighbouring blocks meet without overlap: from 5 rows to 2 the step is 2.5, so
                // the outputs average rows 0-1 and 2-4. The minimum of one row keeps n from being
                // 0.
                const int ay = static_cast<int>(y * sy),
                          by = std::max(ay + 1, static_cast<int>((y + 1) * sy));
                float sum[4] = {0, 0, 0, 0};
                for (int v = ay; v < by; ++v)
                    for (int u = ax; u < bx; ++u)
                        for (int c = 0; c < 4; ++c)
                            sum[c] += source.pixels[(static_cast<size_t>(v) * source.width + u) * 4 + c];
                const float n = static_cast<float>((bx - ax) * (by - ay));
                for (int c = 0; c < 4; ++c) o[c] = sum[c] / n;
            } else {
                // Maps pixel centre to pixel centre. Going from 2 to 4 pixels, x = 1 lands at 1.5
                // * 0.5 - 0.5 = 0.25, a mix of 75% pixel 0 and 25% pixel 1; x = 0 would land at
                // -0.25 and is clamped to 0.
                const float fx = std::clamp((x + 0.5f) * sx - 0.5f, 0.0f, source.width - 1.0f);
                const float fy = std::clamp((y + 0.5f) * sy - 0.5f, 0.0f, source.height - 1.0f);
                const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
                // On the last column or row the neighbour is the pixel itself, so nothing past the
                // end is read.
                const int jx = std::min(ix + 1, source.width - 1), jy = std::min(iy + 1, source.height - 1);
                const float tx = fx - ix, ty = fy - iy;
                for (int c = 0; c < 4; ++c) {
                    auto at = [&](int u, int v) {
                        return source.pixels[(static_cast<size_t>(v) * source.width + u) * 4 + c];
                    };
                    o[c] = (at(ix, iy) * (1 - tx) + at(jx, iy) * tx) * (1 - ty) +
                           (at(ix, jy) * (1 - tx) + at(jx, jy) * tx) * ty;
                }
            }
        }
    return out;
}

// channels must not exceed 4, the number of floats in a pixel. With 3, alpha is dropped and the
// colours are not multiplied by it.
std::vector<uint8_t> pictureBytes(const Picture& picture, int channels) {
    std::vector<uint8_t> bytes(static_cast<size_t>(picture.width) * picture.height * channels);
    for (size_t i = 0, n = static_cast<size_t>(picture.width) * picture.height; i < n; ++i)
        for (int c = 0; c < channels; ++c) {
            // Clamping before the conversion keeps the rounded value within 0 to 255, so added
            // light above 1 becomes 255 and does not wrap. 0.5 gives 127.5, rounded to 128.
            const float v = std::clamp(picture.pixels[i * 4 + c], 0.0f, 1.0f);
            bytes[i * channels + c] = static_cast<uint8_t>(std::lround(v * 255.0f));
        }
    return bytes;
}
