// ksf import's work on a model record (model.h): every mesh of the node tree an object in world
// coordinates, the materials used with their base colour images (decoded, to be written as TGA or
// JPEG), the first camera's animation sampled and fitted into the two camera tracks. Makes no
// file; the images are read from the model's files (modelfiles.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "demo/demoloop.h"
#include "engine/scene.h"
#include "tools/ksf/model.h"
#include "tools/ksf/modelfiles.h"

// The most demo frames a camera animation is sampled at (about 9 h 18 min of the demo's frames).
const int32_t MAX_SAMPLED_FRAMES = 1000000;

struct ImportOptions {
    double frameSeconds = DEMO_FRAME_MS / 1000.0; // the time between camera samples
    int32_t frames = 0;                           // the scene's length in frames; 0: the animation's
    float scale = 1.0f;                           // multiplies every coordinate and the planes
};

struct ImportedTexture {
    std::string name;           // file name in the texture folder, as the scene's material names it
    std::vector<uint8_t> bytes; // the file to write
};

struct ImportResult {
    Scene scene;
    std::vector<ImportedTexture> textures; // one per image used (two when used opaque and blended)
    std::vector<std::string> warnings;     // one line each, without the file name
};

// The scene of model, read from a file of files called sceneName (its stem names the scene).
// False with a one-line reason in error for a model that cannot become a scene: no meshes, a mesh
// without faces, more than a scene holds, a camera animation that cannot be sampled.
bool importModel(const Model& model, const ModelFiles& files, const std::string& sceneName,
                 const ImportOptions& options, ImportResult& result, std::string& error);

// The texture folder's name for an image whose file (or own) name has the stem given: only letters,
// digits, '.', '-' and '_', so that a name means the same on every system and in Windows-1250;
// at most 200 bytes; never hidden.
std::string safeTextureStem(const std::string& stem);
