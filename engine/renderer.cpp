// Scene renderer: camera set-up, the three material passes, per-object drawing on two equivalent
// paths (literal immediate mode and client arrays), visibility and the colour multipliers.
#include "engine/renderer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "engine/camera.h"
#include "engine/scenebuild.h"
#include "platform/messagebox.h"

ColorRGB sceneTint = {1.0f, 1.0f, 1.0f};
ColorRGB colorScale = {1.0f, 1.0f, 1.0f};
RenderPath rendererPath = RENDER_PATH_ARRAYS;

static const double ASPECT_RATIO = 16.0 / 9.0;   // fixed; the window shows a 16:9 band
static const float ALPHA_TEST_THRESHOLD = 0.03f; // pass 3 drops texels with alpha at or below
static const float CAMERA_SCALE = 0.00001f;      // setupCameraScaled: depth range x 100000

// Scratch arrays of the array path: they grow to the largest object drawn and keep their capacity,
// so drawing allocates nothing once the biggest object has been seen. Main thread only.
static std::vector<Vec3> arrayPositions;
static std::vector<Vec3> arrayColors;
static std::vector<TexCoord> arrayTexCoords;

// A scene whose camera tracks cannot be evaluated (cameraTracksUsable) ends the program after the
// box is dismissed.
static void requireCameraTracks(const Scene& scene) {
    if (cameraTracksUsable(scene)) return;
    showMessageBox("Scene not renderable without camera animation target and position track",
                   "Rendering error", MB_OK);
    std::exit(0);
}

static const SceneObject* findObject(const Scene& scene, int32_t objectIndex) {
    if (objectIndex < 0 || static_cast<size_t>(objectIndex) >= scene.objects.size()) return nullptr;
    return &scene.objects[objectIndex];
}

// The object's material, or null when its index lies outside the material table.
static const Material* findMaterial(const Scene& scene, const SceneObject& object) {
    if (object.materialIndex < 0 || static_cast<size_t>(object.materialIndex) >= scene.materials.size())
        return nullptr;
    return &scene.materials[object.materialIndex];
}

static void applyDrawStyle(uint8_t drawStyle) {
    switch (drawStyle) {
    case 0:
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        break;
    case 1:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        break;
    case 2:
        glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
        break;
    default:
        break; // keep whatever mode the previous drawing left
    }
}

static int32_t corner(const Face& face, int k) {
    return k == 0 ? face.a : (k == 1 ? face.b : face.c);
}

// The values both paths send for a corner, computed by the same expressions so that the two
// paths feed OpenGL bit-identical numbers.
static ColorRGB baseColor() {
    return {sceneTint.red * colorScale.red, sceneTint.green * colorScale.green,
            sceneTint.blue * colorScale.blue};
}

static Vec3 cornerColor(const ColorRGB& base, const Vec3& c) {
    return {base.red * c.x, base.green * c.y, base.blue * c.z};
}

static TexCoord cornerTexCoord(const Material& material, const TexCoord& t) {
    return {t.u * material.uScale, t.v * material.vScale};
}

static Vec3 cornerPosition(const Vec3& v, float offsetX, float offsetY, float offsetZ) {
    return {v.x + offsetX, v.y + offsetY, v.z + offsetZ};
}

// One GL_POLYGON per face; the current colour is set before each face and, with colour vertices,
// replaced at every corner.
static void drawFacesLiteral(const SceneObject& object, const Material& material, float offsetX,
                             float offsetY, float offsetZ) {
    const ColorRGB base = baseColor();
    const size_t faceCount = walkableFaceCount(object);
    for (size_t f = 0; f < faceCount; ++f) {
        if (!faceUsable(object, f)) continue;
        glColor4f(base.red, base.green, base.blue, 1.0f);
        glBegin(GL_POLYGON);
        for (int k = 0; k < 3; ++k) {
            if (object.hasTexture) {
                TexCoord t =
                    cornerTexCoord(material, object.textureVertices[corner(object.textureFaces[f], k)]);
                glTexCoord2f(t.u, t.v);
            }
            if (object.hasFaceColor) {
                Vec3 c = cornerColor(base, object.colorVertices[corner(object.colorFaces[f], k)]);
                glColor4f(c.x, c.y, c.z, 1.0f);
            }
            Vec3 v = cornerPosition(object.vertices[corner(object.faces[f], k)], offsetX, offsetY, offsetZ);
            glVertex3f(v.x, v.y, v.z);
        }
        glEnd();
    }
}

