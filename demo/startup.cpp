// The demo's start-up sequence, in the order the program is brought up.
#include "demo/startup.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "demo/demoloop.h"
#include "effects/billboard.h"
#include "effects/overlay.h"
#include "effects/renderstate.h"
#include "engine/renderer.h"
#include "platform/console.h"
#include "platform/dialog.h"
#include "platform/messages.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "sound/sound.h"
#include "textures/texture.h"

// Brings the demo up step by step and then hands over to the main loop, with the scenes, particles
// and texture ids kept in globals that the timeline reads in every pass. The order matters: the
// window comes before the OpenGL calls, the scenes are loaded before their textures and material
// values, and the textures before the particles, which are given texStar. The drawing buffers are
// sized last, from what has been loaded, and the clock starts once the music plays.
Scene scene1{};
Scene scene4{};
ParticleSystem demoParticles{};
HWND demoWindow = nullptr;

TextureId texLoading = 0, texStar = 0;
TextureId texG1 = 0, texG2 = 0, texG3 = 0, texG4 = 0, texG5 = 0, texG6 = 0, texG7 = 0, texG8 = 0;
TextureId texM1 = 0, texM2 = 0, texM3 = 0, texM4 = 0, texM5 = 0, texM6 = 0, texM7 = 0;
TextureId texWelcome = 0, texKavrios = 0, texKAVRIO = 0, texSpecial = 0, texValdrionTga = 0,
          texValdrionJpg = 0, texContact = 0;

// Each row holds the address of a global id, so the loader can store through it. Row 0 must stay
// the loading picture, because startDemo loads that row on its own and its later loop begins at
// row 1.
const SingleImage SINGLE_IMAGES[SINGLE_IMAGE_COUNT] = {
    {&texLoading, "texture/loading.jpg"},
    {&texStar, "texture/star.jpg"},
    {&texG1, "texture/G1.tga"},
    {&texG2, "texture/G2.tga"},
    {&texG3, "texture/G3.tga"},
    {&texG4, "texture/G4.tga"},
    {&texG5, "texture/G5.tga"},
    {&texG6, "texture/G6.tga"},
    {&texG7, "texture/G7.tga"},
    {&texG8, "texture/G8.tga"},
    {&texM1, "texture/M1.tga"},
    {&texM2, "texture/M2.tga"},
    {&texM3, "texture/M3.tga"},
    {&texM4, "texture/M4.tga"},
    {&texM5, "texture/M5.tga"},
    {&texM6, "texture/M6.tga"},
    {&texM7, "texture/M7.tga"},
    {&texWelcome, "texture/WELCOME.tga"},
    {&texKavrios, "texture/kavrios.tga"},
    {&texKAVRIO, "texture/KAVRIO.tga"},
    {&texSpecial, "texture/SPECIAL.tga"},
    {&texValdrionTga, "texture/valdrion.tga"},
    {&texValdrionJpg, "texture/valdrion.jpg"},
    {&texContact, "texture/contact.tga"},
};

namespace {

// Material `index` of scene, or null when the scene has no such material.
Material* sceneMaterial(Scene& scene, int32_t index) {
    // The index is checked against heldCount, which takes both the scene's count and its array,
    // and not against materialCount alone.
    if (!scene.hasMaterials || index < 0 ||
        static_cast<size_t>(index) >= heldCount(scene.materialCount, scene.materials))
        return nullptr;
    return &scene.materials[index];
}

void setAdditiveIntensity(Scene& scene, int32_t index, float intensity) {
    if (Material* m = sceneMaterial(scene, index)) m->additiveIntensity = intensity;
}

void setTextureRepeat(Scene& scene, int32_t index, float uScale, float vScale) {
    if (Material* m = sceneMaterial(scene, index)) {
        m->uScale = uScale;
        m->vScale = vScale;
    }
}

// Sizes the scratch buffers that the renderer, the particles and the sprite fields draw through for
// the largest draw of the run, so that no pass of the loop allocates.
void reserveDrawing() {
    reserveRenderScratch(scene1);
    reserveRenderScratch(scene4);
    size_t quads = demoParticles.particles.size();
    // Particles and sprite fields share one quad buffer, so it gets the larger of the particle
    // count and the biggest vertex count in scene1. The timeline draws sprite fields from scene1
    // only, so scene4 needs no look here.
    for (size_t i = 0; i < heldCount(scene1.objectCount, scene1.objects); ++i)
        quads = std::max(quads, heldCount(scene1.objects[i].vertexCount, scene1.objects[i].vertices));
    reserveQuadVertices(quads);
}

} // namespace

