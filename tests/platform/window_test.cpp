// The demo window on the headless back-end: viewports, pixel formats, frame read-back and sink,
// display-mode record, and what destroyGLWindow releases.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/messages.h"
#include "platform/pixelformat.h"
#include "platform/window.h"

namespace {

// Removes what is queued without dispatching it, so windowProc sees none of it. This also takes
// out a WM_QUIT left by a destroyed window, which the next test would otherwise find.
void drainQueue() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// The window, message queue, quit flag and headless records are global, so each test using this
// fixture starts from a known state and leaves one behind.
struct WindowTest : ::testing::Test {
    void SetUp() override {
        resetHeadlessRecords();
        quitRequested = 0;
        drawStyleShift = 0;
        drainQueue();
    }
    void TearDown() override {
        // The window goes first because destroying it sets quitRequested and queues WM_QUIT;
        // draining or clearing the flag earlier would leave both for the next test. Tests that
        // have already destroyed their window are fine, as a second call releases nothing.
        destroyGLWindow();
        drainQueue();
        resetHeadlessRecords();
        quitRequested = 0;
    }
};

struct ViewportCase {
    int32_t width, height;
    GLViewport expected;
};

// The band is 0.5625 times the width, centred in the height, with half pixels dropped: 400 x 300
// gives a height of 225 and a y of (300 - 225) / 2 = 37.5, so 37.
const ViewportCase viewportCases[] = {
    {320, 240, {0, 30, 320, 180}}, {400, 300, {0, 37, 400, 225}}, {512, 384, {0, 48, 512, 288}},
    {640, 480, {0, 60, 640, 360}}, {800, 600, {0, 75, 800, 450}}, {1024, 768, {0, 96, 1024, 576}},
};

TEST_F(WindowTest, LetterboxViewportForEveryModeAndDepth) {
    for (int bits : {16, 32}) {
        for (const ViewportCase& c : viewportCases) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                         std::to_string(bits));
            ASSERT_NE(createGLWindow(c.width, c.height, bits, true, false), nullptr);
            GLint v[4] = {};
            // The viewport is read back from OpenGL, so this covers what createGLWindow really
            // set, not just the arithmetic of computeViewport.
            glGetIntegerv(GL_VIEWPORT, v);
            EXPECT_EQ(v[0], c.expected.x);
            EXPECT_EQ(v[1], c.expected.y);
            EXPECT_EQ(v[2], c.expected.width);
            EXPECT_EQ(v[3], c.expected.height);
            GLint depthBits = 0, greenBits = 0;
            glGetIntegerv(GL_DEPTH_BITS, &depthBits);
            glGetIntegerv(GL_GREEN_BITS, &greenBits);
            // Depth must match the request exactly, while green may be larger: a 16-bit request
            // asks for 5-6-5 colour, hence at least 6.
            EXPECT_EQ(depthBits, bits);
            EXPECT_GE(greenBits, bits == 16 ? 6 : 8); // colour sizes are minimums
            // Each size gets a new window and context, so no viewport or pixel format carries over
            // from the case before.
            destroyGLWindow();
        }
    }
}

// For 24 x 10 the band is 14 high and (10 - 14) / 2 = -2, so y may be negative and is not clamped
// to 0. For 1 x 1, 0.5625 rounds up to 1, so the height does not become 0.
TEST(ViewportMath, RoundsTiesToEvenAndTruncatesTheTop) {
    // 0.5625 * 8 = 4.5 -> 4 and 0.5625 * 24 = 13.5 -> 14 (ties to even); (9 - 4) / 2 = 2.
    const ViewportCase cases[] = {
        {8, 9, {0, 2, 8, 4}},
        {24, 10, {0, -2, 24, 14}}, // a band taller than the window
        {640, 480, {0, 60, 640, 360}},
        {1, 1, {0, 0, 1, 1}},
    };
    for (const ViewportCase& c : cases) {
        GLViewport v = computeViewport(c.width, c.height, true);
        EXPECT_EQ(v.y, c.expected.y) << c.width << "x" << c.height;
        EXPECT_EQ(v.height, c.expected.height) << c.width << "x" << c.height;
    }
    GLViewport whole = computeViewport(640, 480, false);
    EXPECT_EQ(whole.y, 0);
    EXPECT_EQ(whole.height, 480);
}

TEST_F(WindowTest, WithoutLetterboxTheViewportIsTheWholeWindow) {
    createGLWindow(320, 240, 32, false, false);
    GLint v[4] = {};
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[3], 240);
}

// resetViewport takes no size, so it has to work from what the window was created with; the odd
// viewport set before it must leave no trace.
TEST_F(WindowTest, ResetViewportRestoresTheBand) {
    createGLWindow(640, 480, 32, true, false);
    glViewport(1, 2, 3, 4);
    resetViewport();
    GLint v[4] = {};
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[1], 60);
    EXPECT_EQ(v[3], 360);
}