// Corners of each triangle in the order the array path sends them: B, C, A is the same triangle
// with the same facing, and the order in which Mesa breaks a GL_POLYGON into triangles (first
// vertex last), so that both paths interpolate colours and depth bit for bit alike.
static const int ARRAY_CORNER_ORDER[3] = {1, 2, 0};
static const size_t LAST_CORNER_FROM_END = 2; // corner C of the last face sits second to last

// Makes the scratch arrays hold every corner of the object's faces; they never shrink.
static void growScratch(const SceneObject& object) {
    const size_t maxCorners = walkableFaceCount(object) * 3;
    if (arrayPositions.size() < maxCorners) arrayPositions.resize(maxCorners);
    if (arrayColors.size() < maxCorners) arrayColors.resize(maxCorners);
    if (object.hasTexture && arrayTexCoords.size() < maxCorners) arrayTexCoords.resize(maxCorners);
}

void reserveRenderScratch(const Scene& scene) {
    for (size_t i = 0; i < heldCount(scene.objectCount, scene.objects); ++i) growScratch(scene.objects[i]);
}

// The same faces as one triangle list from client arrays. The colour goes in an array even when it
// is the same for every corner: immediate mode sends the colour set before each face with every
// vertex, and a constant colour would be interpolated differently (additive halves round apart).
// Afterwards the current colour and texture coordinate are set to what the literal path leaves
// (the last corner's values), since OpenGL leaves them undefined after drawing with those arrays.
// With blackAddsNothing (the additive pass: blending (GL_ONE, GL_ONE), no depth writes) an object
// whose every corner colour is 0 or below is not sent: OpenGL clamps those colours to 0, so it
// would add 0 to every pixel it covers (a scene faded below black draws its glowing shells that
// way). The current colour and texture coordinate are still left as the draw would leave them.
// True when no component of the n colours is above 0 (a colour that is not a number counts as above).
static bool allColorsBlack(const Vec3* colors, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!(colors[i].x <= 0.0f && colors[i].y <= 0.0f && colors[i].z <= 0.0f)) return false;
    return true;
}

// The current colour and texture coordinate the literal path leaves: those of the last corner of
// the n in the scratch arrays.
static void leaveLastCorner(const SceneObject& object, size_t n) {
    const Vec3& c = arrayColors[n - LAST_CORNER_FROM_END];
    glColor4f(c.x, c.y, c.z, 1.0f);
    if (object.hasTexture) {
        const TexCoord& t = arrayTexCoords[n - LAST_CORNER_FROM_END];
        glTexCoord2f(t.u, t.v);
    }
}

static void drawFacesArrays(const SceneObject& object, const Material& material, float offsetX, float offsetY,
                            float offsetZ, bool blackAddsNothing) {
    const ColorRGB base = baseColor();
    const size_t faceCount = walkableFaceCount(object);
    growScratch(object);

    size_t n = 0;
    for (size_t f = 0; f < faceCount; ++f) {
        if (!faceUsable(object, f)) continue;
        for (int k : ARRAY_CORNER_ORDER) {
            if (object.hasTexture)
                arrayTexCoords[n] =
                    cornerTexCoord(material, object.textureVertices[corner(object.textureFaces[f], k)]);
            arrayColors[n] = object.hasFaceColor
                                 ? cornerColor(base, object.colorVertices[corner(object.colorFaces[f], k)])
                                 : Vec3{base.red, base.green, base.blue};
            arrayPositions[n] =
                cornerPosition(object.vertices[corner(object.faces[f], k)], offsetX, offsetY, offsetZ);
            ++n;
        }
    }
    if (n == 0) return;
    if (blackAddsNothing && allColorsBlack(arrayColors.data(), n)) {
        leaveLastCorner(object, n);
        return;
    }

    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vec3), arrayPositions.data());
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, sizeof(Vec3), arrayColors.data());
    if (object.hasTexture) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(TexCoord), arrayTexCoords.data());
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(n));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    if (object.hasTexture) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    leaveLastCorner(object, n);
}

