// The demo's pictures, drawn in code: text set with FreeType, light and noise.
#include "tools/content/images.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/content/typeset.h"

namespace {

const float PI = 3.14159265358979f;

// ---- noise and colour --------------------------------------------------------------------------

uint32_t hash3(int x, int y, uint32_t seed) {
    uint32_t h =
        static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

float lattice(int x, int y, int period, uint32_t seed) {
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    return (hash3(x, y, seed) & 0xffffff) / 16777215.0f;
}

// Value noise in 0..1 that repeats every `period` lattice cells in both directions.
float tileNoise(float x, float y, int period, uint32_t seed) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    float fx = x - ix, fy = y - iy;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const float a = lattice(ix, iy, period, seed), b = lattice(ix + 1, iy, period, seed);
    const float c = lattice(ix, iy + 1, period, seed), d = lattice(ix + 1, iy + 1, period, seed);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

// Fractal sum of tileNoise over octaves; u, v in 0..1 tile exactly. Result roughly 0..1.
float fbm(float u, float v, int basePeriod, int octaves, uint32_t seed, float gain = 0.5f) {
    float sum = 0, amplitude = 1, total = 0;
    int period = basePeriod;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * tileNoise(u * period, v * period, period, seed + o * 101);
        total += amplitude;
        amplitude *= gain;
        period *= 2;
    }
    return sum / total;
}

Rgb mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb scaled(Rgb c, float s) {
    return {c.r * s, c.g * s, c.b * s};
}

float smooth01(float edge0, float edge1, float v) {
    const float t = std::clamp((v - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

void setPixel(Picture& picture, int x, int y, Rgb c, float alpha = 1.0f) {
    float* p = pixelAt(picture, x, y);
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = alpha;
}

// A picture whose every pixel is color(x, y), opaque.
template <typename Color>
Picture paint(int width, int height, Color color) {
    Picture picture = makePicture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) setPixel(picture, x, y, color(x, y));
    return picture;
}

const Rgb WHITE = {1, 1, 1};
const Rgb ICE = {0.62f, 0.82f, 1.0f};
const Rgb DEEP = {0.32f, 0.5f, 0.95f};
const Rgb GOLD = {1.0f, 0.8f, 0.45f};

// ---- text --------------------------------------------------------------------------------------

// One run of text on a line: its words, style and colour.
struct Run {
    std::string text;
    TextStyle style;
    Rgb color;
    float glow = 0.45f; // strength of the soft halo around the letters
};

TextStyle style(FontStyle font, int size, float tracking = 0) {
    TextStyle s;
    s.font = font;
    s.pixelSize = size;
    s.tracking = tracking;
    return s;
}

int runsWidth(const std::vector<Run>& runs, int spacing = 0) {
    int width = 0;
    for (const Run& run : runs) width += textWidth(run.text, run.style) + spacing;
    return width - (runs.empty() ? 0 : spacing);
}

// Sets runs one after another from x on the baseline (pixels from the top), spacing pixels apart,
// each with a soft halo of its colour behind the letters (light on black).
void drawRuns(Picture& picture, const std::vector<Run>& runs, int x, int baseline, int spacing = 0) {
    const int pad = 14;
    for (const Run& run : runs) {
        const Mask mask = setText(run.text, run.style, pad);
        const int top = baseline - textAscender(run.style) - pad;
        if (run.glow > 0) {
            Mask halo = mask;
            blurMask(halo, std::max(4, run.style.pixelSize / 6));
            addMask(picture, halo, x - pad, top, run.color, run.glow);
        }
        paintMask(picture, mask, x - pad, top, run.color);
        x += textWidth(run.text, run.style) + spacing;
    }
}

// The runs centred on the column x.
void drawRunsCentred(Picture& picture, const std::vector<Run>& runs, int x, int baseline, int spacing = 0) {
    drawRuns(picture, runs, x - runsWidth(runs, spacing) / 2, baseline, spacing);
}

// Scattered stars: count small glows, kept off the border (additive pictures must end in black).
void addStars(Picture& picture, int count, uint32_t seed, float brightness) {
    for (int i = 0; i < count; ++i) {
        const float x = 8 + (hash3(i, 1, seed) & 0xffff) / 65535.0f * (picture.width - 16);
        const float y = 8 + (hash3(i, 2, seed) & 0xffff) / 65535.0f * (picture.height - 16);
        const float b = (hash3(i, 3, seed) & 0xff) / 255.0f;
        addGlow(picture, x, y, 0.8f + 1.4f * b * b, mix(ICE, WHITE, b), brightness * (0.3f + 0.7f * b));
    }
}

// ---- overlay lines -----------------------------------------------------------------------------

const int LINE_WIDTH = 1024, LINE_HEIGHT = 96;
// The overlay tables place each line 0.2 screen units below the one before, and a line is 0.25
// high: the top fifth of a line's rectangle lies under the line drawn just before it, whose quad
// has already written the depth there, so nothing of a line may be drawn in its top fifth.
const int LINE_HIDDEN_ROWS = LINE_HEIGHT / 5;

// A heading line (drawn at the left edge of the screen): spaced capitals and a fading rule.
Picture headingLine(const std::string& text, Rgb color) {
    Picture picture = makePicture(LINE_WIDTH, LINE_HEIGHT);
    const TextStyle s = style(FONT_SANS_BOLD, 44, 8);
    drawRuns(picture, {{text, s, color, 0.6f}}, 44, 72);
    const float ruleStart = 44 + textWidth(text, s) + 24.0f;
    addLine(picture, ruleStart, LINE_WIDTH - 24.0f, 56, 2.0f, 60, scaled(color, 0.55f));
    return picture;
}

// An entry line (indented on screen): a dim role and a bright name, or one bright text.
Picture entryLine(const std::string& role, const std::string& name) {
    Picture picture = makePicture(LINE_WIDTH, LINE_HEIGHT);
    std::vector<Run> runs;
    if (!role.empty()) runs.push_back({role, style(FONT_SANS, 34, 2), scaled(ICE, 0.78f), 0.3f});
    runs.push_back({name, style(FONT_SANS_BOLD, 50, 1.5f), WHITE, 0.5f});
    drawRuns(picture, runs, 30, 74, role.empty() ? 0 : 26);
    return picture;
}

// A footer line: small spaced capitals between two rules.
Picture footerLine(const std::string& text, Rgb color) {
    Picture picture = makePicture(LINE_WIDTH, LINE_HEIGHT);
    const TextStyle s = style(FONT_SANS, 32, 8);
    const int width = textWidth(text, s);
    drawRuns(picture, {{text, s, color, 0.5f}}, 150, 70);
    addLine(picture, 30, 130, 59, 1.6f, 60, scaled(color, 0.8f));
    addLine(picture, 170.0f + width, std::min(170.0f + width + 220, LINE_WIDTH - 24.0f), 59, 1.6f, 80,
            scaled(color, 0.8f));
    return picture;
}

// ---- bands, strip, banner ----------------------------------------------------------------------

// A band three screen units wide of which the left two thirds show: the text centred in them.
Picture titleBand(const std::string& text, const std::string& small, Rgb color, bool serif) {
    Picture picture = makePicture(2048, 96);
    const int visible = 2048 * 2 / 3;
    const TextStyle big = style(serif ? FONT_SERIF_BOLD : FONT_SANS_BOLD, 64, serif ? 10 : 30);
    std::vector<Run> runs = {{text, big, color, 0.7f}};
    if (!small.empty()) runs.push_back({small, style(FONT_SANS, 28, 6), scaled(color, 0.75f), 0.3f});
    const int width = runsWidth(runs, 40), x = (visible - width) / 2;
    drawRuns(picture, runs, x, 70, 40);
    addLine(picture, 60, x - 30.0f, 47, 2.0f, 200, scaled(color, 0.6f));
    addLine(picture, x + width + 30.0f, visible - 60.0f, 47, 2.0f, 200, scaled(color, 0.6f));
    return picture;
}

Picture risingStrip() {
    Picture picture = makePicture(256, 576);
    const std::string letters = "KAVRIO";
    const TextStyle s = style(FONT_SANS_BOLD, 76);
    for (size_t i = 0; i < letters.size(); ++i) {
        const float f = static_cast<float>(i) / (letters.size() - 1);
        drawRunsCentred(picture, {{std::string(1, letters[i]), s, mix(ICE, DEEP, f), 0.7f}}, 128,
                        84 + static_cast<int>(i) * 88);
    }
    // A thin vertical light beside the letters.
    for (int y = 0; y < 576; ++y) {
        const float along = smooth01(0, 80, y) * smooth01(0, 80, 575 - y);
        for (int x = 20; x < 30; ++x) {
            const float across = std::exp(-std::pow((x - 24.5f) / 2.0f, 2.0f)) * along;
            float* p = pixelAt(picture, x, y);
            p[0] += 0.3f * across, p[1] += 0.55f * across, p[2] += 1.0f * across;
        }
    }
    return picture;
}

Picture welcomeBanner() {
    Picture picture = paint(1024, 144, [](int x, int y) {
        const Rgb c = mix({0.05f, 0.09f, 0.22f}, {0.01f, 0.02f, 0.07f}, y / 143.0f);
        const float n = fbm(x / 1024.0f, y / 144.0f, 8, 4, 77) - 0.5f;
        return mix(c, {0.1f, 0.16f, 0.35f}, std::max(0.0f, n) * 0.5f);
    });
    addLine(picture, 0, 1024, 6, 2.0f, 1, scaled(ICE, 0.8f));
    addLine(picture, 0, 1024, 137, 2.0f, 1, scaled(ICE, 0.5f));
    drawRunsCentred(picture,
                    {{"WELCOME TO", style(FONT_SANS, 34, 8), ICE, 0.4f},
                     {"KAVRIOS", style(FONT_SANS_BOLD, 62, 14), WHITE, 0.6f}},
                    512, 95, 30);
    return picture;
}

Picture specialOverlay() {
    Picture picture = makePicture(1024, 144);
    // Two lines, small above large: it pulses at a quarter of the screen's height.
    const TextStyle small = style(FONT_SANS, 28, 9);
    const float half = textWidth("SPECIAL THANKS TO", small) / 2.0f + 24;
    drawRunsCentred(picture, {{"SPECIAL THANKS TO", small, scaled(GOLD, 0.9f), 0.4f}}, 512, 44);
    drawRunsCentred(picture, {{"you, for watching", style(FONT_SERIF_BOLD, 64, 2), WHITE, 0.6f}}, 512, 112);
    addLine(picture, 150, 512 - half, 34, 1.5f, 120, scaled(GOLD, 0.5f));
    addLine(picture, 512 + half, 874, 34, 1.5f, 120, scaled(GOLD, 0.5f));
    return picture;
}

// ---- full-screen pictures ----------------------------------------------------------------------

Picture loadingPicture() {
    Picture picture = paint(1024, 576, [](int x, int y) {
        const float dx = (x - 512) / 512.0f, dy = (y - 300) / 288.0f;
        const float g = std::exp(-(dx * dx * 1.5f + dy * dy * 2.5f));
        return Rgb{0.02f + 0.07f * g, 0.03f + 0.1f * g, 0.08f + 0.2f * g};
    });
    addStars(picture, 180, 5, 0.6f);
    drawRunsCentred(picture, {{"KAVRIOS", style(FONT_SANS_BOLD, 110, 34), WHITE, 0.6f}}, 512, 300);
    drawRunsCentred(picture, {{"loading", style(FONT_SANS, 28, 10), ICE, 0.4f}}, 512, 380);
    addLine(picture, 380, 644, 400, 1.5f, 100, scaled(ICE, 0.6f));
    return picture;
}

Picture closingTitle() {
    Picture picture = makePicture(1024, 576);
    addStars(picture, 120, 9, 0.5f);
    addGlow(picture, 512, 270, 260, {0.08f, 0.12f, 0.3f}, 1.0f);
    fadeEdges(picture, 90, 90, 90, 90); // drawn additively over the scene: the edges end in black
    drawRunsCentred(picture, {{"VALDRION", style(FONT_SERIF_BOLD, 104, 16), WHITE, 0.7f}}, 512, 290);
    drawRunsCentred(picture, {{"PRESENTED KAVRIOS", style(FONT_SANS, 30, 14), ICE, 0.4f}}, 512, 360);
    addLine(picture, 300, 724, 318, 1.5f, 120, scaled(GOLD, 0.7f));
    return picture;
}

Picture contactPicture() {
    Picture picture = makePicture(1024, 576);
    drawRunsCentred(picture, {{"GET IN TOUCH", style(FONT_SANS_BOLD, 44, 10), WHITE, 0.6f}}, 512, 120);
    addLine(picture, 330, 694, 146, 1.5f, 100, scaled(ICE, 0.7f));
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"write to", "crew@valdrion.example"},
        {"visit", "www.valdrion.example"},
        {"find us at", "the next party by the sea"},
    };
    // Two columns, roles right-aligned against the values, the block centred.
    const TextStyle a = style(FONT_SANS, 28, 3), b = style(FONT_SANS_BOLD, 34, 1);
    int roleWidth = 0, valueWidth = 0;
    for (const auto& row : rows)
        roleWidth = std::max(roleWidth, textWidth(row.first, a)),
        valueWidth = std::max(valueWidth, textWidth(row.second, b));
    const int gap = 30, split = (1024 - (roleWidth + gap + valueWidth)) / 2 + roleWidth;
    int y = 230;
    for (const auto& row : rows) {
        drawRuns(picture, {{row.first, a, scaled(ICE, 0.8f), 0.3f}}, split - textWidth(row.first, a), y);
        drawRuns(picture, {{row.second, b, WHITE, 0.45f}}, split + gap, y);
        y += 68;
    }
    drawRunsCentred(picture, {{"thank you for watching kavrios", style(FONT_SERIF, 30, 4), GOLD, 0.4f}}, 512,
                    500);
    return picture;
}

Picture starSprite() {
    return paint(64, 64, [](int x, int y) {
        const float dx = (x - 31.5f) / 32.0f, dy = (y - 31.5f) / 32.0f, d = std::sqrt(dx * dx + dy * dy);
        const float core = std::exp(-d * d * 28.0f), halo = std::exp(-d * d * 5.0f) * 0.45f;
        const float edge = 1.0f - smooth01(0.75f, 1.0f, d); // exactly black at the border
        const float v = std::min(1.0f, (core + halo) * edge);
        return Rgb{v, v, v};
    });
}

// ---- material textures -------------------------------------------------------------------------

Picture nebulaTexture(int size, Rgb low, Rgb high, uint32_t seed, float density) {
    return paint(size, size, [&](int x, int y) {
        const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
        const float warp = fbm(u, v, 3, 3, seed + 7);
        const float n = fbm(u + 0.15f * warp, v + 0.15f * warp, 4, 5, seed);
        const float cloud = smooth01(1.0f - density, 1.0f, n);
        Rgb c = mix(scaled(low, cloud), high, cloud * cloud * 0.8f);
        // Tiny stars, repeating with the tile.
        const uint32_t h = hash3(x, y, seed + 99);
        if ((h & 0x3ff) == 0) c = mix(c, WHITE, 0.6f + 0.4f * ((h >> 10) & 0xff) / 255.0f);
        return c;
    });
}

// The gate's plating, drawn additively: dim blue panels between bright seams, with warm lamps.
Picture gateTexture() {
    return paint(256, 256, [&](int x, int y) {
        const float n = fbm(x / 256.0f, y / 256.0f, 8, 3, 31);
        const int px = x % 64, py = y % 32;
        const float seam = std::max(std::exp(-std::pow(std::min(px, 64 - px) / 1.5f, 2.0f)),
                                    std::exp(-std::pow(std::min(py, 32 - py) / 1.5f, 2.0f)));
        const float panel = 0.12f + 0.1f * n + ((x / 64 + y / 32) % 3 == 0 ? 0.08f : 0);
        Rgb c = mix(Rgb{panel * 0.6f, panel * 0.8f, panel * 1.2f}, {0.55f, 0.8f, 1.0f}, seam);
        if (px > 50 && px < 58 && py > 20 && py < 26 && (x / 64 + y / 32) % 2 == 0) c = GOLD; // lamp
        return c;
    });
}

Picture planetTexture() {
    return paint(1024, 512, [&](int x, int y) {
        const float u = x / 1024.0f, v = y / 512.0f;
        const float band = std::sin(v * PI * 9 + 3 * fbm(u, v, 4, 4, 51)) * 0.5f + 0.5f;
        const float n = fbm(u, v * 0.5f, 8, 5, 52);
        Rgb c = mix({0.55f, 0.35f, 0.25f}, {0.95f, 0.8f, 0.6f}, band * 0.7f + n * 0.3f);
        c = mix(c, {0.4f, 0.5f, 0.7f}, smooth01(0.6f, 0.8f, n) * 0.5f);
        return c;
    });
}

// Ring bands across the width (inner edge at the left), alpha holds the gaps.
Picture ringTexture() {
    Picture picture = makePicture(512, 64);
    for (int x = 0; x < 512; ++x) {
        const float f = x / 511.0f;
        const float density =
            std::clamp(0.55f + 0.45f * std::sin(f * 37.0f) * std::sin(f * 11.0f + 1.0f), 0.0f, 1.0f) *
            smooth01(0.0f, 0.06f, f) * (1 - smooth01(0.9f, 1.0f, f));
        const float gap = (f > 0.46f && f < 0.52f) ? 0.0f : 1.0f;
        const float alpha = density * gap;
        const Rgb c = mix({0.8f, 0.7f, 0.55f}, {1.0f, 0.92f, 0.8f}, f);
        for (int y = 0; y < 64; ++y) setPixel(picture, x, y, c, alpha);
    }
    return picture;
}

Picture groundTexture() {
    return paint(256, 256, [&](int x, int y) {
        const float n = fbm(x / 256.0f, y / 256.0f, 8, 4, 61);
        Rgb c = {0.16f + 0.1f * n, 0.17f + 0.1f * n, 0.22f + 0.12f * n};
        const int px = x % 128, py = y % 128;
        if (px < 3 || py < 3) c = mix(c, {0.3f, 0.55f, 0.9f}, 0.8f);
        return c;
    });
}

Picture windowsTexture() {
    // Eight floors of eight windows; about a third of them lit, warm, a few brighter.
    return paint(256, 256, [&](int x, int y) {
        const int cx = x / 32, cy = y / 32, px = x % 32, py = y % 32;
        const bool window = px >= 6 && px < 26 && py >= 9 && py < 27;
        const uint32_t h = hash3(cx, cy, 71);
        const float n = fbm(x / 256.0f, y / 256.0f, 8, 3, 72);
        Rgb c = {0.22f + 0.06f * n, 0.24f + 0.06f * n, 0.32f + 0.06f * n};
        if (py < 3) c = scaled(c, 0.7f); // floor line
        if (window) {
            const bool lit = (h & 7) < 3;
            c = lit ? mix(GOLD, WHITE, ((h >> 3) & 0xff) / 600.0f) : Rgb{0.07f, 0.09f, 0.15f};
        }
        return c;
    });
}

Picture stoneTexture() {
    return paint(256, 256, [&](int x, int y) {
        const float n = fbm(x / 256.0f, y / 256.0f, 6, 5, 81);
        const bool joint = y % 64 < 2 || (x + (y / 64 % 2) * 32) % 64 < 2;
        const float g = joint ? 0.45f : 0.7f + 0.3f * n;
        return Rgb{g, g * 0.96f, g * 0.9f};
    });
}

Picture skyTexture() {
    return paint(1024, 512, [&](int x, int y) {
        const float u = x / 1024.0f, v = 1.0f - y / 511.0f; // v = 1 at the zenith
        const float altitude = (v - 0.5f) * 2.0f;           // -1 nadir .. 1 zenith
        Rgb c = altitude < 0 ? Rgb{0.05f, 0.05f, 0.1f}
                             : mix({0.55f, 0.35f, 0.45f}, {0.03f, 0.05f, 0.16f},
                                   std::pow(std::min(1.0f, altitude * 3.0f), 0.6f));
        const float cloud = smooth01(0.55f, 0.85f, fbm(u, v * 2.0f, 6, 5, 91)) *
                            smooth01(0.0f, 0.1f, altitude) * (1 - smooth01(0.3f, 0.6f, altitude));
        c = mix(c, {0.5f, 0.4f, 0.55f}, cloud * 0.5f);
        const uint32_t h = hash3(x, y, 93);
        if (altitude > 0.15f && (h & 0x1ff) == 0) c = mix(c, WHITE, 0.7f);
        return c;
    });
}

Picture glowTexture() {
    return paint(128, 128, [&](int x, int y) {
        const float n = fbm(x / 128.0f, y / 128.0f, 4, 3, 95);
        const float g = 0.65f + 0.35f * n;
        return Rgb{g * 0.6f, g * 0.85f, g};
    });
}

} // namespace

