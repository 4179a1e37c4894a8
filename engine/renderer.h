// Scene renderer: draws a loaded Scene from its animated camera in three passes (opaque, additive,
// alpha-tested blended), with the global scene tint and colour scale, and object visibility.
// Depends on: engine/scene.h, engine/camera.h (camera position and target at a frame),
// platform/messagebox.h (a scene without camera keys ends the program), OpenGL and GLU.
#pragma once

#include <cstdint>

#include "engine/scene.h"

struct ColorRGB {
    float red, green, blue;
};

extern ColorRGB sceneTint;  // multiplies every colour the renderer emits; (1, 1, 1) at start;
                            // written by setSceneTint and renderSceneMirrored; main thread only
extern ColorRGB colorScale; // second multiplier; (1, 1, 1) at start and after renderScene;
                            // written by setColorScale, which only the renderer calls

// How renderObject sends its faces. Both give the same pixels: the literal path issues one
// GL_POLYGON per face with glColor/glTexCoord/glVertex per corner; the array path fills a scratch
// buffer with the same values and draws each object with one glDrawArrays(GL_TRIANGLES).
enum RenderPath : uint8_t { RENDER_PATH_ARRAYS = 0, RENDER_PATH_LITERAL = 1 };
extern RenderPath rendererPath; // RENDER_PATH_ARRAYS unless changed; read by renderObject

// drawStyle selects the polygon mode for GL_FRONT_AND_BACK of every object drawn:
// 0 GL_LINE, 1 GL_FILL, 2 GL_POINT, any other value leaves the mode as it is.

// Draws the visible objects of scene from its camera at the scene-local frame: pass 1 opaque
// (hasAlpha 0, additiveIntensity 0), pass 2 additive (hasAlpha 0, additiveIntensity > 0, colour
// scale = intensity, no depth writes), pass 3 alpha-tested (> 0.03) and blended (hasAlpha 1).
// Writes scene.cameraPosition and scene.cameraTarget; the offsets move eye and target for this
// view only. Leaves blending on with (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), the depth test on,
// perspective x look-at in the projection matrix, identity in the modelview matrix (current when
// an object was drawn) and colorScale (1, 1, 1). A scene with no position or no target key shows
// the "Rendering error" box and ends the program with exit code 0.
// Objects with a material index outside scene.materials are not drawn, nor, on the array path, an
// additive object whose every corner colour is 0 or below (it would add nothing).
void renderScene(Scene& scene, uint8_t drawStyle, float frame, float eyeOffsetX, float eyeOffsetY,
                 float eyeOffsetZ, float targetOffsetX, float targetOffsetY, float targetOffsetZ);

// renderScene's camera set-up alone: the depth test on, identity texture and modelview matrices,
// perspective x look-at of the camera at frame (moved by the offsets) in the projection matrix,
// which is left current; scene.cameraPosition and scene.cameraTarget written. Draws nothing. Same
// failure as renderScene.
void setupSceneCamera(Scene& scene, float frame, float eyeOffsetX, float eyeOffsetY, float eyeOffsetZ,
                      float targetOffsetX, float targetOffsetY, float targetOffsetZ);

// The object that renderScene draws last (the last of its last pass that draws any), whose
// texturing switch it leaves behind; -1 when it draws none. No GL call.
int32_t lastObjectDrawn(const Scene& scene);

// Draws one object whatever its visible flag and material pass, every vertex moved by the offset,
// in the current matrices (the modelview matrix is pushed and popped). Faces whose indexes fall
// outside their arrays, and faces beyond the end of a face array, are skipped; an object index
// outside scene.objects or a material index outside scene.materials draws nothing.
void renderObject(const Scene& scene, uint8_t drawStyle, int32_t objectIndex, float offsetX, float offsetY,
                  float offsetZ);

// Sizes the array path's scratch buffers for every object of scene, so that drawing the scene later
// allocates nothing. No GL call.
void reserveRenderScratch(const Scene& scene);

// Store the three multipliers in sceneTint and colorScale; they hold until set again.
void setSceneTint(float red, float green, float blue);
void setColorScale(float red, float green, float blue);

// Sets (showObject) or clears (hideObject) the visible flag of one object, or of every object when
// objectIndex is negative (selectObjects). An index past the last object changes nothing.
void showObject(Scene& scene, int32_t objectIndex);
void hideObject(Scene& scene, int32_t objectIndex);

// Draws one object with its vertices turned by angle (degrees) about axis through the origin and
// then moved by the object's center (translate, then rotate, on the current matrix); an axis of
// (0, 0, 0) only moves it. The current matrix should be the modelview matrix; it is left as it was.
void renderObjectRotated(const Scene& scene, int32_t objectIndex, uint8_t drawStyle, float angle, float axisX,
                         float axisY, float axisZ);

// The camera set-up of renderScene with a uniform scale of 0.00001 between perspective and look-at:
// same framing, depth range 100000 times nearPlane..farPlane. Uses temporary camera vectors (the
// scene's cameraPosition and cameraTarget stay) and draws nothing. Same failure as renderScene.
void setupCameraScaled(const Scene& scene, float frame);

// Planar reflection: every object except mirrorIndex drawn scaled by (scaleX, scaleY, scaleZ) and
// tinted by level, then object mirrorIndex added over it, then every other object again with the
// scale (scaleX, scaleY, -scaleZ). With scale (1, 1, -1) this mirrors the scene in the plane z = 0
// and the second drawing is upright; other scales stay applied to it. Ignores visible flags and passes;
// leaves sceneTint at (1, 1, 1) and blending off. Same failure as renderScene.
void renderSceneMirrored(const Scene& scene, uint8_t drawStyle, float frame, float scaleX, float scaleY,
                         float scaleZ, float level, int32_t mirrorIndex);