// renderObject; blackAddsNothing as for drawFacesArrays (the literal path always sends its faces).
static void drawObject(const Scene& scene, uint8_t drawStyle, int32_t objectIndex, float offsetX,
                       float offsetY, float offsetZ, bool blackAddsNothing) {
    const SceneObject* object = findObject(scene, objectIndex);
    if (!object) return;
    const Material* material = findMaterial(scene, *object);
    if (!material) return;

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    applyDrawStyle(drawStyle);
    if (object->hasTexture)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, material->textureId);

    if (rendererPath == RENDER_PATH_LITERAL)
        drawFacesLiteral(*object, *material, offsetX, offsetY, offsetZ);
    else
        drawFacesArrays(*object, *material, offsetX, offsetY, offsetZ, blackAddsNothing);

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void renderObject(const Scene& scene, uint8_t drawStyle, int32_t objectIndex, float offsetX, float offsetY,
                  float offsetZ) {
    drawObject(scene, drawStyle, objectIndex, offsetX, offsetY, offsetZ, false);
}

// Depth test on, identity in the texture, modelview and projection matrices (projection current),
// then the 16:9 perspective of the scene, with the 0.00001 scale on top of it when scaled.
static void loadProjection(const Scene& scene, bool scaled) {
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(static_cast<double>(scene.fieldOfView) * 180.0 / M_PI, ASPECT_RATIO,
                   static_cast<double>(scene.nearPlane), static_cast<double>(scene.farPlane));
    if (scaled) glScalef(CAMERA_SCALE, CAMERA_SCALE, CAMERA_SCALE);
}

static void lookAt(const Vec3& eye, const Vec3& center) {
    gluLookAt(eye.x, eye.y, eye.z, center.x, center.y, center.z, 0.0, 0.0, 1.0);
}

enum MaterialPass { PASS_NONE, PASS_OPAQUE, PASS_ADDITIVE, PASS_BLENDED };

static MaterialPass materialPass(const Material& material) {
    if (material.hasAlpha == 1) return PASS_BLENDED;
    if (material.hasAlpha != 0) return PASS_NONE;
    if (material.additiveIntensity == 0.0f) return PASS_OPAQUE;
    if (material.additiveIntensity > 0.0f) return PASS_ADDITIVE;
    return PASS_NONE; // negative (or not a number)
}

// Whether drawPass draws object i of scene in pass: visible, with a material of that pass.
static const Material* drawnInPass(const Scene& scene, size_t i, MaterialPass pass) {
    const SceneObject& object = scene.objects[i];
    if (!object.visible) return nullptr;
    const Material* material = findMaterial(scene, object);
    return material && materialPass(*material) == pass ? material : nullptr;
}

// Draws, in index order, every visible object whose material belongs to pass.
static void drawPass(const Scene& scene, uint8_t drawStyle, MaterialPass pass) {
    const size_t count = heldCount(scene.objectCount, scene.objects);
    for (size_t i = 0; i < count; ++i) {
        const Material* material = drawnInPass(scene, i, pass);
        if (!material) continue;
        if (pass == PASS_ADDITIVE) {
            float intensity = material->additiveIntensity;
            setColorScale(intensity, intensity, intensity);
        }
        drawObject(scene, drawStyle, static_cast<int32_t>(i), 0.0f, 0.0f, 0.0f, pass == PASS_ADDITIVE);
    }
}

int32_t lastObjectDrawn(const Scene& scene) {
    const size_t count = heldCount(scene.objectCount, scene.objects);
    for (MaterialPass pass : {PASS_BLENDED, PASS_ADDITIVE, PASS_OPAQUE})
        for (size_t i = count; i-- > 0;)
            if (drawnInPass(scene, i, pass)) return static_cast<int32_t>(i);
    return -1;
}

void setupSceneCamera(Scene& scene, float frame, float eyeOffsetX, float eyeOffsetY, float eyeOffsetZ,
                      float targetOffsetX, float targetOffsetY, float targetOffsetZ) {
    requireCameraTracks(scene);
    loadProjection(scene, false);
    evaluateCameraTrack(scene.cameraPosition, scene.cameraTarget, scene, frame);
    lookAt(vecAdd(scene.cameraPosition, Vec3{eyeOffsetX, eyeOffsetY, eyeOffsetZ}),
           vecAdd(scene.cameraTarget, Vec3{targetOffsetX, targetOffsetY, targetOffsetZ}));
}