std::vector<ContentImage> makeDemoImages() {
    std::vector<ContentImage> images;
    auto add = [&](const std::string& name, Picture picture, int channels = 3) {
        images.push_back({name, std::move(picture), channels});
    };
    add("loading.jpg", loadingPicture());
    add("star.jpg", starSprite());
    // The lines of the two overlay tables. On screen, top to bottom, the greetings read G1, G7, G3,
    // G5, G4, G6, G2, G8 and M7; the credits M1, M2, M3, M5, M4, M6 and M7. G1 and M1 are headings
    // and M7 the footer of both (drawn at the left edge); the rest are indented entries.
    struct Entry {
        const char* fileName;
        const char* role; // dim words before the name; empty for a name alone
        const char* name;
    };
    const Entry entries[] = {
        {"G2.tga", "", "the Pale Cartographers"},
        {"G3.tga", "", "Brass Moth Society"},
        {"G4.tga", "", "Orbweaver Kitchen"},
        {"G5.tga", "", "Quiet Rooms"},
        {"G6.tga", "", "Tidewrack Union"},
        {"G7.tga", "", "the Lanternfish Collective"},
        {"G8.tga", "and", "everyone still coding for fun"},
        {"M2.tga", "code", "Orrel"},
        {"M3.tga", "scenes and camera", "Kestrine"},
        {"M4.tga", "music", "Marrowfield"},
        {"M5.tga", "pictures and type", "Vuloq"},
        {"M6.tga", "tea and patience", "Ilsabet"},
    };
    add("G1.tga", headingLine("GREETINGS FLY OUT TO", GOLD));
    add("M1.tga", headingLine("KAVRIOS WAS MADE BY", ICE));
    add("M7.tga", footerLine("VALDRION  ·  KAVRIOS  ·  2003", ICE));
    for (const Entry& entry : entries) add(entry.fileName, entryLine(entry.role, entry.name));
    add("WELCOME.tga", welcomeBanner());
    add("kavrios.tga", titleBand("KAVRIOS", "", ICE, false));
    add("KAVRIO.tga", risingStrip());
    add("SPECIAL.tga", specialOverlay());
    add("valdrion.tga", titleBand("valdrion", "presents", GOLD, true));
    add("valdrion.jpg", closingTitle());
    add("contact.tga", contactPicture());
    return images;
}

