// ksf info: the scene listing of printSceneInfo for a scene file.
#include <cstdlib>
#include <cstring>

#include "engine/listing.h"
#include "engine/scene.h"
#include "tools/common/args.h"
#include "tools/ksf/commands.h"

int runInfo(int argc, char** argv) {
    ParsedArgs args{};
    int exitCode = 0;
    if (!startCommand(argc, argv, commandOptions("info"), {"scene file"}, false, args, exitCode))
        return exitCode;

    int32_t objectIndex = -1;
    int32_t elementIndex = -1;
    ShowFlags show{};
    for (const auto& [name, value] : args.options) {
        if (name == "show") {
            std::string bad;
            if (!parseShowList(value, show, bad))
                return usageError("info: unknown --show name '" + bad + "'");
        } else if (!parseInt32(value, name == "object" ? objectIndex : elementIndex)) {
            return usageError("info: --" + name + " needs a whole number, not '" + value + "'");
        }
    }

    Scene scene{};
    loadScene(scene, args.positional[0]);
    // The run-time error report would go to the standard output that just failed: say it where it
    // is seen, as every other command does.
    listingWriteFailed = [](int systemError) {
        std::exit(toolError(std::string("standard output: ") + std::strerror(systemError)));
    };
    printSceneInfo(scene, objectIndex, show.vertices, show.faces, show.colorVertices, show.colorFaces,
                   show.textureVertices, show.textureFaces, elementIndex);
    return finishOutput();
}
