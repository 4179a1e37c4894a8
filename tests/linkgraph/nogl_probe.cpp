// Uses the sound library and the scene reader, so that both are part of the program.
#include <cstdio>
#include <string>

#include "engine/camera.h"
#include "engine/listing.h"
#include "engine/scene.h"
#include "sound/sound.h"

int main(int argc, char** argv) {
    if (argc < 2) return initSound(0, nullptr);
    Scene scene{};
    SceneReadError error;
    if (!readSceneFile(scene, argv[1], error)) return 1;
    printSceneInfo(scene, -1, false, false, false, false, false, false, -1);
    return 0;
}
