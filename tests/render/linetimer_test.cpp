// Camera tracks drawn as lines (counted through OpenGL's feedback mode) and the scene timer step.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "effects/linetimer.h"
#include "platform/headless/headless.h"
#include "tests/support/gl_support.h"
#include "tests/support/scene_builder.h"

namespace {

// Keys on a rising diagonal at one depth: five keys run x from -0.9 to 0.3 and y from 0 to 0.4.
// All stay within -1 to 1, so with identity matrices no segment is clipped. With n = 0 the track
// is empty.
std::vector<CameraKey> keyRow(int n, float z) {
    std::vector<CameraKey> keys;
    for (int i = 0; i < n; ++i) keys.push_back({-0.9f + 0.3f * i, 0.1f * i, z, i});
    return keys;
}

// Colour of a segment's first vertex, which is enough to tell the two tracks apart.
struct Line {
    float r, g, b;
};

// Draws the tracks in feedback mode with identity matrices and returns the lines in order.
std::vector<Line> feedbackLines(const Scene& scene) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // OpenGL needs the buffer set before it enters feedback mode. A line takes 15 values, a token
    // and two vertices of seven, so 4096 values hold 273 lines.
    std::vector<GLfloat> buffer(4096);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    drawCameraTracks(scene);
    // Leaving feedback mode returns the number of values written, or a negative number on
    // overflow; the loop then yields no lines and the caller's count check fails.
    GLint used = glRenderMode(GL_RENDER);
    std::vector<Line> lines;
    const int vertexFloats = 7; // x, y, z, r, g, b, a
    for (GLint i = 0; i < used;) {
        GLint token = static_cast<GLint>(buffer[i++]);
        // The reset token marks a line where the stipple pattern restarts; its record has the same
        // layout as that of a plain line token.
        if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            lines.push_back({buffer[i + 3], buffer[i + 4], buffer[i + 5]});
            i += 2 * vertexFloats;
        } else {
            // The length of another record is not known here, so the parse cannot find the next
            // token and stops.
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return lines;
}

TEST(LineTimerTest, TracksDrawOneSegmentPerPairOfKeys) {
    openTestWindow(SCENE_TEST_WINDOW);
    struct Case {
        // The vectors' real sizes, set apart from the stated counts. With 2 keys stated as 7 only
        // one segment may appear, and 3 keys stated as -1 give none.
        int positionKeys, targetKeys;
        int32_t positionCount, targetCount; // as the scene states them
        int blue, red;
    } cases[] = {{0, 0, 0, 0, 0, 0},
                 {1, 2, 1, 2, 0, 1},
                 {2, 1, 2, 1, 1, 0},
                 {5, 3, 5, 3, 4, 2},
                 {2, 3, 7, -1, 1, 0}}; // the last: counts that do not match the keys
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.positionCount) + " position keys, " + std::to_string(c.targetCount) +
                     " target keys");
        Scene scene{};
        scene.positionKeys = keyRow(c.positionKeys, -0.5f);
        scene.targetKeys = keyRow(c.targetKeys, 0.5f);
        scene.positionKeyCount = c.positionCount;
        scene.targetKeyCount = c.targetCount;
        // A width other than the default, so that the 1 read back below shows that
        // drawCameraTracks sets it itself.
        glLineWidth(5.0f);
        std::vector<Line> lines = feedbackLines(scene);
        ASSERT_EQ(lines.size(), static_cast<size_t>(c.blue + c.red));
        for (int i = 0; i < c.blue + c.red; ++i) {
            // The position track is drawn first in blue, then the target track in red.
            bool blue = i < c.blue;
            EXPECT_EQ(lines[i].r, blue ? 0.0f : 1.0f) << "line " << i;
            EXPECT_EQ(lines[i].g, 0.0f) << "line " << i;
            EXPECT_EQ(lines[i].b, blue ? 1.0f : 0.0f) << "line " << i;
        }
        GLfloat width = 0;
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_EQ(width, 1.0f);
    }
}

TEST(LineTimerTest, TracksAreTwoPixelsWide) {
    openTestWindow(SCENE_TEST_WINDOW);
    Scene scene{};
    scene.positionKeys = {{-1, 0.0f, 0, 0}, {1, 0.0f, 0, 10}}; // a horizontal line across the middle
    scene.positionKeyCount = 2;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    drawCameraTracks(scene);
    int rows = 0;
    for (int y = 40; y < 50; ++y) rows += readPixel(80, y).b == 255;
    EXPECT_EQ(rows, 2);
}

TEST(LineTimerTest, StepSceneTimerScalesDividesAndWraps) {
    // The smallest float above 100, which shows that the wrap needs a frame strictly greater than
    // frameCount.
    const float above = std::nextafter(100.0f, 200.0f);
    struct Case {
        const char* name;
        int32_t divisor;
        float frame, speed;
        float expected;
        bool restarted;
    } cases[] = {
        {"speed 1 keeps the frame", 4, 50, 1, 50, false},
        {"frame equal to frameCount stays", 4, 100, 1, 100, false},
        {"just above frameCount wraps", 4, above, 1, 0, true},
        {"speed scales", 4, 40, 2, 80, false},
        {"scaled past the end wraps", 4, 60, 2, 0, true},
        {"speed 0 gives frame 0", 4, 70, 0, 0, false},
        {"negative speed divides", 4, 200, -1, 50, false},
        {"divided past the end wraps", 4, 500, -3, 0, true},
        {"negative divisor", -2, 50, -1, -25, false},
        {"zero divisor leaves the frame", 0, 50, -1, 50, false},
        {"zero divisor still wraps", 0, 150, -1, 0, true},
        {"zero divisor and frame 0", 0, 0, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene{};
        scene.frameCount = 100;
        scene.frameDivisor = c.divisor;
        // A fixed clock makes the restart time predictable: 123456 after a wrap, while the 7 set
        // below survives otherwise.
        setHeadlessClock(123456);
        float frame = c.frame;
        uint32_t restartTime = 7;
        stepSceneTimer(scene, frame, restartTime, c.speed);
        EXPECT_EQ(frame, c.expected);
        EXPECT_FALSE(std::isnan(frame));
        EXPECT_EQ(restartTime, c.restarted ? 123456u : 7u);
    }
}

} // namespace
