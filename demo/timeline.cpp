// The demo timeline: the fixed schedule of scenes, particles, sprites and overlays.
#include "demo/timeline.h"

#include <GL/gl.h>
#include <cmath>

#include "demo/startup.h"
#include "effects/overlay.h"
#include "effects/particles.h"
#include "effects/spritefield.h"
#include "engine/camera.h"
#include "engine/renderer.h"
#include "platform/window.h"

namespace {

// a < t < b: a pass whose frame equals a bound runs nothing of the window.
bool within(float t, float a, float b) {
    return a < t && t < b;
}

// Appends a step and returns it zeroed but for its action; the plan never holds more than
// TIMELINE_MAX_STEPS (the schedule has fewer steps than that in any pass).
TimelineStep& addStep(TimelinePlan& plan, TimelineAction action) {
    // A full plan reuses its last slot, so a surplus step overwrites that one and does not run
    // past the array.
    TimelineStep& step = plan.steps[plan.count < TIMELINE_MAX_STEPS ? plan.count++ : TIMELINE_MAX_STEPS - 1];
    // Plans are reused from pass to pass, so the slot may hold an older step; clearing it keeps
    // stale fields such as targetOffset or blend from leaking into this one.
    step = TimelineStep{};
    step.action = action;
    return step;
}

// The one value serves red, green and blue. Steps run in order, so a tint applies to the renders
// planned after it and stays, across passes too, until the next tint.
void addTint(TimelinePlan& plan, float w) {
    addStep(plan, TIMELINE_SET_TINT).value = w;
}

// frame is the scene's own animation frame, which callers often shift against the demo frame.
void addRender(TimelinePlan& plan, Scene& scene, uint8_t style, float frame, Vec3 targetOffset = {0, 0, 0}) {
    TimelineStep& step = addStep(plan, TIMELINE_RENDER_SCENE);
    step.scene = &scene;
    step.style = style;
    step.frame = frame;
    step.targetOffset = targetOffset;
}

// Visibility and sprite calls for an object scene1 lacks are left out; -1 is every object.
bool sceneHasObject(const Scene& scene, int32_t object) {
    ObjectRange range = selectObjects(scene, object);
    // A negative object passes even when the scene's range is empty.
    return object < 0 || range.first < range.end;
}

void addVisibility(TimelinePlan& plan, TimelineAction action, Scene& scene, int32_t object) {
    if (!sceneHasObject(scene, object)) return;
    TimelineStep& step = addStep(plan, action);
    step.scene = &scene;
    step.object = object;
}

void addSprites(TimelinePlan& plan, Scene& scene, int32_t object, float size, float red, float green,
                float blue) {
    if (!sceneHasObject(scene, object)) return;
    TimelineStep& step = addStep(plan, TIMELINE_SPRITE_FIELD);
    step.scene = &scene;
    step.object = object;
    step.texture = texStar;
    step.value = size;
    step.color[0] = red, step.color[1] = green, step.color[2] = blue;
}

// The default factors add the picture to what is already drawn, so a black overlay changes nothing
// and a rising level fades it in. Levels are not clamped here: many ramps below run above 1 or
// under 0.
void addOverlay(TimelinePlan& plan, TextureId texture, float x, float y, float width, float height, float red,
                float green, float blue, bool blend = true, uint32_t srcFactor = GL_SRC_ALPHA,
                uint32_t dstFactor = GL_ONE) {
    TimelineStep& step = addStep(plan, TIMELINE_OVERLAY);
    step.texture = texture;
    step.x = x, step.y = y, step.width = width, step.height = height;
    step.blend = blend;
    step.color[0] = red, step.color[1] = green, step.color[2] = blue;
    step.srcFactor = srcFactor;
    step.dstFactor = dstFactor;
}

void addGrey(TimelinePlan& plan, TextureId texture, float x, float y, float width, float height,
             float level) {
    addOverlay(plan, texture, x, y, width, height, level, level, level);
}

// Block 1: the first scene, its wireframe copies, the star sprites and the first overlay lines.
void planFirstScene(TimelinePlan& plan, float t, uint8_t filled, uint8_t wire) {
    if (!timelineBlockRuns(TIMELINE_FIRST_SCENE, t)) return;
    // No tint step here, so the tint from the set-up holds. The ramp below also starts at 0.5, so
    // nothing jumps at frame 100.
    if (t <= 100.0f) {
        addRender(plan, scene1, filled, t);
        return;
    }
    // Falls from 0.5 at frame 100 to 0 at frame 1400.
    addTint(plan, 0.5f - (t - 100.0f) / 2600.0f);
    if (within(t, 0.0f, TIMELINE_REPLAY_FROM)) addRender(plan, scene1, filled, t);
    // The filled scene is already planned for this pass with the falling tint; the wireframe copy
    // is drawn over it with a rising tint of its own.
    if (within(t, TIMELINE_WIREFRAME_FROM, 1650.0f)) {
        // The hidden flag outlives the pass: object 3 stays hidden until the replay shows every
        // object again. In the first pass of this window the filled render above still includes
        // it.
        addVisibility(plan, TIMELINE_HIDE_OBJECT, scene1, 3);
        addTint(plan, (t - TIMELINE_WIREFRAME_FROM) / 1000.0f);
        addRender(plan, scene1, wire, t);
    }
    if (within(t, 1650.0f, TIMELINE_REPLAY_FROM)) {
        float u = t - 1650.0f;
        // At frame 1750 u is 100, so the fade is 0.5 and the sprites have size 5. The falling
        // channels take the sprites from white towards pure blue or pure red.
        float fade = 1.0f - u / 200.0f;
        addTint(plan, u / 1000.0f);
        static const int32_t blueObjects[] = {0, 1, 4}, redObjects[] = {5, 6, 7};
        for (int32_t object : blueObjects) addSprites(plan, scene1, object, u / 20.0f, fade, fade, 1.0f);
        for (int32_t object : redObjects) addSprites(plan, scene1, object, u / 20.0f, 1.0f, fade, fade);
        addRender(plan, scene1, wire, t);
    }
    if (within(t, TIMELINE_REPLAY_FROM, TIMELINE_FOUNTAIN_FROM)) {
        // Undoes the hiding of object 3 before the filled render below.
        addVisibility(plan, TIMELINE_SHOW_OBJECT, scene1, -1);
        addTint(plan, (t - TIMELINE_REPLAY_FROM) / 1500.0f);
        // Plays the scene again 610 frames behind the demo clock: demo frame 2500 shows scene
        // frame 1890.
        addRender(plan, scene1, filled, t - 610.0f);
        if (within(t, TIMELINE_REPLAY_FROM, 2600.0f)) {
            addGrey(plan, texM1, -1.0f, 0.7f, 1.5f, 0.25f, (t - TIMELINE_REPLAY_FROM) / 20.0f);
            addGrey(plan, texM2, -0.7f, 0.5f, 1.5f, 0.25f, (t - TIMELINE_REPLAY_FROM) / 50.0f);
            // Each later line waits for its own start frame and reaches full level 50 frames on,
            // so this one is at 1 by frame 2150.
            if (t > 2100.0f) addGrey(plan, texM3, -0.7f, 0.3f, 1.5f, 0.25f, (t - 2100.0f) / 50.0f);
            if (t > 2200.0f) addGrey(plan, texM5, -0.7f, 0.1f, 1.5f, 0.25f, (t - 2200.0f) / 50.0f);
            if (t > 2300.0f) addGrey(plan, texM4, -0.7f, -0.1f, 1.5f, 0.25f, (t - 2300.0f) / 50.0f);
            if (t > 2400.0f) addGrey(plan, texM6, -0.7f, -0.3f, 1.5f, 0.25f, (t - 2400.0f) / 50.0f);
            addGrey(plan, texM7, -1.0f, -0.5f, 1.5f, 0.25f, (t - TIMELINE_REPLAY_FROM) / 20.0f);
        }
    }
}

// One sub-window of the particle fountain: the colour trends, the move switches and where the
// camera looks relative to the scene's target.
struct FountainWindow {
    // Both bounds are exclusive, so a pass at exactly 3110 belongs to no window and neither
    // updates nor draws the particles.
    float from, to;
    int8_t trend[3];
    bool move[3];
    Vec3 targetOffset;
};
// The windows follow each other without overlap, so a pass matches at most one. The first must
// begin at TIMELINE_FOUNTAIN_FROM, because planFountain recognises it by that value.
const FountainWindow FOUNTAIN_WINDOWS[] = {
    {TIMELINE_FOUNTAIN_FROM, 3110.0f, {+1, -1, -1}, {true, true, true}, {0, 0, 0}},
    {3110.0f, 3610.0f, {-1, -1, 0}, {false, true, true}, {0, 0, 0}},
    {3610.0f, 4110.0f, {-1, 0, -1}, {true, false, true}, {0, 0, 0}},
    {4110.0f, 4610.0f, {0, -1, -1}, {true, true, false}, {0, 0, 0}},
    {4610.0f, TIMELINE_SECOND_SCENE_FROM, {0, +1, +1}, {true, true, true}, {1, 1, 0}},
};

// Block 2: the particle fountain, seen from the first scene's camera with every object hidden.
void planFountain(TimelinePlan& plan, float t, uint8_t wire) {
    if (!timelineBlockRuns(TIMELINE_FOUNTAIN, t)) return;
    for (const FountainWindow& w : FOUNTAIN_WINDOWS) {
        if (!within(t, w.from, w.to)) continue;
        // Planned only in the first window; the later ones rely on the flags it leaves. State
        // restored in the middle of the fountain must therefore include the visibility.
        if (w.from == TIMELINE_FOUNTAIN_FROM) addVisibility(plan, TIMELINE_HIDE_OBJECT, scene1, -1);
        // One update per pass, with no time passed in, so the fountain's progress depends on the
        // number of passes and not on the demo frame alone.
        TimelineStep& update = addStep(plan, TIMELINE_UPDATE_PARTICLES);
        for (int i = 0; i < 3; ++i) update.trend[i] = w.trend[i], update.move[i] = w.move[i];
        // The draw comes before the render, so the camera position and target stored in scene1 are
        // still those left by an earlier render. Swapping the two steps would change the picture.
        addStep(plan, TIMELINE_DRAW_PARTICLES).scene = &scene1;
        // With every object hidden this render still matters, because it moves scene1's camera for
        // the next pass.
        addRender(plan, scene1, wire, t - TIMELINE_FOUNTAIN_FROM, w.targetOffset);
    }
}

// One line of the second overlay table: drawn from `from` on, red over redDivisor frames and green
// and blue over greyDivisor.
struct SecondSceneLine {
    // A pointer, because the table is built before any texture is loaded; the id is read when the
    // line is planned.
    TextureId* texture;
    float x, y, from, redDivisor, greyDivisor;
};
// Drawn in table order. For texG8 at frame 6041, 21 frames after its start, red is 21 / 21 = 1
// while green and blue are 21 / 10 = 2.1.
const SecondSceneLine SECOND_SCENE_LINES[] = {
    {&texG1, -1.0f, 0.7f, 5420.0f, 10.0f, 10.0f},  {&texG7, -0.7f, 0.5f, 5420.0f, 20.0f, 20.0f},
    {&texG3, -0.7f, 0.3f, 5520.0f, 20.0f, 20.0f},  {&texG5, -0.7f, 0.1f, 5620.0f, 20.0f, 20.0f},
    {&texG4, -0.7f, -0.1f, 5720.0f, 20.0f, 20.0f}, {&texG6, -0.7f, -0.3f, 5820.0f, 20.0f, 20.0f},
    {&texG2, -0.7f, -0.5f, 5920.0f, 20.0f, 20.0f}, {&texG8, -0.7f, -0.7f, 6020.0f, 21.0f, 10.0f},
    {&texM7, -1.0f, -0.9f, 5420.0f, 21.0f, 10.0f},
};

// Block 3: the second scene with culling, its fade-in and fade-out, its overlay lines and the
// pulsing overlay.
void planSecondScene(TimelinePlan& plan, float t, uint8_t filled) {
    if (!timelineBlockRuns(TIMELINE_SECOND_SCENE, t)) return;
    // No timeline step switches culling off again, so it stays on for the rest of the run.
    addStep(plan, TIMELINE_CULL_FACES);
    float fadeIn = (t - TIMELINE_SECOND_SCENE_FROM) / 500.0f;
    // The fade-in ends at 0.6, 300 frames into the block. After that no tint is planned here, and
    // the last value stays in force until the fade-out.
    if (fadeIn < 0.6f) addTint(plan, fadeIn);
    // The second scene starts from its own frame 0.
    addRender(plan, scene4, filled, t - TIMELINE_SECOND_SCENE_FROM);
    if (within(t, TIMELINE_SECOND_SCENE_FROM, 6100.0f)) {
        for (const SecondSceneLine& line : SECOND_SCENE_LINES) {
            if (!(t > line.from)) continue;
            float grey = (t - line.from) / line.greyDivisor;
            addOverlay(plan, *line.texture, line.x, line.y, 1.5f, 0.25f, (t - line.from) / line.redDivisor,
                       grey, grey);
        }
    }
    if (within(t, 6100.0f, 6500.0f)) {
        // Starts at 0.5, peaks at 1.5 near frame 6257 and is back at 0.5 near frame 6414, after
        // which it falls below 0.
        float p = std::sin((t - 6100.0f) / 100.0f) + 0.5f;
        addGrey(plan, texSpecial, 0.0f, 0.0f, 1.0f, 0.25f, p);
    }
    // Planned after the render, so it tints the scene in the next pass. It starts from the 0.6
    // where the fade-in stopped and reaches 0 at frame 7160.
    if (within(t, 7100.0f, 7220.0f)) addTint(plan, 0.6f - (t - 7100.0f) / 100.0f);
}

// Block 4: the title overlays, tested in every pass whatever the scenes do.
void planTitles(TimelinePlan& plan, float t) {
    // The level climbs to 0.75 by frame 150; the second window then starts from 0.6 and reaches 0
    // at frame 270.
    if (within(t, 0.0f, 150.0f)) addGrey(plan, texKavrios, -1.0f, 0.5f, 3.0f, 0.25f, t / 200.0f);
    if (within(t, 150.0f, 300.0f))
        addGrey(plan, texKavrios, -1.0f, 0.5f, 3.0f, 0.25f, 0.6f - (t - 150.0f) / 200.0f);
    // The same rise and fall as the title above, 75 frames later and lower on the screen.
    if (within(t, 75.0f, 225.0f))
        addGrey(plan, texValdrionTga, -1.0f, -0.5f, 3.0f, 0.25f, (t - 75.0f) / 200.0f);
    if (within(t, 225.0f, 375.0f))
        addGrey(plan, texValdrionTga, -1.0f, -0.5f, 3.0f, 0.25f, 0.6f - (t - 225.0f) / 200.0f);
    // Scrolls upwards at constant brightness: y goes from -3 at frame 300 to 1 at frame 1100. The
    // screen spans -1 to 1 and the picture is 2 high, so it enters from below and leaves at the
    // top.
    if (within(t, 300.0f, 1100.0f))
        addGrey(plan, texKAVRIO, -1.0f, (t - 300.0f) / 200.0f - 3.0f, 0.5f, 2.0f, 1.0f);
    // Slides left by 1 every 50 frames, from x = 2 at frame 1100 to x = 0 at frame 1200. It is the
    // only overlay in the schedule drawn without blending.
    if (within(t, 1100.0f, TIMELINE_TITLES_END))
        addOverlay(plan, texWelcome, 2.0f - (t - 1100.0f) / 50.0f, 0.0f, 2.0f, 0.5f, 1.0f, 1.0f, 1.0f, false,
                   GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Block 5: the closing full-screen images, and the tint that lifts the second scene again.
void planClosing(TimelinePlan& plan, float t) {
    if (!timelineBlockRuns(TIMELINE_CLOSING, t)) return;
    if (within(t, TIMELINE_CLOSING_FROM, 7200.0f))
        addGrey(plan, texValdrionJpg, -1.0f, -1.0f, 2.0f, 2.0f, (t - TIMELINE_CLOSING_FROM) / 100.0f);
    // This block is planned last, so the tint reaches the second scene in the next pass, if that
    // scene still runs.
    if (t > 7280.0f) addTint(plan, (t - TIMELINE_CLOSING_FROM) / 1000.0f);
    // Reaches 0 at frame 7300. The contact picture starts at 7250, so for 50 frames the two are
    // added together as a cross-fade.
    if (within(t, 7200.0f, 7400.0f))
        addGrey(plan, texValdrionJpg, -1.0f, -1.0f, 2.0f, 2.0f, 1.0f - (t - 7200.0f) / 100.0f);
    // Full level comes at frame 7350 and the value keeps rising; the last window starts again from
    // 1 and reaches 0 at frame 7700.
    if (within(t, 7250.0f, 7600.0f))
        addGrey(plan, texContact, -1.0f, -1.0f, 2.0f, 2.0f, (t - 7250.0f) / 100.0f);
    if (within(t, 7600.0f, TIMELINE_END))
        addGrey(plan, texContact, -1.0f, -1.0f, 2.0f, 2.0f, 1.0f - (t - 7600.0f) / 100.0f);
}

} // namespace

// The first and third blocks end by their scene's frame count, so the answer is meaningful only
// once the scenes are loaded. With a count of 0 the first scene never runs.
bool timelineBlockRuns(TimelineBlock block, float t) {
    switch (block) {
    case TIMELINE_FIRST_SCENE:
        // F1 is compared with t as a number, not rounded to a float.
        return 0.0f < t && static_cast<double>(t) < scene1.frameCount;
    case TIMELINE_FOUNTAIN:
        return within(t, TIMELINE_FOUNTAIN_FROM, TIMELINE_SECOND_SCENE_FROM);
    case TIMELINE_SECOND_SCENE: {
        // The end is 5220 + F4 summed in 32-bit integers (wrapping, as the scene's count allows).
        auto end = static_cast<int32_t>(static_cast<uint32_t>(TIMELINE_SECOND_SCENE_FROM) +
                                        static_cast<uint32_t>(scene4.frameCount));
        // With a frame count of 2000 the block ends at 7220. A sum that wraps to a negative number
        // lies below every t that passes the first test, so the block does not run.
        return TIMELINE_SECOND_SCENE_FROM < t && static_cast<double>(t) < end;
    }
    case TIMELINE_TITLES:
        return within(t, 0.0f, TIMELINE_TITLES_END);
    case TIMELINE_CLOSING:
        return within(t, TIMELINE_CLOSING_FROM, TIMELINE_END);
    default:
        return false;
    }
}

// Changes nothing but plan, so a pass can be planned without being drawn. The block order is the
// order of execution: titles and closing images land on top of the scenes, and a block inherits
// the tint left by the one before.
void planTimeline(float t, TimelinePlan& plan) {
    plan.count = 0;
    uint8_t wire = drawStyleShift;
    // With a shift of 0, style 0 draws lines and style 1 fills. The cast keeps the sum in 8 bits,
    // so a shift of 255 gives 0.
    uint8_t filled = static_cast<uint8_t>(drawStyleShift + 1);
    planFirstScene(plan, t, filled, wire);
    planFountain(plan, t, wire);
    planSecondScene(plan, t, filled);
    planTitles(plan, t);
    planClosing(plan, t);
}

// The steps that change what later passes read and make no GL call: the tint, visibility and the
// particles' update. False for the others.
static bool runStateStep(const TimelineStep& s) {
    switch (s.action) {
    case TIMELINE_SET_TINT:
        setSceneTint(s.value, s.value, s.value);
        return true;
    case TIMELINE_HIDE_OBJECT:
        hideObject(*s.scene, s.object);
        return true;
    case TIMELINE_SHOW_OBJECT:
        showObject(*s.scene, s.object);
        return true;
    case TIMELINE_UPDATE_PARTICLES:
        updateParticles(demoParticles, 0.0f, 0.0f, 0.0f, s.trend[0], s.trend[1], s.trend[2], s.move[0],
                        s.move[1], s.move[2]);
        return true;
    default:
        return false;
    }
}

void runTimelinePlan(const TimelinePlan& plan) {
    for (int i = 0; i < plan.count; ++i) {
        const TimelineStep& s = plan.steps[i];
        // Drawn passes and run-in passes share this function for state changes, which keeps the
        // two in step. A new step that alters state without a GL call belongs there, not in the
        // switch below.
        if (runStateStep(s)) continue;
        switch (s.action) {
        case TIMELINE_RENDER_SCENE:
            renderScene(*s.scene, s.style, s.frame, 0.0f, 0.0f, 0.0f, s.targetOffset.x, s.targetOffset.y,
                        s.targetOffset.z);
            break;
        case TIMELINE_SPRITE_FIELD:
            drawSpriteField(*s.scene, s.object, s.texture, s.value, s.color[0], s.color[1], s.color[2], 0.0f,
                            0.0f, 0.0f);
            break;
        case TIMELINE_OVERLAY:
            drawOverlay(s.texture, s.x, s.y, s.width, s.height, s.blend, s.color[0], s.color[1], s.color[2],
                        s.srcFactor, s.dstFactor);
            break;
        case TIMELINE_DRAW_PARTICLES:
            drawParticles(demoParticles, *s.scene);
            break;
        case TIMELINE_CULL_FACES:
            glEnable(GL_CULL_FACE);
            break;
        default:
            break;
        }
    }
}

void readTimelineGL(TimelineGLState& gl) {
    gl = TimelineGLState{};
    // The matrices are not read back as a view, so the overlay view is assumed here;
    // recordTimelineGL replaces it with the one the plan implies.
    gl.view = TIMELINE_VIEW_OVERLAY;
    gl.cullFaces = glIsEnabled(GL_CULL_FACE);
    gl.texturing = glIsEnabled(GL_TEXTURE_2D);
    gl.blending = glIsEnabled(GL_BLEND);
    // Two elements, because GL_POLYGON_MODE returns a front and a back mode. Only the first is
    // kept, as applyTimelineGL sets both faces alike.
    GLint value[2] = {0, 0};
    glGetIntegerv(GL_BLEND_SRC, value);
    gl.blendSource = static_cast<uint32_t>(value[0]);
    glGetIntegerv(GL_BLEND_DST, value);
    gl.blendDestination = static_cast<uint32_t>(value[0]);
    glGetIntegerv(GL_POLYGON_MODE, value);
    gl.polygonMode = static_cast<uint32_t>(value[0]);
}

namespace {

// What the GL calls of a step leave behind, by the contracts of the calls the step makes.
void recordBlend(TimelineGLState& gl, bool on, uint32_t source, uint32_t destination) {
    gl.blending = on;
    gl.blendSource = source;
    gl.blendDestination = destination;
}

// renderScene: the style's polygon mode and the texturing of the last object drawn, if any; then
// the blending of its third pass, whether it drew or not.
void recordRender(const TimelineStep& s, TimelineGLState& gl) {
    gl.view = TIMELINE_VIEW_SCENE;
    // The whole step is copied because the plan is overwritten in the next pass, while
    // applyTimelineGL needs the scene, frame and target offset later to set the same camera. The
    // scene itself is only pointed to and must stay alive.
    gl.viewStep = s;
    // When no object was drawn, the texturing and polygon mode of earlier steps remain in force.
    int32_t last = lastObjectDrawn(*s.scene);
    if (last >= 0) {
        gl.texturing = s.scene->objects[last].hasTexture != 0;
        static const uint32_t STYLE_MODES[3] = {GL_LINE, GL_FILL, GL_POINT};
        if (s.style < 3) gl.polygonMode = STYLE_MODES[s.style];
    }
    recordBlend(gl, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

} // namespace

// Until this is called demoParticles lags behind the passes already run, so a caller that collects
// updates must flush after its last pass and before saving or drawing the particles.
void flushParticleRun(ParticleRun& run) {
    const TimelineStep& s = run.step;
    advanceParticles(demoParticles, run.count, 0.0f, 0.0f, 0.0f, s.trend[0], s.trend[1], s.trend[2],
                     s.move[0], s.move[1], s.move[2]);
    run.count = 0;
}

// Whether two particle steps update with the same arguments.
static bool sameParticleUpdate(const TimelineStep& a, const TimelineStep& b) {
    for (int i = 0; i < 3; ++i)
        if (a.trend[i] != b.trend[i] || a.move[i] != b.move[i]) return false;
    return true;
}

// With particles null each update is carried out at once. Otherwise equal updates are only
// counted, across plans too, and applied together later.
void runTimelinePlanState(const TimelinePlan& plan, TimelineGLState& gl, ParticleRun* particles) {
    for (int i = 0; i < plan.count; ++i) {
        const TimelineStep& s = plan.steps[i];
        if (s.action == TIMELINE_UPDATE_PARTICLES && particles) {
            // Updates with other arguments must not overtake the pending ones. Three passes before
            // frame 3110 and one after it become a run of three, flushed here, and a new run of
            // one.
            if (particles->count > 0 && !sameParticleUpdate(particles->step, s)) flushParticleRun(*particles);
            particles->step = s;
            ++particles->count;
            continue;
        }
        if (runStateStep(s)) continue;
        switch (s.action) {
        case TIMELINE_RENDER_SCENE:
            // The camera as renderScene leaves it (a scene it cannot draw would have ended the demo).
            if (cameraTracksUsable(*s.scene))
                evaluateCameraTrack(s.scene->cameraPosition, s.scene->cameraTarget, *s.scene, s.frame);
            recordRender(s, gl);
            break;
        case TIMELINE_SPRITE_FIELD:
            gl.texturing = false;
            gl.polygonMode = GL_FILL;
            recordBlend(gl, false, GL_SRC_ALPHA, GL_ONE);
            break;
        case TIMELINE_OVERLAY:
            gl.view = TIMELINE_VIEW_OVERLAY;
            gl.texturing = true;
            gl.polygonMode = GL_FILL;
            // An unblended overlay leaves the recorded blend switch and factors as they were.
            if (s.blend) recordBlend(gl, false, s.srcFactor, s.dstFactor);
            break;
        case TIMELINE_DRAW_PARTICLES:
            // Unlike a sprite field, this leaves the recorded texturing alone.
            gl.polygonMode = GL_FILL;
            recordBlend(gl, false, GL_SRC_ALPHA, GL_ONE);
            break;
        case TIMELINE_CULL_FACES:
            gl.cullFaces = true;
            break;
        default:
            break;
        }
    }
}

// Call it after plan has been run with real GL calls: the switches, factors and polygon mode are
// read from GL itself, and only the view is worked out from the steps.
void recordTimelineGL(const TimelinePlan& plan, TimelineGLState& gl) {
    // Saved first because readTimelineGL resets the whole struct. A plan with neither a render nor
    // an overlay then keeps the view it started with.
    TimelineView view = gl.view;
    TimelineStep viewStep = gl.viewStep;
    for (int i = 0; i < plan.count; ++i) {
        const TimelineStep& s = plan.steps[i];
        // The last render or overlay in the plan decides the view.
        if (s.action == TIMELINE_RENDER_SCENE) view = TIMELINE_VIEW_SCENE, viewStep = s;
        if (s.action == TIMELINE_OVERLAY) view = TIMELINE_VIEW_OVERLAY;
    }
    readTimelineGL(gl);
    gl.view = view;
    gl.viewStep = viewStep;
}

// glEnable or glDisable.
static void setSwitch(GLenum cap, bool on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

// Puts GL into the recorded state so that drawing can go on after a run-in or a restore. The
// switches are set after the view, so they end at the recorded values whatever the view calls
// touch.
void applyTimelineGL(const TimelineGLState& gl) {
    if (gl.view == TIMELINE_VIEW_SCENE) {
        const TimelineStep& s = gl.viewStep;
        setupSceneCamera(*s.scene, s.frame, 0.0f, 0.0f, 0.0f, s.targetOffset.x, s.targetOffset.y,
                         s.targetOffset.z);
    } else {
        loadOverlayMatrices();
    }
    setSwitch(GL_CULL_FACE, gl.cullFaces);
    setSwitch(GL_TEXTURE_2D, gl.texturing);
    setSwitch(GL_BLEND, gl.blending);
    glBlendFunc(gl.blendSource, gl.blendDestination);
    glPolygonMode(GL_FRONT_AND_BACK, gl.polygonMode);
}

void runTimeline(float frame) {
    // Being static, the plan is shared by all calls, so runTimeline must not be entered from two
    // threads.
    static TimelinePlan plan; // reused by every pass
    planTimeline(frame, plan);
    runTimelinePlan(plan);
}
