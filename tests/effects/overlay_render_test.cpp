// Screen overlays and text drawn on the headless back-end: coverage of the viewport band, the blend
// rules, colour fades, glyph cells and the one-texel inset, and the state left behind.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "effects/overlay.h"
#include "effects/renderstate.h"
#include "platform/window.h"
#include "tests/support/gl_support.h"

namespace {

struct WindowSize {
    int width, height;
};

class OverlayBand : public testing::TestWithParam<WindowSize> {};

// A full-screen overlay lights exactly the letterbox band, drawn with back faces culled.
TEST_P(OverlayBand, FullScreenOverlayCoversTheBandExactly) {
    const WindowSize size = GetParam();
    openTestWindow(size.width, size.height, true);
    ASSERT_TRUE(glIsEnabled(GL_CULL_FACE));
    uint32_t white = makeSolidTexture({255, 255, 255, 255});
    drawOverlay(white, -1, -1, 2, 2, false, 1, 1, 1, GL_SRC_ALPHA, GL_ONE);
    Pixels pixels = readPixels();
    savePngIfAsked(
        pixels, ("overlay_band_" + std::to_string(size.width) + "x" + std::to_string(size.height)).c_str());
    ASSERT_EQ(pixels.width, size.width);
    GLViewport band = computeViewport(size.width, size.height, true);
    ASSERT_LT(band.height, size.height); // there are bars to check
    for (int y = 0; y < pixels.height; ++y) {
        bool inside = y >= band.y && y < band.y + band.height;
        for (int x = 0; x < pixels.width; ++x) {
            Rgba c = pixels.at(x, y);
            ASSERT_TRUE(inside ? near(c, 255, 255, 255, 0) : near(c, 0, 0, 0, 0))
                << "pixel " << x << "," << y << " band " << band.y << "+" << band.height;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TwoWindows, OverlayBand,
                         testing::Values(WindowSize{200, 200}, WindowSize{320, 240}));

TEST(Overlay, LeavesTexturingOnAndTheOverlayMatricesLoaded) {
    openTestWindow(64, 36);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    uint32_t white = makeSolidTexture({255, 255, 255, 255});
    drawOverlay(white, -1, -1, 2, 2, true, 1, 1, 1, GL_SRC_ALPHA, GL_ONE);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)); // left alone
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, GL_FALSE); // left alone
    GLint mode[2], matrixMode = 0, bound = 0;
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_MODELVIEW);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), white);
    GLfloat projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    // ortho(-1, 1, -1, 1, -10, 10): x and y unscaled, z scaled by -1/10.
    const float expectedProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.1f, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(projection[i], expectedProjection[i]) << i;
        EXPECT_EQ(modelview[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    }
}

// blend false ignores the factors and keeps the blend state: with blending already on (as the
// scene renderer leaves it), the overlay is alpha-blended. blend true sets and then clears it.
TEST(Overlay, BlendSwitchKeepsOrSetsTheBlendState) {
    struct Case {
        bool blendOnBefore; // GL_BLEND on with (SRC_ALPHA, ONE_MINUS_SRC_ALPHA) before the call
        bool blend;         // the overlay's switch, with factors (ONE, ONE)
        int red, green;     // expected over an opaque red base: half-white texel
        bool blendOnAfter;
    } cases[] = {
        {true, false, 255, 128, true},   // alpha-blended by the state left on, factors ignored
        {false, false, 255, 255, false}, // opaque: texel replaces the base
        {false, true, 255, 255, false},  // additive (ONE, ONE): red saturates, green = texel
        {true, true, 255, 255, false},   // the switch's factors win, and blending ends off
    };
    openTestWindow(64, 36);
    glDisable(GL_DEPTH_TEST); // both overlays lie at the same depth
    uint32_t red = makeSolidTexture({255, 0, 0, 255});
    uint32_t halfWhite = makeSolidTexture({255, 255, 255, 128});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blendOnBefore << c.blend);
        glDisable(GL_BLEND);
        drawOverlay(red, -1, -1, 2, 2, false, 1, 1, 1, GL_ONE, GL_ONE);
        if (c.blendOnBefore) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        drawOverlay(halfWhite, -1, -1, 2, 2, c.blend, 1, 1, 1, GL_ONE, GL_ONE);
        Rgba centre = readPixels().at(32, 18);
        EXPECT_TRUE(near(centre, c.red, c.green, c.green)) << int(centre.r) << " " << int(centre.g);
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blendOnAfter);
        if (c.blendOnBefore && !c.blend) {
            GLint src = 0, dst = 0;
            glGetIntegerv(GL_BLEND_SRC, &src);
            glGetIntegerv(GL_BLEND_DST, &dst);
            EXPECT_EQ(src, GL_SRC_ALPHA);
            EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
        }
    }
}

