// The headless back-end's capture aids: BGRA read-back over an 8-bit alpha channel, and pixel
// skipping through an empty scissor rectangle.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless.h"
#include "platform/window.h"

namespace {

// Each test draws the same blended frame in a headless window and examines the pixels handed to a
// frame sink. One test presents it once per pixel order and compares the captures channel by
// channel; the other draws with pixel skipping on, then off, and compares the first unskipped
// frame with a reference captured beforehand. TearDown destroys the window because the skipping
// test ends with its window still open; after presentFrame it is a second call.
struct CaptureReadbackTest : ::testing::Test {
    void SetUp() override { resetHeadlessRecords(); }
    void TearDown() override {
        destroyGLWindow();
        resetHeadlessRecords();
    }
};

// A frame with the blend modes the demo uses: opaque, additive and source-alpha blending.
void drawBlendedFrame() {
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // All vertices lie at depth zero, so under GL's default less-than test the later triangles
    // would be rejected where they overlap.
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_TRIANGLES);
    glColor4f(0.9f, 0.1f, 0.4f, 0.3f);
    glVertex2f(-1, -1), glVertex2f(0.5f, -1), glVertex2f(-1, 0.8f);
    glEnd();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glBegin(GL_TRIANGLES);
    glColor4f(0.2f, 0.5f, 0.1f, 0.7f);
    glVertex2f(-0.5f, -1), glVertex2f(1, -0.2f), glVertex2f(0, 1);
    glEnd();
    // Neither blend function reads destination alpha, so the colours cannot depend on whether the
    // buffer stores it. Over the bare background, blue becomes 1.0 * 0.45 + 0.3 * 0.55 = 0.615.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_TRIANGLES);
    glColor4f(0.0f, 0.3f, 1.0f, 0.45f);
    glVertex2f(1, 1), glVertex2f(-1, 0.2f), glVertex2f(0.7f, -0.9f);
    glEnd();
    glDisable(GL_BLEND);
}

struct SinkFrames {
    int calls = 0;
    std::vector<uint8_t> last;
};

void keepFrame(const uint8_t* pixels, int width, int height, void* user) {
    auto* s = static_cast<SinkFrames*>(user);
    ++s->calls;
    s->last.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
}

// The order is chosen before the window is created, and the alpha bits are read while its context
// is current. The sink is detached before returning because it points at the local frames.
std::vector<uint8_t> presentFrame(HeadlessPixelOrder order, int& alphaBits) {
    setHeadlessPixelOrder(order);
    createGLWindow(96, 54, 32, false, false);
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    SinkFrames frames;
    setHeadlessFrameSink(keepFrame, &frames);
    drawBlendedFrame();
    swapGLBuffers();
    destroyGLWindow();
    setHeadlessFrameSink(nullptr, nullptr);
    EXPECT_EQ(frames.calls, 1);
    return frames.last;
}

TEST_F(CaptureReadbackTest, BgraOverAnAlphaChannelGivesTheColoursOfRgba) {
    int rgbaAlpha = -1, bgraAlpha = -1;
    std::vector<uint8_t> rgba = presentFrame(HEADLESS_PIXELS_RGBA, rgbaAlpha);
    std::vector<uint8_t> bgra = presentFrame(HEADLESS_PIXELS_BGRA, bgraAlpha);
    EXPECT_EQ(rgbaAlpha, 0);
    EXPECT_EQ(bgraAlpha, 8);
    ASSERT_EQ(rgba.size(), bgra.size());
    ASSERT_FALSE(rgba.empty());
    size_t differing = 0;
    // Red and blue trade places, so byte i of one matches byte i + 2 of the other. The alpha byte
    // is left out.
    for (size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i] != bgra[i + 2] || rgba[i + 1] != bgra[i + 1] || rgba[i + 2] != bgra[i]) ++differing;
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(headlessFrameTiming.frames, 2u);
}

TEST_F(CaptureReadbackTest, SkippedFramesFillNothingAndTheNextFrameIsUnchanged) {
    int alphaBits = 0;
    std::vector<uint8_t> reference = presentFrame(HEADLESS_PIXELS_BGRA, alphaBits);

    // Skipping chosen before the window exists holds for it from its first frame.
    setHeadlessPixelSkip(true);
    createGLWindow(96, 54, 32, false, false);
    glClearColor(0, 0, 0, 1);
    // Skipping is lifted for this one clear, since glClear obeys the scissor box as well.
    setHeadlessPixelSkip(false);
    glClear(GL_COLOR_BUFFER_BIT); // a known black frame under the skipped ones
    setHeadlessPixelSkip(true);
    SinkFrames frames;
    setHeadlessFrameSink(keepFrame, &frames);
    uint32_t swapsBefore = headlessSwapCount;
    for (int i = 0; i < 3; ++i) {
        drawBlendedFrame();
        swapGLBuffers();
    }
    EXPECT_EQ(frames.calls, 0);
    EXPECT_EQ(headlessSwapCount - swapsBefore, 3u);
    std::vector<uint8_t> back;
    int w = 0, h = 0;
    ASSERT_TRUE(readHeadlessFramebuffer(back, w, h));
    size_t lit = 0;
    for (size_t i = 0; i < back.size(); i += 4) lit += (back[i] | back[i + 1] | back[i + 2]) != 0;
    EXPECT_EQ(lit, 0u) << "a skipped frame filled pixels";

    setHeadlessPixelSkip(false);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 96);
    EXPECT_EQ(box[3], 54);
    drawBlendedFrame();
    swapGLBuffers();
    EXPECT_EQ(frames.calls, 1);
    EXPECT_EQ(frames.last, reference);
}

} // namespace
