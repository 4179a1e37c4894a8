// Scenes that cannot be drawn: the "Rendering error" box and exit code 0, before any drawing.
#include <gtest/gtest.h>

#include <functional>

#include "engine/camera.h"
#include "engine/renderer.h"
#include "tests/support/gl_support.h"
#include "tests/support/scene_builder.h"

namespace {

// Checks that three calls which need the scene's camera keys end the process when those keys are
// unusable. Each pairing of a spoiled scene with a call is a death test of its own, and the text
// below is matched as a regular expression against the child's stderr, hence the escaped brackets.
const char* const FAILURE_LINE = "\\[message box\\] Scene not renderable without camera animation target and "
                                 "position track: Rendering error";

TEST(RenderFailureDeathTest, SceneWithoutCameraKeysShowsTheBoxAndExitsWithZero) {
    // The threadsafe style runs the test binary again for each death test, so threads already
    // started here cannot leave a lock held in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void(Scene&)> spoil;
    } cases[] = {
        {"no position keys", [](Scene& s) { s.positionKeyCount = 0; }},
        {"no target keys", [](Scene& s) { s.targetKeyCount = 0; }},
        {"negative position key count", [](Scene& s) { s.positionKeyCount = -3; }},
        {"more target keys than the track holds", [](Scene& s) { s.targetKeyCount = 9; }},
        {"tangents never prepared", [](Scene& s) { s.positionTangents.clear(); }},
    };
    const std::function<void(Scene&)> calls[] = {
        [](Scene& s) { renderScene(s, 1, 0, 0, 0, 0, 0, 0, 0); },
        [](Scene& s) { setupCameraScaled(s, 0); },
        [](Scene& s) { renderSceneMirrored(s, 1, 0, 1, 1, -1, 0.5f, 0); },
    };
    for (const Case& c : cases)
        for (size_t call = 0; call < 3; ++call) {
            SCOPED_TRACE(std::string(c.name) + ", operation " + std::to_string(call));
            // Built anew for each call, so exactly one spoiled field separates it from a drawable
            // scene.
            Scene scene = makeTestScene();
            c.spoil(scene);
            // No window exists: the check comes before any OpenGL call.
            EXPECT_EXIT(calls[call](scene), ::testing::ExitedWithCode(0), FAILURE_LINE);
        }
}

} // namespace
