// ksf camera: camera position and target of a scene file at given demo frames.
#include <cstdio>
#include <vector>

#include "engine/camera.h"
#include "engine/scene.h"
#include "tools/common/args.h"
#include "tools/ksf/commands.h"

// Prints the camera's position and target at each requested frame, one line per frame in the order
// given. Every frame argument is parsed before the scene is loaded, so a malformed one ends the
// command with a usage error and no partial output.
int runCamera(int argc, char** argv) {
    ParsedArgs args{};
    int exitCode = 0;
    if (!startCommand(argc, argv, commandOptions("camera"), {"scene file", "frame"}, true, args, exitCode))
        return exitCode;

    const char* fileName = args.positional[0];
    std::vector<float> frames;
    for (size_t i = 1; i < args.positional.size(); ++i) {
        float frame = 0.0f;
        if (!parseFrame(args.positional[i], frame))
            return usageError(std::string("camera: a frame is a finite number, not '") + args.positional[i] +
                              "'");
        frames.push_back(frame);
    }

    Scene scene{};
    loadScene(scene, fileName);
    if (!cameraTracksUsable(scene))
        return toolError(std::string(fileName) + ": scene has no camera animation");

    for (size_t i = 0; i < frames.size(); ++i) {
        Vec3 position{}, target{};
        evaluateCameraTrack(position, target, scene, frames[i]);
        // frames[i] came from positional[i + 1], since the file name holds index 0; the frame is
        // echoed as typed, not reformatted.
        std::printf("%s %.9g %.9g %.9g %.9g %.9g %.9g\n", args.positional[i + 1], position.x, position.y,
                    position.z, target.x, target.y, target.z);
    }
    return finishOutput();
}
