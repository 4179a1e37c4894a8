// Camera tracks as line segments, and the scene timer step.
#include "effects/linetimer.h"

#include <GL/gl.h>

#include <vector>

#include "engine/camera.h"
#include "platform/timer.h"

static const float TRACK_LINE_WIDTH = 2.0f;

// One GL_LINES segment per pair of consecutive keys; keys past the end of the array are not read.
static void drawTrack(const std::vector<CameraKey>& keys, int32_t keyCount) {
    const size_t count = usableTrackKeys(keyCount, keys);
    if (count < 2) return;
    glBegin(GL_LINES);
    for (size_t i = 0; i + 1 < count; ++i) {
        glVertex3f(keys[i].x, keys[i].y, keys[i].z);
        glVertex3f(keys[i + 1].x, keys[i + 1].y, keys[i + 1].z);
    }
    glEnd();
}

void drawCameraTracks(const Scene& scene) {
    glColor3f(0.0f, 0.0f, 1.0f);
    glLineWidth(TRACK_LINE_WIDTH);
    drawTrack(scene.positionKeys, scene.positionKeyCount);
    glColor3f(1.0f, 0.0f, 0.0f);
    glLineWidth(TRACK_LINE_WIDTH);
    drawTrack(scene.targetKeys, scene.targetKeyCount);
    glLineWidth(1.0f);
}

void stepSceneTimer(const Scene& scene, float& frame, uint32_t& restartTime, float speed) {
    if (speed < 0.0f) {
        // Dividing by a zero divisor would make the frame inf or NaN, and a NaN frame matches no
        // camera segment; such a scene's frame is left as it is.
        if (scene.frameDivisor != 0) frame = frame / static_cast<float>(scene.frameDivisor);
    } else {
        frame = frame * speed;
    }
    if (frame > static_cast<float>(scene.frameCount)) {
        frame = 0.0f;
        restartTime = timeGetTime();
    }
}
