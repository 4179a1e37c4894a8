// ksf import: a scene file from what 3D tools write (glTF 2.0, OBJ with MTL, FBX, COLLADA and the
// other formats assimp reads). assimp reads the model in a child process under limits (modelread.h),
// the scene is made from what it hands back (modelimport.h), then the images and the scene file are
// written.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/args.h"
#include "tools/ksf/commands.h"
#include "tools/ksf/interchange.h"
#include "tools/ksf/modelimport.h"
#include "tools/ksf/modelread.h"

namespace {

struct ImportCommand {
    std::string input, output, textureFolder;
    ImportOptions options;
};

void warn(const std::string& file, const std::string& text) {
    std::fprintf(stderr, "ksf: %s: warning: %s\n", file.c_str(), text.c_str());
}

// Writes the images, then the scene; a scene that cannot be written takes its new images with it.
// False with the file and the reason of the failure.
bool writeImport(const ImportCommand& command, const ImportResult& result, std::string& file,
                 std::string& reason) {
    std::string error;
    std::vector<std::string> written;
    for (const ImportedTexture& t :
         command.textureFolder.empty() ? std::vector<ImportedTexture>() : result.textures) {
        const std::string path = joinPath(command.textureFolder, t.name);
        if (!writeFileWhole(path, t.bytes, error)) {
            for (const std::string& w : written) std::remove(w.c_str());
            file = path;
            reason = "cannot write the texture: " + error;
            return false;
        }
        written.push_back(path);
    }
    std::vector<uint8_t> bytes;
    if (!writeSceneToMemory(result.scene, bytes) || !writeFileWhole(command.output, bytes, error)) {
        for (const std::string& w : written) std::remove(w.c_str());
        file = command.output;
        reason = "cannot write the scene file: " + (error.empty() ? "inconsistent scene" : error);
        return false;
    }
    return true;
}

} // namespace

int runImport(int argc, char** argv) {
    ParsedArgs args{};
    int exitCode = 0;
    if (!startCommand(argc, argv, commandOptions("import"), {"input file"}, false, args, exitCode))
        return exitCode;

    ImportCommand command;
    command.input = args.positional[0];
    for (const auto& [name, value] : args.options) {
        float number = 0.0f;
        int32_t whole = 0;
        if (name == "output") {
            command.output = value;
        } else if (name == "texture-dir") {
            command.textureFolder = value;
        } else if (name == "fps") {
            if (!parseFrame(value, number) || !(number > 0.0f) || number > 100000.0f)
                return usageError(std::string("import: --fps needs a number above 0, not '") + value + "'");
            command.options.frameSeconds = 1.0 / number;
        } else if (name == "frames") {
            if (!parseInt32(value, whole) || whole < 1)
                return usageError(std::string("import: --frames needs a whole number from 1, not '") + value +
                                  "'");
            command.options.frames = whole;
        } else if (name == "scale") {
            if (!parseFrame(value, number) || number == 0.0f)
                return usageError(std::string("import: --scale needs a finite number other than 0, not '") +
                                  value + "'");
            command.options.scale = number;
        }
    }
    if (command.output.empty()) return usageError("import: no output file given (-o OUT.ksf)");

    const ModelFiles files{folderOf(command.input), nullptr};
    Model model{};
    std::string error;
    const bool read = readModel(files, command.input, defaultModelReadLimits(), model, error);
    for (const std::string& warning : model.warnings) warn(command.input, warning);
    if (!read) return toolError(command.input + ": " + error);
    ImportResult result{};
    const bool imported = importModel(model, files, command.input, command.options, result, error);
    for (const std::string& warning : result.warnings) warn(command.input, warning);
    if (!imported) return toolError(command.input + ": " + error);

    std::string file, reason;
    if (!writeImport(command, result, file, reason)) return toolError(file + ": " + reason);
    if (!result.textures.empty() && command.textureFolder.empty())
        warn(command.input, "no --texture-dir given: the scene's " + std::to_string(result.textures.size()) +
                                " texture image(s) are not written");
    return 0;
}
