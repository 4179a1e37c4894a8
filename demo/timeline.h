// The demo timeline: what is drawn at each demo frame. planTimeline decides, as a list of steps,
// which scenes, styles, tints, sprites, particles and overlays a pass with demo frame t runs (no GL
// call, so tests can read it); runTimeline plans the current pass and carries the steps out.
// Depends on: demo/startup.h (scenes, particles, textures), engine/renderer.h, effects/overlay.h,
// effects/particles.h, effects/spritefield.h, platform/window.h (drawStyleShift). Main thread.
#pragma once

#include <cstdint>

#include "demo/demoloop.h"
#include "engine/scene.h"

enum TimelineAction : uint8_t {
    TIMELINE_SET_TINT,         // setSceneTint(value, value, value)
    TIMELINE_RENDER_SCENE,     // renderScene(scene, style, frame, eye offset 0, targetOffset)
    TIMELINE_HIDE_OBJECT,      // hideObject(scene, object)
    TIMELINE_SHOW_OBJECT,      // showObject(scene, object)
    TIMELINE_SPRITE_FIELD,     // drawSpriteField(scene, object, texture, value, color, offset 0)
    TIMELINE_OVERLAY,          // drawOverlay(texture, x, y, width, height, blend, color, factors)
    TIMELINE_UPDATE_PARTICLES, // updateParticles(demoParticles, origin 0, trend, move)
    TIMELINE_DRAW_PARTICLES,   // drawParticles(demoParticles, scene)
    TIMELINE_CULL_FACES,       // glEnable(GL_CULL_FACE)
};

// One call of the pass. Only the fields its action names are set; the rest stay zero.
struct TimelineStep {
    TimelineAction action;
    Scene* scene;              // scene1 or scene4
    int32_t object;            // object index; -1 every object
    uint8_t style;             // drawStyle passed to renderScene: S or S + 1 with S = drawStyleShift
    float frame;               // scene-local frame for renderScene
    Vec3 targetOffset;         // renderScene's target offset
    float value;               // tint w, or the sprite size
    TextureId texture;         // sprites and overlays
    float x, y, width, height; // overlay rectangle in screen space (-1..1)
    bool blend;                // overlay blend switch
    float color[3];            // red, green, blue of sprites and overlays, as computed (not clamped)
    uint32_t srcFactor;        // overlay blend factors (GL enums)
    uint32_t dstFactor;
    int8_t trend[3]; // particles' colour trends: -1, 0, +1
    bool move[3];    // particles' move switches x, y, z
};

const int TIMELINE_MAX_STEPS = 64; // more than the most steps any pass can have (about 40)

struct TimelinePlan {
    int count;
    TimelineStep steps[TIMELINE_MAX_STEPS];
};

// Where the timeline changes what it shows, in demo frames; the music changes section at each.
const float TIMELINE_WIREFRAME_FROM = 1300.0f;    // the first scene turns to wireframe copies
const float TIMELINE_REPLAY_FROM = 2000.0f;       // the first scene replays its frames 1390..2000
const float TIMELINE_FOUNTAIN_FROM = 2610.0f;     // the particle fountain, every object hidden
const float TIMELINE_SECOND_SCENE_FROM = 5220.0f; // the second scene, with face culling
const float TIMELINE_CLOSING_FROM = 7000.0f;      // the closing full-screen images
const float TIMELINE_TITLES_END = 1400.0f;        // the last title overlay's window ends here
const float TIMELINE_END = DEMO_END_FRAME;        // the demo's end

// The five blocks of the timeline, in the order a pass runs them.
enum TimelineBlock : uint8_t {
    TIMELINE_FIRST_SCENE,  // 0 < t < F1
    TIMELINE_FOUNTAIN,     // TIMELINE_FOUNTAIN_FROM < t < TIMELINE_SECOND_SCENE_FROM
    TIMELINE_SECOND_SCENE, // TIMELINE_SECOND_SCENE_FROM < t < TIMELINE_SECOND_SCENE_FROM + F4
    TIMELINE_TITLES,       // 0 < t < TIMELINE_TITLES_END, the span of the title overlays' windows
    TIMELINE_CLOSING,      // TIMELINE_CLOSING_FROM < t < TIMELINE_END
    TIMELINE_BLOCK_COUNT
};