TEST(Overlay, ColourScalesTheTexture) {
    struct Case {
        float level;
        float expected; // fraction of the texel drawn: OpenGL clamps the colour to 0..1
    } cases[] = {{1, 1}, {0.5f, 0.5f}, {0.25f, 0.25f}, {0, 0}, {1.5f, 1}, {-0.5f, 0}};
    openTestWindow(64, 36);
    uint32_t texture = makeSolidTexture({200, 100, 240, 255});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        clearFrame();
        drawOverlay(texture, -1, -1, 2, 2, true, c.level, c.level, c.level, GL_SRC_ALPHA, GL_ONE);
        Rgba centre = readPixels().at(32, 18);
        EXPECT_TRUE(near(centre, std::lround(200 * c.expected), std::lround(100 * c.expected),
                         std::lround(240 * c.expected)))
            << int(centre.r) << " " << int(centre.g) << " " << int(centre.b);
    }
}

// An additive overlay faded to black adds nothing, but its depth still hides what is drawn later at
// the same depth (the closing images rely on that); under an alpha test only the texels that pass
// write depth. The state it leaves is that of any overlay.
TEST(Overlay, FadedOutAdditiveOverlayKeepsItsDepthAndItsState) {
    struct Case {
        float level;
        bool alphaTest; // glAlphaFunc(GL_GREATER, 0.5) on; the texture's left half has alpha 0
        int laterLeft;  // red of the later white overlay's left half: 0 when hidden
    } cases[] = {{-0.5f, false, 0}, {0.0f, false, 0}, {-1.0f, true, 255}};
    openTestWindow(64, 36);
    const uint32_t halfClear = makeTexture(
        2, 1,
        [](int x, int) {
            return Rgba{200, 100, 240, uint8_t(x ? 255 : 0)};
        },
        false);
    const uint32_t white = makeSolidTexture({255, 255, 255, 255});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.alphaTest);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        clearFrame();
        if (c.alphaTest) {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, 0.5f);
        }
        drawOverlay(halfClear, -1, -1, 2, 2, true, c.level, c.level, c.level, GL_SRC_ALPHA, GL_ONE);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        GLboolean mask[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        for (GLboolean m : mask) EXPECT_EQ(m, GL_TRUE);
        Pixels pixels = readPixels();
        EXPECT_EQ(pixels.litCount(), 0) << "nothing was added";
        EXPECT_NEAR(readDepth(48, 18), 0.5f, 1e-6f) << "the right half wrote its depth";
        glDisable(GL_ALPHA_TEST);

        drawOverlay(white, -1, -1, 2, 2, true, 1, 1, 1, GL_SRC_ALPHA, GL_ONE);
        pixels = readPixels();
        EXPECT_EQ(pixels.at(48, 18).r, 0) << "hidden by the faded overlay's depth";
        EXPECT_EQ(pixels.at(16, 18).r, c.laterLeft);
    }
}

TEST(Overlay, RectangleIsPlacedInScreenSpace) {
    openTestWindow(200, 100);
    uint32_t white = makeSolidTexture({255, 255, 255, 255});
    // Lower-left corner (0, -0.5), 0.5 x 1: x pixels 100..149, y pixels 25..74.
    drawOverlay(white, 0.0f, -0.5f, 0.5f, 1.0f, false, 1, 1, 1, GL_SRC_ALPHA, GL_ONE);
    Pixels pixels = readPixels();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            bool inside = x >= 100 && x < 150 && y >= 25 && y < 75;
            ASSERT_EQ(pixels.at(x, y).r, inside ? 255 : 0) << x << "," << y;
        }
    // The texture runs (0, 0) at the lower left to (1, 1) at the upper right.
    uint32_t quadrants = makeTexture(
        2, 2,
        [](int x, int y) {
            return Rgba{uint8_t(x ? 255 : 0), uint8_t(y ? 255 : 0), 0, 255};
        },
        false);
    clearFrame();
    drawOverlay(quadrants, -1, -1, 2, 2, false, 1, 1, 1, GL_SRC_ALPHA, GL_ONE);
    pixels = readPixels();
    EXPECT_TRUE(near(pixels.at(10, 10), 0, 0, 0));
    EXPECT_TRUE(near(pixels.at(190, 10), 255, 0, 0));
    EXPECT_TRUE(near(pixels.at(10, 90), 0, 255, 0));
    EXPECT_TRUE(near(pixels.at(190, 90), 255, 255, 0));
    savePngIfAsked(pixels, "overlay_quadrants");
}

