// ksf export: a scene file as glTF 2.0 (.gltf with everything inline, or binary .glb) or as OBJ with
// its MTL, so that the scene opens in a 3D tool as the demo shows it: every object a node (hidden
// objects hidden), unlit materials with their images, and for glTF the camera tracks as an animated
// camera sampled every demo frame from the spline. The scene is prepared once (export_scene.h) and
// written by the format's writer (export_gltf.h, export_obj.h).
#include <string>
#include <vector>

#include "engine/runerror.h"
#include "engine/scene.h"
#include "tools/common/args.h"
#include "tools/common/outputfiles.h"
#include "tools/ksf/commands.h"
#include "tools/ksf/export_gltf.h"
#include "tools/ksf/export_obj.h"
#include "tools/ksf/export_scene.h"
#include "tools/ksf/interchange.h"

int runExport(int argc, char** argv) {
    ParsedArgs args{};
    int exitCode = 0;
    if (!startCommand(argc, argv, commandOptions("export"), {"scene file"}, false, args, exitCode))
        return exitCode;
    ExportRequest request;
    request.input = args.positional[0];
    for (const auto& [name, value] : args.options) {
        if (name == "output") request.output = value;
        if (name == "textures") request.textureFolder = value;
    }
    if (request.output.empty())
        return usageError("export: no output file given (-o OUT.gltf, OUT.glb or OUT.obj)");
    const std::string extension = lowerExtensionOf(request.output);
    if (extension != ".gltf" && extension != ".glb" && extension != ".obj")
        return usageError("export: the output's name ends in .gltf, .glb or .obj, not '" +
                          fileNameOf(request.output) + "'");

    Scene scene{};
    SceneReadError readError{};
    if (!readSceneFile(scene, request.input.c_str(), readError))
        return toolError(request.input + ": cannot read the scene file: " +
                         runErrorMessage(readError.error, readError.systemError));
    std::vector<ExportFile> files;
    try {
        const bool gltf = extension != ".obj";
        ExportScene prepared = prepareExportScene(std::move(scene), request, gltf);
        if (gltf)
            files.push_back({request.output, exportGltf(prepared, request, extension == ".glb")});
        else
            files = exportObj(prepared, request);
    } catch (const ExportFailure& failure) {
        return toolError(failure.file + ": " + failure.reason);
    }
    // Every file or none: the set replaces its targets only once each of them is written, and a
    // failure or a signal leaves every file as it was. The output's folder is made when missing.
    std::string error;
    const std::string folder = folderOf(request.output);
    if (!makeOutputFolder(folder, error)) return toolError(folder + ": cannot make the folder: " + error);
    OutputSet outputs;
    for (const ExportFile& file : files)
        if (addOutputFile(outputs, file.path, file.bytes, error) < 0)
            return toolError(file.path + ": cannot write: " + error);
    if (!commitOutputs(outputs, error))
        return toolError(outputs.files[static_cast<size_t>(outputs.failed)].name +
                         ": cannot write: " + error);
    return 0;
}