// Whether the block has anything to do at demo frame t; F1 and F4 are scene1's and scene4's
// frameCount. No GL call.
bool timelineBlockRuns(TimelineBlock block, float t);

// The steps of a pass at demo frame t, in the order they run: the five blocks (first scene,
// particle fountain, second scene, title overlays, closing images), each window tested on its own
// with strict bounds. Reads scene1.frameCount (F1) and scene4.frameCount (F4), which bound blocks
// 1 and 3, drawStyleShift and the texture identifiers. Calls naming an object that scene1 does not
// have are left out. No GL call, no allocation.
void planTimeline(float t, TimelinePlan& plan);

// Carries out the steps in order. Needs a current rendering context.
void runTimelinePlan(const TimelinePlan& plan);

// What a pass leaves in OpenGL that a later pass may use before setting it itself: the particles
// are drawn with the matrices, the texturing switch and the depth test that earlier passes left,
// an unblended overlay blends as blending was left, the style "keep the mode" keeps the polygon
// mode, and face culling lasts. Everything else a step uses it sets first.
enum TimelineView : uint8_t {
    TIMELINE_VIEW_OVERLAY, // the overlay matrices (loadOverlayMatrices), as the loading picture leaves
    TIMELINE_VIEW_SCENE,   // setupSceneCamera of viewStep: its scene, frame and target offset
};
struct TimelineGLState {
    TimelineView view;                      // the matrices the last step that loads them left
    TimelineStep viewStep;                  // the TIMELINE_RENDER_SCENE step of TIMELINE_VIEW_SCENE
    bool cullFaces;                         // GL_CULL_FACE
    bool texturing;                         // GL_TEXTURE_2D
    bool blending;                          // GL_BLEND
    uint32_t blendSource, blendDestination; // glBlendFunc's factors (GL enums)
    uint32_t polygonMode;                   // GL_FILL, GL_LINE or GL_POINT, for both faces
};

// The state as GL holds it now, read with glGet; the view is the overlay's, which the loading
// picture leaves. Call it where the main loop starts, after the start-up. Needs a current context.
void readTimelineGL(TimelineGLState& gl);

// Particle updates gathered over passes to be carried out together (advanceParticles): count
// updates with the trends and move switches of step.
struct ParticleRun {
    int64_t count;
    TimelineStep step; // a TIMELINE_UPDATE_PARTICLES step
};

// Carries out the updates gathered in run and empties it.
void flushParticleRun(ParticleRun& run);

// The state steps of the plan alone, in order and with no GL call: the scene tint, which objects
// are shown, the particles' update, the scenes' cameras (as renderScene leaves them in the scene)
// and, in gl, what the GL steps would leave behind. Carried out after the same earlier passes, it
// leaves every value a later pass reads as runTimelinePlan leaves it. With particles given, the
// particle updates are gathered there instead (flushed first when their arguments change): no other
// step reads the particles or draws from the random generator, so the particles come out the same
// once the run is flushed. No allocation (flushing a run allocates scratch space).
void runTimelinePlanState(const TimelinePlan& plan, TimelineGLState& gl, ParticleRun* particles = nullptr);

// Brings gl up to date after runTimelinePlan(plan) ran with GL: the switches read back from GL, the
// view from the plan's last step that loads matrices (unchanged when none does).
void recordTimelineGL(const TimelinePlan& plan, TimelineGLState& gl);

// Makes GL hold what gl says: the view loaded again (a scene's camera set-up writes the same
// camera into the scene as the step it stands for did), then the switches, blend factors and
// polygon mode. Draws nothing. Needs a current rendering context.
void applyTimelineGL(const TimelineGLState& gl);

// One pass of the timeline at the given demo frame: plans it, then runs it. Called by the main
// loop after the frame was cleared. Allocates nothing.
void runTimeline(float frame);