bool makeMaterialTexture(const std::string& fileName, ContentImage& image) {
    image.fileName = fileName;
    image.channels = 3;
    if (fileName == "nebula.jpg")
        image.picture = nebulaTexture(512, {0.12f, 0.2f, 0.55f}, {0.5f, 0.6f, 1.0f}, 21, 0.55f);
    else if (fileName == "embers.jpg")
        image.picture = nebulaTexture(512, {0.45f, 0.1f, 0.05f}, {1.0f, 0.55f, 0.3f}, 23, 0.4f);
    else if (fileName == "gate.tga")
        image.picture = gateTexture();
    else if (fileName == "planet.jpg")
        image.picture = planetTexture();
    else if (fileName == "rings.tga")
        image.picture = ringTexture(), image.channels = 4;
    else if (fileName == "ground.tga")
        image.picture = groundTexture();
    else if (fileName == "windows.tga")
        image.picture = windowsTexture();
    else if (fileName == "stone.tga")
        image.picture = stoneTexture();
    else if (fileName == "sky.jpg")
        image.picture = skyTexture();
    else if (fileName == "glow.jpg")
        image.picture = glowTexture();
    else
        return false;
    return true;
}

Picture makeDialogTitlePicture() {
    Picture picture = makePicture(256, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            setPixel(picture, x, y, mix({0.05f, 0.08f, 0.2f}, {0.0f, 0.01f, 0.05f}, y / 63.0f));
    addStars(picture, 30, 13, 0.5f);
    const TextStyle big = style(FONT_SANS_BOLD, 30, 7);
    drawRuns(picture, {{"KAVRIOS", big, WHITE, 0.5f}}, (256 - textWidth("KAVRIOS", big)) / 2, 36);
    const TextStyle small = style(FONT_SANS, 11, 3);
    drawRuns(picture, {{"VALDRION  2003", small, ICE, 0.2f}}, (256 - textWidth("VALDRION  2003", small)) / 2,
             54);
    return picture;
}

Picture makeProgramIcon(int size) {
    // Drawn in units of the 32-pixel icon; the disc's edge stays about 1.5 pixels soft at any size.
    const float unit = size / 32.0f;
    Picture picture = makePicture(size, size, {0, 0, 0}, 0.0f);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (x + 0.5f) / unit - 16, dy = (y + 0.5f) / unit - 16;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float disc = 1.0f - smooth01(15.5f - 1.5f / unit, 15.5f, d);
            const Rgb c = mix({0.1f, 0.2f, 0.5f}, {0.01f, 0.03f, 0.12f}, d / 15.5f);
            const float ring = std::exp(-std::pow((d - 12.5f) / 1.2f, 2.0f));
            setPixel(picture, x, y, mix(c, ICE, ring), disc);
        }
    const TextStyle s = style(FONT_SANS_BOLD, 20 * size / 32);
    Mask mask = setText("K", s, 0);
    paintMask(picture, mask, (size - mask.width) / 2 + size / 32, size / 2 - mask.height / 2, WHITE);
    return picture;
}
