// ksf render: one frame of a scene file drawn as the demo draws a scene, on the headless back-end,
// saved as an 8-bit RGB PNG (top row first).
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "effects/renderstate.h"
#include "engine/camera.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "platform/window.h"
#include "textures/texture.h"
#include "tools/common/args.h"
#include "tools/common/imagewrite.h"
#include "tools/ksf/commands.h"

namespace {

const int32_t DEFAULT_WIDTH = 640, DEFAULT_HEIGHT = 480;
const int32_t MAX_SIDE = 16384; // larger windows than this are refused rather than half-made

} // namespace

int runRenderCommand(int argc, char** argv) {
    ParsedArgs args{};
    int exitCode = 0;
    if (!startCommand(argc, argv, commandOptions("render"), {"scene file", "frame"}, false, args, exitCode))
        return exitCode;

    const char* fileName = args.positional[0];
    float frame = 0.0f;
    if (!parseFrame(args.positional[1], frame))
        return usageError(std::string("render: a frame is a finite number, not '") + args.positional[1] +
                          "'");

    const char* output = nullptr;
    const char* textureFolder = nullptr;
    int32_t width = DEFAULT_WIDTH, height = DEFAULT_HEIGHT, style = 1;
    float tint = 1.0f;
    bool cull = false;
    for (const auto& [name, value] : args.options) {
        if (name == "output") {
            output = value;
        } else if (name == "size") {
            if (!parseSize(value, MAX_SIDE, width, height))
                return usageError(std::string("render: --size needs WIDTHxHEIGHT from 1 to ") +
                                  std::to_string(MAX_SIDE) + ", not '" + value + "'");
        } else if (name == "style") {
            if (!parseInt32(value, style) || style < 0 || style > 255)
                return usageError(std::string("render: --style needs a whole number from 0 to 255, not '") +
                                  value + "'");
        } else if (name == "tint") {
            if (!parseFrame(value, tint))
                return usageError(std::string("render: --tint needs a finite number, not '") + value + "'");
        } else if (name == "cull") {
            cull = true;
        } else if (name == "textures") {
            textureFolder = value;
        }
    }
    if (!output || !*output) return usageError("render: no output file given (-o OUT.png)");

    Scene scene{};
    loadScene(scene, fileName);
    // The renderer would refuse it with its box and exit code 0, which reads as success.
    if (!cameraTracksUsable(scene))
        return toolError(std::string(fileName) + ": scene has no camera animation");

    // As the demo: the window with its 16:9 band, the base state from a zeroed (black) scene,
    // culling off unless asked for, then one cleared and drawn frame.
    createGLWindow(width, height, 32, true, false);
    Scene black{};
    initRenderState(black);
    if (!cull) glDisable(GL_CULL_FACE);
    if (textureFolder) loadSceneTextures(scene, textureFolder);
    clearFrame();
    setSceneTint(tint, tint, tint);
    renderScene(scene, static_cast<uint8_t>(style), frame, 0, 0, 0, 0, 0, 0);
    glFinish();

    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    if (glGetError() != GL_NO_ERROR)
        return toolError(std::string(fileName) + ": the frame could not be read back");
    std::string reason;
    if (!writePng(output, width, height, 3, pixels.data(), true, &reason))
        return toolError(std::string(output) + ": " + reason);
    return 0;
}
