// The demo's start-up and shutdown: the setup dialog, the window, the console banner and progress
// lines, the sound, the loading picture, the two scenes, the textures, the scene set-up, the music
// start, then the main loop. Owns the demo's long-lived objects. Every path is relative to the
// working directory.
// Depends on: platform/ (dialog, window, console, messages, timer), sound/sound.h,
// effects/ (render state, overlays, particles), textures/texture.h, engine/ (scene, renderer),
// demo/demoloop.h. Main thread only.
#pragma once

#include <cstdint>

#include "effects/particles.h"
#include "engine/scene.h"
#include "platform/wintypes.h"

extern Scene scene1;                 // from "scene/part1.ksf"; the first scene and the particles' camera
extern Scene scene4;                 // from "scene/part4.ksf"; the second scene
extern ParticleSystem demoParticles; // the particle fountain; set up before the loop
extern HWND demoWindow;              // as createGLWindow returned it; kept, not used again

// The single images, in the order they are loaded (texLoading first, before the scenes).
extern TextureId texLoading, texStar;
extern TextureId texG1, texG2, texG3, texG4, texG5, texG6, texG7, texG8;
extern TextureId texM1, texM2, texM3, texM4, texM5, texM6, texM7;
extern TextureId texWelcome, texKavrios, texKAVRIO, texSpecial, texValdrionTga, texValdrionJpg, texContact;

// The single images with their files, in load order: texLoading, before the scenes, then the
// other 23 after the scenes' textures.
struct SingleImage {
    TextureId* id;
    const char* fileName; // relative to the working directory
};
const int SINGLE_IMAGE_COUNT = 24;
extern const SingleImage SINGLE_IMAGES[SINGLE_IMAGE_COUNT];

// The program's main procedure: the setup dialog, then playDemo. Returns the exit code of a
// normal end: 0 when the viewer left the dialog with Exit (nothing written to the console) or when
// the main loop returned; the other ways out end the process where they happen.
int runDemo();

// Everything after the dialog, with displaySettings as it left them: startDemo, then the main
// loop. Returns 0 when the loop returns.
int playDemo();

// The start-up up to the main loop: window, console lines, sound (an init failure writes its code
// and ends the process with exit code 0), loading picture, scenes, textures, scene set-up, music and
// clock start (demoFrame 0, demoStartTime), face culling off. A program with a loop of its own
// calls it in place of playDemo.
void startDemo();

// startDemo with its console lines sent nowhere (standard output is restored afterwards): for
// programs and tests that start the demo under a terminal or a report of their own.
void startDemoQuietly();

// The values the demo sets in its scenes before the loop: setUpSceneMaterials, then the particle
// fountain with texStar and the scene tint 0.5. No GL call.
void setUpScenes();

// The scene values of setUpScenes alone: additive intensity and texture repeat of some materials
// and the first scene's far plane, for a scene loaded again. A material the scene does not have is
// skipped. No GL call.
void setUpSceneMaterials();