// Depth gives way before colour: for 32 bits the 8-bit colours are tried with depth 32, 24 and 16,
// and only then does green drop to 6 with depth back at 32. A 16-bit request has a single
// candidate. The last argument is the capacity of the array.
TEST(PixelFormat, CandidatesGoFromTheRequestDownwards) {
    PixelFormatRequest c[8];
    int n = pixelFormatCandidates(32, c, 8);
    ASSERT_EQ(n, 6);
    EXPECT_EQ(c[0].red, 8);
    EXPECT_EQ(c[0].depth, 32);
    EXPECT_EQ(c[1].depth, 24);
    EXPECT_EQ(c[2].depth, 16);
    EXPECT_EQ(c[3].green, 6);
    EXPECT_EQ(c[3].depth, 32);
    n = pixelFormatCandidates(16, c, 8);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(c[0].red, 5);
    EXPECT_EQ(c[0].green, 6);
    EXPECT_EQ(c[0].blue, 5);
    EXPECT_EQ(c[0].depth, 16);
}

TEST_F(WindowTest, DepthTheDriverLacksFallsBackToTheNextSmaller) {
    // No configuration has 48 depth bits: the closest smaller one, 32, is taken.
    ASSERT_NE(createGLWindow(320, 240, 48, true, false), nullptr);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_EQ(depthBits, 32);
}

struct SinkCapture {
    int calls = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> first;
};

// user is the pointer given to setHeadlessFrameSink. Eight bytes are copied out, so the frame must
// have at least two pixels and the test does not rely on the buffer after the call.
void captureFrame(const uint8_t* rgba, int width, int height, void* user) {
    auto* s = static_cast<SinkCapture*>(user);
    ++s->calls;
    s->width = width;
    s->height = height;
    s->first.assign(rgba, rgba + 8); // the two leftmost pixels of the bottom row
}

TEST_F(WindowTest, FrameSinkGetsTheWholeWindowBottomRowFirst) {
    createGLWindow(64, 48, 32, true, false);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Only the bottom row's leftmost pixel turns red: bottom row first puts it at offset 0.
    glEnable(GL_SCISSOR_TEST);
    // The scissor box limits glClear as well, so the second clear changes pixel (0, 0) alone and
    // the rest stays blue.
    glScissor(0, 0, 1, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(readHeadlessFramebuffer(pixels, w, h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    ASSERT_EQ(pixels.size(), 64u * 48u * 4u);
    // At 4 bytes a pixel, offsets 0 and 2 are red and blue of the first pixel, 4 and 6 those of
    // the second: red, then blue.
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[2], 0);
    EXPECT_EQ(pixels[4], 0);
    EXPECT_EQ(pixels[6], 255);

    SinkCapture capture;
    setHeadlessFrameSink(captureFrame, &capture);
    swapGLBuffers();
    EXPECT_EQ(capture.calls, 1);
    EXPECT_EQ(capture.width, 64);
    EXPECT_EQ(capture.height, 48);
    std::vector<uint8_t> expected = {255, 0, 0, 255, 0, 0, 255, 255};
    EXPECT_EQ(capture.first, expected);
    // The count starts from the reset in SetUp, and the direct read-back above does not add to it.
    EXPECT_EQ(headlessSwapCount, 1u);

    destroyGLWindow();
    swapGLBuffers(); // no window: nothing presented
    EXPECT_EQ(capture.calls, 1);
    // Without a window the read fails and also sets the width to 0, so the 64 from the earlier
    // read does not survive.
    EXPECT_FALSE(readHeadlessFramebuffer(pixels, w, h));
    EXPECT_EQ(w, 0);
}

// The switch and the restore are separate records, told apart by the restored flag. Two destroy
// calls must still give only one restore, for a total of 2.
TEST_F(WindowTest, FullscreenSwitchesTheModeAndDestroyRestoresItOnce) {
    createGLWindow(1024, 768, 16, true, true);
    ASSERT_EQ(headlessDisplayModeChanges.size(), 1u);
    EXPECT_FALSE(headlessDisplayModeChanges[0].restored);
    EXPECT_EQ(headlessDisplayModeChanges[0].width, 1024);
    EXPECT_EQ(headlessDisplayModeChanges[0].height, 768);
    EXPECT_EQ(headlessDisplayModeChanges[0].bits, 16);
    destroyGLWindow();
    destroyGLWindow();
    ASSERT_EQ(headlessDisplayModeChanges.size(), 2u);
    EXPECT_TRUE(headlessDisplayModeChanges[1].restored);
}

TEST_F(WindowTest, WindowedCreatesNoModeChangeAndHidesTheCursorUntilDestroyed) {
    createGLWindow(640, 480, 32, true, false);
    EXPECT_TRUE(headlessDisplayModeChanges.empty());
    // SDL_QUERY reads the cursor state without changing it.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    destroyGLWindow();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_TRUE(headlessDisplayModeChanges.empty());
}

TEST_F(WindowTest, SecondDestroyReleasesNothing) {
    HWND window = createGLWindow(320, 240, 32, true, false);
    EXPECT_EQ(GetForegroundWindow(), window);
    destroyGLWindow();
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(quitRequested, 1); // WM_DESTROY reached windowProc
    MSG msg;
    // The WM_QUIT is taken out here so that the last check, for an empty queue, can only fail on a
    // message from the second destroy.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);

    // The flag is cleared for the same reason: if it were left at 1, a second WM_DESTROY could not
    // be noticed.
    quitRequested = 0;
    destroyGLWindow();
    EXPECT_EQ(quitRequested, 0); // no second WM_DESTROY
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

} // namespace
