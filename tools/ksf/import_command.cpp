// ksf import: a scene file from what 3D tools write (glTF 2.0, OBJ with MTL, FBX, COLLADA and the
// other formats assimp reads). assimp reads the model in a child process under limits (modelread.h),
// the scene is made from what it hands back (modelimport.h), then the images and the scene file are
// written as one set through the tools' output writer (tools/common/outputfiles.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "tools/common/args.h"
#include "tools/common/outputfiles.h"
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

// The folders of path that do not exist yet, the deepest first ("a/b/c" with only "a" there:
// "a/b/c", "a/b").
std::vector<std::string> missingFolders(std::string path) {
    std::vector<std::string> missing;
    struct stat info;
    while (!path.empty() && path != "." && path != "/" && lstat(path.c_str(), &info) != 0) {
        missing.push_back(path);
        const std::string parent = folderOf(path);
        if (parent == path) break;
        path = parent;
    }
    return missing;
}

// Makes folder when missing; folders made are added to made (the deepest first). False with the
// reason in error.
bool makeFolder(const std::string& folder, std::vector<std::string>& made, std::string& error) {
    const std::vector<std::string> missing = missingFolders(folder);
    if (!makeOutputFolder(folder, error)) return false;
    made.insert(made.begin(), missing.begin(), missing.end());
    return true;
}

// Writes the images into the texture folder and then the scene file, as one set: every file
// appears, or none does and every file that was there stays as it was. An image never replaces a
// different one of the same name: it takes the next free name (sky-2.jpg), the scene's materials
// name it so, and notes receives a line for each. The texture folder and the scene's folder are
// made when missing (and removed again when the import fails). False with the file and the reason
// of the failure.
bool writeImport(const ImportCommand& command, ImportResult& result, std::vector<std::string>& notes,
                 std::string& file, std::string& reason) {
    std::string error;
    std::vector<std::string> made;
    auto fail = [&](const std::string& failedFile, const std::string& why) {
        for (const std::string& folder : made) rmdir(folder.c_str()); // only what is still empty goes
        file = failedFile;
        reason = why;
        return false;
    };
    const bool texturesWritten = !command.textureFolder.empty();
    if (texturesWritten && !makeFolder(command.textureFolder, made, error))
        return fail(command.textureFolder, "cannot make the texture folder: " + error);
    if (!makeFolder(folderOf(command.output), made, error))
        return fail(folderOf(command.output), "cannot make the scene file's folder: " + error);

    OutputSet set;
    std::map<std::string, std::string> renamed; // texture name -> the name it is written under
    for (const ImportedTexture& t : texturesWritten ? result.textures : std::vector<ImportedTexture>()) {
        const std::string path = joinPath(command.textureFolder, t.name);
        std::string used;
        if (addUniqueOutputFile(set, path, t.bytes.data(), t.bytes.size(), used, error) < 0)
            return fail(path, "cannot write the texture: " + error);
        if (fileNameOf(used) != t.name) {
            renamed[t.name] = fileNameOf(used);
            notes.push_back(path + " holds another image: the scene's is " + used);
        }
    }
    for (Material& material : result.scene.materials) {
        const auto found = renamed.find(nameToString(material.textureName));
        if (found != renamed.end()) setName(material.textureName, found->second);
    }
    std::vector<uint8_t> bytes;
    if (!writeSceneToMemory(result.scene, bytes))
        return fail(command.output, "cannot write the scene file: inconsistent scene");
    if (addOutputFile(set, command.output, bytes, error) < 0)
        return fail(command.output, "cannot write the scene file: " + error);
    if (!commitOutputs(set, error)) {
        // set.failed names the output whose rename failed; the scene is the last one.
        const size_t failed = set.failed >= 0 ? static_cast<size_t>(set.failed) : set.files.size();
        const bool scene = failed + 1 >= set.files.size();
        return fail(scene ? command.output : set.files[failed].name,
                    (scene ? "cannot write the scene file: " : "cannot write the texture: ") + error);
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
    std::vector<std::string> notes;
    if (!writeImport(command, result, notes, file, reason)) return toolError(file + ": " + reason);
    for (const std::string& note : notes) warn(command.input, note);
    if (!result.textures.empty() && command.textureFolder.empty())
        warn(command.input, "no --texture-dir given: the scene's " + std::to_string(result.textures.size()) +
                                " texture image(s) are not written");
    return 0;
}
