// libFuzzer target for the scene reader: any bytes either fail with a reason or read into a scene
// that writes back as exactly the bytes it was read from, and whose camera tracks evaluate.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/camera.h"
#include "engine/scene.h"

static void evaluateAround(const Scene& scene, float frame) {
    Vec3 position{}, target{};
    evaluateCameraTrack(position, target, scene, frame);
    evaluateCameraTrack(position, target, scene, frame - 0.5f);
    evaluateCameraTrack(position, target, scene, frame + 0.5f);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scene scene{};
    SceneReadError error{};
    if (!readSceneFromMemory(scene, data, size, error)) return 0;

    std::vector<uint8_t> written;
    if (!writeSceneToMemory(scene, written)) std::abort();
    if (written.size() > size || std::memcmp(written.data(), data, written.size()) != 0) std::abort();

    if (scene.positionKeyCount > 0 && scene.targetKeyCount > 0) {
        for (const CameraKey& key : scene.positionKeys) evaluateAround(scene, static_cast<float>(key.frame));
        for (const CameraKey& key : scene.targetKeys) evaluateAround(scene, static_cast<float>(key.frame));
        if (size >= 4) { // and one frame the input chooses, NaN and infinities included
            float frame;
            std::memcpy(&frame, data + size - 4, 4);
            evaluateAround(scene, frame);
        }
    }
    freeScene(scene);
    return 0;
}
