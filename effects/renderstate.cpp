// Base OpenGL state and the frame clear.
#include "effects/renderstate.h"

#include <GL/gl.h>

// Sets the depth, culling and clear values that later drawing starts from; clearFrame fills the
// buffers with them, so initRenderState has to run first.
void initRenderState(const Scene& scene) {
    glClearColor(scene.backgroundColor.x, scene.backgroundColor.y, scene.backgroundColor.z, 1.0f);
    glClearDepth(1.0);
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
}

void clearFrame() {
    // glClear obeys the depth mask, so depth is cleared only while depth writes are on.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