// A 256 x 256 font whose 16 x 16-texel cells are solid colours telling the code apart:
// (code, 255 - code, 200). Each cell's left texel column and top texel row, which the glyph insets
// away, are magenta.
const Rgba INSET_MARK = {255, 0, 255, 255};
uint32_t makeCellFont() {
    return makeTexture(
        256, 256,
        [](int x, int y) {
            int column = x / 16, rowFromTop = 15 - y / 16;
            if (x % 16 == 0 || y % 16 == 15) return INSET_MARK;
            int code = rowFromTop * 16 + column;
            return Rgba{uint8_t(code), uint8_t(255 - code), 200, 255};
        },
        false);
}

class TextTest : public testing::Test {
  protected:
    void SetUp() override {
        // 256 x 256 pixels: charSize 0.125 makes a glyph 32 pixels square, two pixels per texel.
        openTestWindow(256, 256);
        font = makeCellFont();
        glEnable(GL_TEXTURE_2D);
    }
    uint32_t font = 0;
};

TEST_F(TextTest, CodesPickTheirCellsWithoutTheInsetEdges) {
    struct Case {
        unsigned char code;
    } cases[] = {{0}, {255}, {'A'}, {17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        clearFrame();
        // Glyph 1 centred at x + 1.65 = 0 character units: the middle of the screen.
        drawText(std::string(1, char(c.code)), -1.65, 0.0, 1, 1, 1, 0.125, font, 256);
        Pixels pixels = readPixels();
        savePngIfAsked(pixels, c.code == 'A' ? "text_glyph_A" : "text_glyph");
        // The glyph covers pixels 112..143 in both directions.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                Rgba p = pixels.at(x, y);
                bool inside = x >= 112 && x < 144 && y >= 112 && y < 144;
                if (!inside) {
                    ASSERT_TRUE(near(p, 0, 0, 0, 0)) << x << "," << y;
                } else {
                    ASSERT_TRUE(near(p, c.code, 255 - c.code, 200, 1))
                        << x << "," << y << ": " << int(p.r) << " " << int(p.g) << " " << int(p.b);
                }
            }
    }
}

TEST_F(TextTest, GlyphsStepRightByOnePointSixFiveUnits) {
    // One character unit is 16 pixels: glyphs 32 pixels wide with centres 26.4 pixels apart. The
    // middle of each glyph is clear of its neighbours' overlap.
    drawText("\x01\x02\x03", -1.65, 0.0, 1, 1, 1, 0.125, font, 256);
    Pixels pixels = readPixels();
    savePngIfAsked(pixels, "text_row");
    for (int i = 0; i < 3; ++i) {
        int centreX = static_cast<int>(std::floor(128 + 26.4 * i));
        Rgba p = pixels.at(centreX, 128);
        EXPECT_TRUE(near(p, i + 1, 254 - i, 200, 1)) << i << ": " << int(p.r) << " " << int(p.g);
    }
    EXPECT_TRUE(near(pixels.at(static_cast<int>(128 + 26.4 * 2 + 17), 128), 0, 0, 0, 0));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(TextTest, EmptyTextSetsTheColourAndDrawsNothing) {
    drawText("", 0.0, 0.0, 0.25, 0.5, 0.75, 0.1, font, 256);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.25f);
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
    EXPECT_FLOAT_EQ(colour[2], 0.75f);
    EXPECT_EQ(readPixels().litCount(), 0);
}

TEST_F(TextTest, ColourAndCharSizeScaleTheText) {
    // charSize 0.25: glyph 1 spans 0.65 to 2.65 units, 0.1625 to 0.6625 of the screen (64 pixels).
    drawText("\x10", 0.0, 0.0, 0.5, 0.5, 0.5, 0.25, font, 256);
    Pixels pixels = readPixels();
    int left = static_cast<int>(std::lround((1 + (1.65 - 1) * 0.25) * 128));
    EXPECT_TRUE(near(pixels.at(left + 4, 128), 8, 120, 100, 1));
    EXPECT_TRUE(near(pixels.at(left - 2, 128), 0, 0, 0, 0));
    EXPECT_TRUE(near(pixels.at(left + 60, 128), 8, 120, 100, 1));
    EXPECT_TRUE(near(pixels.at(left + 66, 128), 0, 0, 0, 0));
}

} // namespace