// Must follow loadScene: in a scene without materials the setters find nothing and skip silently.
void setUpSceneMaterials() {
    setAdditiveIntensity(scene4, 4, 1.0f);
    setAdditiveIntensity(scene1, 2, 1.0f);
    setAdditiveIntensity(scene1, 1, 1.0f);
    scene1.farPlane = 40000.0f;
    setTextureRepeat(scene1, 1, 4.0f, 4.0f);
    setTextureRepeat(scene1, 2, 4.0f, 4.0f);
}

// Needs the textures loaded, as texStar is handed to the particles here. The tint of 0.5 is what
// the first 100 demo frames are drawn with, since the timeline sets none before that.
void setUpScenes() {
    setUpSceneMaterials();
    initParticles(demoParticles, 10000, texStar, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 10000, 200, 100,
                  200, 100, 200, 100, 50, 25.0f);
    setSceneTint(0.5f, 0.5f, 0.5f);
}

void startDemo() {
    demoWindow = createGLWindow(displaySettings.width, displaySettings.height, displaySettings.bits, true,
                                displaySettings.fullscreen != 0);

    clearConsole();
    writeConsoleLine("Kavrios Demo Engine 1.2 (2003)");
    writeConsoleLine("");

    writeConsole("BASS SYSTEM : ");
    int32_t soundResult = initSound(0, GetForegroundWindow());
    // Only a positive result counts as a failure; zero and negative values go on.
    if (soundResult > 0) {
        char line[48];
        std::snprintf(line, sizeof line, "BASS init error ( %d )", static_cast<int>(soundResult));
        writeConsoleLine(line);
        std::exit(0);
    }
    addMusicTrack("music\\Farroad.mp3");
    writeConsoleLine("DONE");

    // The loading picture stays on screen until the first pass presents a frame. scene1 is still
    // zeroed here, so the clear colour is black for the whole run.
    writeConsole("OPENGL INIT : ");
    initRenderState(scene1);
    clearFrame();
    texLoading = loadTexture(SINGLE_IMAGES[0].fileName);
    drawOverlay(texLoading, -1.0f, -1.0f, 2.0f, 2.0f, false, 1.0f, 1.0f, 1.0f, GL_SRC_ALPHA, GL_ONE);
    swapGLBuffers();
    writeConsoleLine("DONE");

    writeConsole("SCENE LOAD  : ");
    loadScene(scene1, "scene/part1.ksf");
    loadScene(scene4, "scene/part4.ksf");
    writeConsoleLine("DONE");

    writeConsole("TEXT LOAD   : ");
    loadSceneTextures(scene1, "texture");
    loadSceneTextures(scene4, "texture");
    // Starts at 1 because the loading picture is already loaded.
    for (int i = 1; i < SINGLE_IMAGE_COUNT; ++i)
        *SINGLE_IMAGES[i].id = loadTexture(SINGLE_IMAGES[i].fileName);
    writeConsoleLine("DONE");

    writeConsole("SCENE INIT  : ");
    setUpScenes();
    // Comes after setUpScenes, because the particle array it measures is filled there.
    reserveDrawing();
    writeConsoleLine("DONE");

    writeConsoleLine("");
    writeConsoleLine("START DEMO");

    // The clock starts when the music has been started, however long opening it took.
    demoFrame = 0.0f;
    playMusicTrack(0);
    demoStartTime = timeGetTime();
    // Culling starts off; the timeline switches it on when the second scene begins.
    glDisable(GL_CULL_FACE);
}

void startDemoQuietly() {
    // Text still buffered belongs to the caller, so it is written out before standard output is
    // redirected.
    std::fflush(stdout);
    // The duplicate keeps the caller's output reachable while descriptor 1 points at /dev/null. If
    // /dev/null cannot be opened, the lines appear as usual.
    int console = dup(STDOUT_FILENO), nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) dup2(nowhere, STDOUT_FILENO);
    startDemo();
    // Flushed while output still goes to /dev/null; otherwise the buffered start-up lines would
    // reach the caller's console after the restore.
    std::fflush(stdout);
    if (console >= 0) dup2(console, STDOUT_FILENO);
    if (console >= 0) close(console);
    if (nowhere >= 0) close(nowhere);
}

int playDemo() {
    startDemo();
    runDemoLoop();
    return 0;
}

int runDemo() {
    if (!runSetupDialog()) return 0;
    return playDemo();
}