void renderScene(Scene& scene, uint8_t drawStyle, float frame, float eyeOffsetX, float eyeOffsetY,
                 float eyeOffsetZ, float targetOffsetX, float targetOffsetY, float targetOffsetZ) {
    setupSceneCamera(scene, frame, eyeOffsetX, eyeOffsetY, eyeOffsetZ, targetOffsetX, targetOffsetY,
                     targetOffsetZ);

    // Pass 1, opaque.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    drawPass(scene, drawStyle, PASS_OPAQUE);

    // Pass 2, additive: adds colour x intensity, writes no depth.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_FALSE);
    drawPass(scene, drawStyle, PASS_ADDITIVE);
    setColorScale(1.0f, 1.0f, 1.0f);

    // Pass 3, alpha-tested and blended by the texture's alpha.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, ALPHA_TEST_THRESHOLD);
    drawPass(scene, drawStyle, PASS_BLENDED);

    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_TRUE);
}

void setSceneTint(float red, float green, float blue) {
    sceneTint = {red, green, blue};
}

void setColorScale(float red, float green, float blue) {
    colorScale = {red, green, blue};
}

static void setVisible(Scene& scene, int32_t objectIndex, uint8_t visible) {
    const ObjectRange picked = selectObjects(scene, objectIndex);
    for (size_t i = picked.first; i < picked.end; ++i) scene.objects[i].visible = visible;
}

void showObject(Scene& scene, int32_t objectIndex) {
    setVisible(scene, objectIndex, 1);
}

void hideObject(Scene& scene, int32_t objectIndex) {
    setVisible(scene, objectIndex, 0);
}

void renderObjectRotated(const Scene& scene, int32_t objectIndex, uint8_t drawStyle, float angle, float axisX,
                         float axisY, float axisZ) {
    const SceneObject* object = findObject(scene, objectIndex);
    if (!object) return;
    glPushMatrix();
    glTranslatef(object->center.x, object->center.y, object->center.z);
    if (axisX != 0.0f || axisY != 0.0f || axisZ != 0.0f) glRotatef(angle, axisX, axisY, axisZ);
    renderObject(scene, drawStyle, objectIndex, 0.0f, 0.0f, 0.0f);
    glPopMatrix();
}

void setupCameraScaled(const Scene& scene, float frame) {
    requireCameraTracks(scene);
    loadProjection(scene, true);
    Vec3 position{}, target{};
    evaluateCameraTrack(position, target, scene, frame);
    lookAt(position, target);
}

// Every object except mirrorIndex, whatever its flags, in index order.
static void drawAllExcept(const Scene& scene, uint8_t drawStyle, int32_t mirrorIndex) {
    const size_t count = heldCount(scene.objectCount, scene.objects);
    for (size_t i = 0; i < count; ++i)
        if (static_cast<int32_t>(i) != mirrorIndex)
            renderObject(scene, drawStyle, static_cast<int32_t>(i), 0, 0, 0);
}

void renderSceneMirrored(const Scene& scene, uint8_t drawStyle, float frame, float scaleX, float scaleY,
                         float scaleZ, float level, int32_t mirrorIndex) {
    requireCameraTracks(scene);
    setupCameraScaled(scene, frame);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);

    // The reflection: the scene scaled (normally mirrored in z = 0) and darkened by level.
    glMatrixMode(GL_PROJECTION);
    glScalef(scaleX, scaleY, scaleZ);
    glMatrixMode(GL_MODELVIEW);
    setSceneTint(level, level, level);
    drawAllExcept(scene, drawStyle, mirrorIndex);
    setSceneTint(1.0f, 1.0f, 1.0f);

    // The mirror surface added over the reflection, then the other objects with z flipped once
    // more: upright for the usual reflection scale (1, 1, -1); any other scale stays applied.
    glMatrixMode(GL_PROJECTION);
    glScalef(1.0f, 1.0f, -1.0f);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    if (mirrorIndex >= 0) renderObject(scene, drawStyle, mirrorIndex, 0.0f, 0.0f, 0.0f);
    glDisable(GL_BLEND);
    drawAllExcept(scene, drawStyle, mirrorIndex);
}
