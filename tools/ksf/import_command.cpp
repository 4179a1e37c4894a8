// ksf import: a scene file from what 3D tools write (glTF 2.0, OBJ with MTL, FBX, COLLADA and the
// other formats assimp reads). Meshes become objects in world coordinates, materials the material
// table with their base colour images copied or converted into a texture folder, and the first
// camera's animation the two camera tracks, with as few keys as keep the path on the sampled one.
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "engine/text.h"
#include "textures/imagelib.h"
#include "tools/common/args.h"
#include "tools/ksf/commands.h"
#include "tools/ksf/interchange.h"
#include "tools/ksf/trackfit.h"

namespace {

const double DEMO_FRAME_SECONDS = 0.0335;
const int32_t MAX_COUNT = 2147483647;
const float TRACK_TOLERANCE = 0.001f;          // of the scene's diagonal: how far the fitted path may stray
const float FRAMING_FIELD_OF_VIEW = 0.785398f; // 45 degrees, for the camera made for a file without one

struct ImportOptions {
    std::string input, output, textureFolder;
    double frameSeconds = DEMO_FRAME_SECONDS;
    int32_t frames = 0; // 0: the animation's length
    float scale = 1.0f;
};

// A failure of the import: the one line "ksf: FILE: reason".
struct ImportFailure {
    std::string file, reason;
};

void warn(const std::string& file, const std::string& text) {
    std::fprintf(stderr, "ksf: %s: warning: %s\n", file.c_str(), text.c_str());
}

// Text from assimp on one line.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? "unknown error" : text;
}

// A UTF-8 name as a name field: Windows-1250, cut at 255 bytes, with a warning for either loss.
void setConvertedName(NameField& field, const std::string& utf8, const std::string& what,
                      const std::string& file) {
    std::string bytes = utf8ToCp1250(utf8);
    if (cp1250ToUtf8(bytes) != utf8)
        warn(file, what + " '" + utf8 + "': characters that Windows-1250 lacks became '?'");
    if (bytes.size() > 255) {
        bytes.resize(255);
        warn(file, what + " '" + utf8 + "' cut to 255 bytes");
    }
    setName(field, bytes);
}

// What the import makes of the file's images: one output image per source, named in the folder.
struct TextureOutput {
    std::string name;           // file name in the texture folder, as the scene refers to it
    std::vector<uint8_t> bytes; // the file to write
};

struct Importer {
    ImportOptions options;
    const aiScene* source = nullptr;
    std::string modelFolder; // where the file's relative texture paths start
    bool isGltf = false;     // assimp's glTF reader has its own camera conventions
    Scene scene{};
    std::map<unsigned, int32_t> materialIndex;          // assimp material -> scene material
    std::map<std::string, std::string> textureBySource; // source key -> output name ("" = none)
    std::vector<TextureOutput> textures;
    Vec3 low{}, high{}; // bounding box of every vertex
    bool anyVertex = false;
};

// Resolves a texture path of the file inside the model's folder. Paths that lead out of it
// (absolute, or through "..") are not followed: the file name alone is looked for beside the model.
std::string resolveTexturePath(Importer& im, std::string path) {
    namespace fs = std::filesystem;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(fs::absolute(im.modelFolder, ec), ec);
    auto inside = [&](const fs::path& candidate) {
        std::error_code e;
        fs::path full = fs::weakly_canonical(candidate, e);
        if (e) return std::string();
        auto r = root.begin(), f = full.begin();
        for (; r != root.end(); ++r, ++f)
            if (f == full.end() || *r != *f) return std::string();
        return full.string();
    };
    fs::path given(path);
    std::string found;
    if (!given.is_absolute()) found = inside(root / given);
    if (!found.empty()) return found;
    const std::string bare = fileNameOf(path);
    found = inside(root / bare);
    if (!found.empty() && fs::exists(found, ec)) {
        warn(im.options.input, "texture path '" + path + "' leads out of the model's folder; using '" + bare +
                                   "' beside the model");
        return found;
    }
    warn(im.options.input, "texture path '" + path + "' leads out of the model's folder; not followed");
    return "";
}

// Only letters, digits, '.', '-' and '_' go into texture file names, so a name means the same on
// every system and in the scene's Windows-1250.
std::string safeTextureStem(const std::string& stem) {
    std::string safe;
    for (char c : stem) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.';
        safe += plain ? c : '_';
    }
    if (safe.size() > 200) safe.resize(200);
    return safe.empty() || safe[0] == '.' ? "texture" + safe : safe;
}

// The texture of one material: decoded, written as TGA (alpha used) or JPEG, named uniquely.
// Returns the name the scene gives it, "" when there is no usable image (warned).
std::string importTexture(Importer& im, const aiString& sourcePath, bool opaque) {
    const std::string path = sourcePath.C_Str();
    std::string key, stem, sourceFile;
    std::vector<uint8_t> fileBytes;
    TxImage* image = nullptr;
    std::vector<uint8_t> rawPixels; // uncompressed embedded textures
    int width = 0, height = 0;
    bool hasAlphaChannel = false;

    const aiTexture* embedded = im.source->GetEmbeddedTexture(path.c_str());
    if (embedded) {
        key = "embedded:" + path;
        stem = embedded->mFilename.length ? stemOf(embedded->mFilename.C_Str()) : "texture";
        if (embedded->mHeight == 0) {
            image = txLoadFromMemory(embedded->pcData, embedded->mWidth);
        } else {
            width = static_cast<int>(embedded->mWidth);
            height = static_cast<int>(embedded->mHeight);
            rawPixels.resize(static_cast<size_t>(width) * height * 4);
            for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
                const aiTexel& t = embedded->pcData[i];
                rawPixels[i * 4] = t.r, rawPixels[i * 4 + 1] = t.g, rawPixels[i * 4 + 2] = t.b,
                              rawPixels[i * 4 + 3] = t.a;
            }
            hasAlphaChannel = true;
        }
    } else {
        sourceFile = resolveTexturePath(im, path);
        if (sourceFile.empty()) return "";
        key = "file:" + sourceFile;
        stem = stemOf(sourceFile);
    }
    // The same image used opaque and with alpha makes two outputs.
    key += opaque ? ":opaque" : "";
    auto known = im.textureBySource.find(key);
    if (known != im.textureBySource.end()) return known->second;

    if (!embedded) {
        std::string error;
        if (!readFileWhole(sourceFile, fileBytes, error)) {
            warn(im.options.input, "texture '" + path + "' cannot be read: " + error);
            im.textureBySource[key] = "";
            return "";
        }
        image = txLoadFromMemory(fileBytes.data(), fileBytes.size());
    }
    if (rawPixels.empty()) {
        if (!image) {
            warn(im.options.input, "texture '" + path + "' is not an image that can be read");
            im.textureBySource[key] = "";
            return "";
        }
        width = image->width, height = image->height;
        rawPixels.assign(image->pixels, image->pixels + image->dataSize);
        hasAlphaChannel = image->alpha != 0;
        txFree(image);
    }
    bool alphaUsed = false;
    if (hasAlphaChannel && !opaque)
        for (size_t i = 3; i < rawPixels.size() && !alphaUsed; i += 4) alphaUsed = rawPixels[i] != 255;

    // A JPEG without alpha, or a TGA whose alpha is used, is copied as it is.
    const std::string extension = embedded ? "" : lowerExtensionOf(sourceFile);
    const bool isJpeg = extension == ".jpg" || extension == ".jpeg";
    TextureOutput out;
    std::string outExtension = alphaUsed ? ".tga" : ".jpg";
    if ((isJpeg && !alphaUsed) || (extension == ".tga" && alphaUsed)) {
        out.bytes = fileBytes;
        outExtension = extension;
    } else if (!(alphaUsed ? encodeTga(width, height, rawPixels.data(), out.bytes)
                           : encodeJpeg(width, height, rawPixels.data(), out.bytes))) {
        warn(im.options.input, "texture '" + path + "' cannot be converted");
        im.textureBySource[key] = "";
        return "";
    }
    // Distinct sources that share a name get -2, -3, ... appended.
    const std::string base = safeTextureStem(stem);
    out.name = base + outExtension;
    for (int n = 2;; ++n) {
        bool taken = false;
        for (const TextureOutput& t : im.textures) taken = taken || t.name == out.name;
        if (!taken) break;
        out.name = base + "-" + std::to_string(n) + outExtension;
    }
    im.textureBySource[key] = out.name;
    im.textures.push_back(std::move(out));
    return im.textures.back().name;
}

// The scene material for assimp material index, made on first use.
int32_t importMaterial(Importer& im, unsigned index) {
    auto known = im.materialIndex.find(index);
    if (known != im.materialIndex.end()) return known->second;
    const aiMaterial* source = index < im.source->mNumMaterials ? im.source->mMaterials[index] : nullptr;
    Material material{};
    material.uScale = material.vScale = 1.0f;
    if (source) {
        aiString alphaMode;
        const bool hasMode = source->Get("$mat.gltf.alphaMode", 0, 0, alphaMode) == AI_SUCCESS;
        const std::string mode = hasMode ? alphaMode.C_Str() : "";
        float opacity = 1.0f;
        source->Get(AI_MATKEY_OPACITY, opacity);
        const bool blends = mode == "BLEND" || mode == "MASK" || opacity < 1.0f ||
                            source->GetTextureCount(aiTextureType_OPACITY) > 0;
        material.hasAlpha = blends ? 1 : 0;

        aiColor3D emissive(0, 0, 0);
        source->Get(AI_MATKEY_COLOR_EMISSIVE, emissive);
        float strength = 1.0f;
        source->Get(AI_MATKEY_EMISSIVE_INTENSITY, strength);
        const float intensity = std::max({emissive.r, emissive.g, emissive.b}) * strength;
        material.additiveIntensity = std::isfinite(intensity) && intensity > 0.0f ? intensity : 0.0f;

        aiString texturePath;
        if (source->GetTexture(aiTextureType_BASE_COLOR, 0, &texturePath) == AI_SUCCESS ||
            source->GetTexture(aiTextureType_DIFFUSE, 0, &texturePath) == AI_SUCCESS) {
            const std::string name = importTexture(im, texturePath, hasMode && mode == "OPAQUE");
            setName(material.textureName, name);
        }
    }
    const int32_t added = static_cast<int32_t>(im.scene.materials.size());
    im.scene.materials.push_back(material);
    im.materialIndex[index] = added;
    return added;
}

Vec3 transformPoint(const aiMatrix4x4& m, const aiVector3D& v, float scale) {
    const aiVector3D w = m * v;
    Vec3 p = fromYUp(w.x, w.y, w.z);
    return Vec3{p.x * scale, p.y * scale, p.z * scale};
}

void importMesh(Importer& im, const aiMesh* mesh, const aiNode* node, const aiMatrix4x4& world) {
    if (im.scene.objects.size() >= static_cast<size_t>(MAX_COUNT))
        throw ImportFailure{im.options.input, "more than 2147483647 objects"};
    std::string name = mesh->mName.C_Str();
    if (name.empty()) name = node->mName.C_Str();
    if (name.empty()) name = "object " + std::to_string(im.scene.objects.size());
    if (mesh->mNumVertices > static_cast<unsigned>(MAX_COUNT) ||
        mesh->mNumFaces > static_cast<unsigned>(MAX_COUNT))
        throw ImportFailure{im.options.input,
                            "mesh '" + name + "' has more than 2147483647 vertices or faces"};

    SceneObject object{};
    setConvertedName(object.name, name, "name", im.options.input);
    bool visible = true;
    if (node->mMetaData) node->mMetaData->Get("visible", visible);
    object.visible = visible ? 1 : 0;

    // A mirroring transform turns the faces over; swapping two corners keeps them counter-clockwise.
    const bool mirrored = (world.Determinant() < 0) != (im.options.scale < 0);
    size_t skipped = 0;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices != 3) {
            ++skipped;
            continue;
        }
        Face out{static_cast<int32_t>(face.mIndices[0]), static_cast<int32_t>(face.mIndices[1]),
                 static_cast<int32_t>(face.mIndices[2])};
        if (mirrored) std::swap(out.b, out.c);
        object.faces.push_back(out);
    }
    if (object.faces.empty()) throw ImportFailure{im.options.input, "mesh '" + name + "' has no faces"};
    if (skipped)
        warn(im.options.input,
             "mesh '" + name + "': " + std::to_string(skipped) + " points and lines left out");

    Vec3 low{}, high{};
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
        const Vec3 p = transformPoint(world, mesh->mVertices[v], im.options.scale);
        object.vertices.push_back(p);
        if (v == 0) low = high = p;
        low = Vec3{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = Vec3{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    object.center = Vec3{(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    if (!im.anyVertex) im.low = low, im.high = high, im.anyVertex = true;
    im.low = Vec3{std::min(im.low.x, low.x), std::min(im.low.y, low.y), std::min(im.low.z, low.z)};
    im.high = Vec3{std::max(im.high.x, high.x), std::max(im.high.y, high.y), std::max(im.high.z, high.z)};

    object.vertexCount = static_cast<int32_t>(object.vertices.size());
    object.faceCount = static_cast<int32_t>(object.faces.size());
    if (mesh->HasVertexColors(0)) {
        object.hasFaceColor = 1;
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            const aiColor4D& c = mesh->mColors[0][v];
            auto unit = [](float x) { return std::isfinite(x) ? std::min(std::max(x, 0.0f), 1.0f) : 0.0f; };
            object.colorVertices.push_back(Vec3{unit(c.r), unit(c.g), unit(c.b)});
        }
        object.colorFaces = object.faces;
        object.colorVertexCount = object.vertexCount;
        object.colorFaceCount = object.faceCount;
    }

    object.materialIndex = importMaterial(im, mesh->mMaterialIndex);
    const bool textured =
        im.scene.materials[static_cast<size_t>(object.materialIndex)].textureName.length > 0;
    if (textured && !mesh->HasTextureCoords(0))
        warn(im.options.input, "mesh '" + name + "' has no texture coordinates; drawn without its texture");
    if (textured && mesh->HasTextureCoords(0)) {
        object.hasTexture = 1;
        for (unsigned v = 0; v < mesh->mNumVertices; ++v)
            object.textureVertices.push_back(
                TexCoord{mesh->mTextureCoords[0][v].x, mesh->mTextureCoords[0][v].y});
        object.textureFaces = object.faces;
        object.textureVertexCount = object.vertexCount;
        object.textureFaceCount = object.faceCount;
    }
    im.scene.objects.push_back(std::move(object));
}

void importNode(Importer& im, const aiNode* node, const aiMatrix4x4& parent) {
    const aiMatrix4x4 world = parent * node->mTransformation;
    for (unsigned i = 0; i < node->mNumMeshes; ++i)
        if (node->mMeshes[i] < im.source->mNumMeshes)
            importMesh(im, im.source->mMeshes[node->mMeshes[i]], node, world);
    for (unsigned i = 0; i < node->mNumChildren; ++i) importNode(im, node->mChildren[i], world);
}

// The value of a key list at time (ticks): linear between keys, the end keys outside them.
template <typename Key, typename Value, typename Mix>
Value sampleKeys(const Key* keys, unsigned count, double time, Value rest, Mix mix) {
    if (count == 0) return rest;
    if (time <= keys[0].mTime) return keys[0].mValue;
    for (unsigned i = 0; i + 1 < count; ++i)
        if (time < keys[i + 1].mTime) {
            const double span = keys[i + 1].mTime - keys[i].mTime;
            const float t = span > 0 ? static_cast<float>((time - keys[i].mTime) / span) : 0.0f;
            return mix(keys[i].mValue, keys[i + 1].mValue, t);
        }
    return keys[count - 1].mValue;
}

// The local transform of node at time (ticks) under animation (may be null).
aiMatrix4x4 animatedTransform(const aiNode* node, const aiAnimation* animation, double time) {
    const aiNodeAnim* channel = nullptr;
    for (unsigned i = 0; animation && i < animation->mNumChannels; ++i)
        if (animation->mChannels[i]->mNodeName == node->mName) channel = animation->mChannels[i];
    if (!channel) return node->mTransformation;
    aiVector3D restScale, restPosition;
    aiQuaternion restRotation;
    node->mTransformation.Decompose(restScale, restRotation, restPosition);
    auto lerp = [](const aiVector3D& a, const aiVector3D& b, float t) { return a + (b - a) * t; };
    auto slerp = [](const aiQuaternion& a, const aiQuaternion& b, float t) {
        aiQuaternion out;
        aiQuaternion::Interpolate(out, a, b, t);
        return out.Normalize();
    };
    const aiVector3D position =
        sampleKeys(channel->mPositionKeys, channel->mNumPositionKeys, time, restPosition, lerp);
    const aiQuaternion rotation =
        sampleKeys(channel->mRotationKeys, channel->mNumRotationKeys, time, restRotation, slerp);
    const aiVector3D scale =
        sampleKeys(channel->mScalingKeys, channel->mNumScalingKeys, time, restScale, lerp);
    return aiMatrix4x4(scale, rotation, position);
}

bool animates(const aiAnimation* animation, const aiNode* node) {
    for (; node; node = node->mParent)
        for (unsigned i = 0; i < animation->mNumChannels; ++i)
            if (animation->mChannels[i]->mNodeName == node->mName) return true;
    return false;
}

void importCamera(Importer& im) {
    Scene& scene = im.scene;
    const Vec3 centre{(im.low.x + im.high.x) / 2, (im.low.y + im.high.y) / 2, (im.low.z + im.high.z) / 2};
    const float dx = im.high.x - im.low.x, dy = im.high.y - im.low.y, dz = im.high.z - im.low.z;
    float radius = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
    if (!(radius > 0.0f) || !std::isfinite(radius)) radius = 1.0f;
    const float tolerance = TRACK_TOLERANCE * 2 * radius;

    std::vector<Vec3> positions, targets;
    int animationFrames = 0;
    if (im.source->mNumCameras == 0) {
        // A camera in front, to the right and above, far enough for the whole scene to fit.
        scene.fieldOfView = FRAMING_FIELD_OF_VIEW;
        const float distance = radius / std::sin(FRAMING_FIELD_OF_VIEW / 2) * 1.1f;
        const float ux = 0.5f, uy = -0.8f, uz = 0.35f;
        const float length = std::sqrt(ux * ux + uy * uy + uz * uz);
        positions.push_back(Vec3{centre.x + ux / length * distance, centre.y + uy / length * distance,
                                 centre.z + uz / length * distance});
        targets.push_back(centre);
        scene.nearPlane = std::max(distance - radius, distance * 0.01f) * 0.5f;
        scene.farPlane = (distance + radius) * 2.0f;
    } else {
        const aiCamera* camera = im.source->mCameras[0];
        const aiNode* node = im.source->mRootNode->FindNode(camera->mName);
        const aiNode* aim = im.source->mRootNode->FindNode(
            (std::string(camera->mName.C_Str()) + CAMERA_TARGET_SUFFIX).c_str());
        // assimp's glTF reader gives the full horizontal angle as yfov times the aspect ratio and
        // copies the node's translation into the camera's position; the others give the full
        // horizontal angle and a position relative to the node.
        const float aspect = camera->mAspect > 0 ? camera->mAspect : (im.isGltf ? 1.0f : 16.0f / 9.0f);
        float fieldOfView = im.isGltf ? camera->mHorizontalFOV / aspect
                                      : 2.0f * std::atan(std::tan(camera->mHorizontalFOV / 2) / aspect);
        if (!(fieldOfView > 0.0f && fieldOfView < 3.1f)) fieldOfView = FRAMING_FIELD_OF_VIEW;
        scene.fieldOfView = fieldOfView;
        scene.nearPlane = camera->mClipPlaneNear * im.options.scale;
        scene.farPlane = camera->mClipPlaneFar * im.options.scale;
        if (!(scene.nearPlane > 0.0f) || !std::isfinite(scene.nearPlane)) scene.nearPlane = radius * 0.01f;
        if (!(scene.farPlane > scene.nearPlane) || !std::isfinite(scene.farPlane))
            scene.farPlane = scene.nearPlane * 10000.0f;

        const aiVector3D eye = im.isGltf ? aiVector3D(0, 0, 0) : camera->mPosition;
        aiVector3D look = camera->mLookAt;
        if (look.Length() == 0) look = aiVector3D(0, 0, -1);
        look.Normalize();

        const aiAnimation* animation = nullptr;
        for (unsigned i = 0; node && i < im.source->mNumAnimations && !animation; ++i)
            if (animates(im.source->mAnimations[i], node) ||
                (aim && animates(im.source->mAnimations[i], aim)))
                animation = im.source->mAnimations[i];
        double ticksPerSecond = 25.0, durationSeconds = 0.0;
        if (animation) {
            if (animation->mTicksPerSecond > 0) ticksPerSecond = animation->mTicksPerSecond;
            durationSeconds = animation->mDuration / ticksPerSecond;
            animationFrames = static_cast<int>(std::ceil(durationSeconds / im.options.frameSeconds - 1e-6));
        }
        const int lastSample =
            animation
                ? (im.options.frames > 0 ? std::min(animationFrames, im.options.frames) : animationFrames)
                : 0;
        // The target is the camera's target node when there is one, else it lies on the line of
        // sight, as far as the scene's centre was at the start.
        float targetDistance = 0;
        auto worldAt = [&](const aiNode* of, double ticks) {
            aiMatrix4x4 world;
            for (const aiNode* n = of; n; n = n->mParent)
                world = animatedTransform(n, animation, ticks) * world;
            return world;
        };
        for (int frame = 0; frame <= lastSample; ++frame) {
            const double ticks = frame * im.options.frameSeconds * ticksPerSecond;
            const aiMatrix4x4 world = worldAt(node, ticks);
            const Vec3 position = transformPoint(world, eye, im.options.scale);
            aiMatrix3x3 turn(world);
            aiVector3D direction = turn * look;
            direction.Normalize();
            const Vec3 d = fromYUp(direction.x, direction.y, direction.z);
            if (frame == 0) {
                const float cx = centre.x - position.x, cy = centre.y - position.y,
                            cz = centre.z - position.z;
                targetDistance = std::max(std::sqrt(cx * cx + cy * cy + cz * cz), radius);
            }
            positions.push_back(position);
            if (aim)
                targets.push_back(transformPoint(worldAt(aim, ticks), aiVector3D(0, 0, 0), im.options.scale));
            else
                targets.push_back(Vec3{position.x + d.x * targetDistance, position.y + d.y * targetDistance,
                                       position.z + d.z * targetDistance});
        }
    }
    scene.frameCount = im.options.frames > 0 ? im.options.frames : std::max(animationFrames, 1);
    scene.positionKeys = fitCameraTrack(positions, 0, scene.frameCount, tolerance);
    scene.targetKeys = fitCameraTrack(targets, 0, scene.frameCount, tolerance);
    scene.positionKeyCount = static_cast<int32_t>(scene.positionKeys.size());
    scene.targetKeyCount = static_cast<int32_t>(scene.targetKeys.size());
}

void importScene(Importer& im) {
    Assimp::Importer reader;
    // Lines and points are reported, not turned into anything.
    im.source = reader.ReadFile(im.options.input, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
    if (!im.source) throw ImportFailure{im.options.input, oneLine(reader.GetErrorString())};
    if (!im.source->mRootNode || im.source->mNumMeshes == 0)
        throw ImportFailure{im.options.input, "the file holds no meshes"};
    aiString format;
    if (im.source->mMetaData && im.source->mMetaData->Get("SourceAsset_Format", format))
        im.isGltf = std::strstr(format.C_Str(), "glTF") != nullptr;
    im.modelFolder = folderOf(im.options.input);

    Scene& scene = im.scene;
    scene.versionMajor = 1;
    scene.frameDivisor = 1;
    setConvertedName(scene.name, stemOf(im.options.input), "scene name", im.options.input);
    importNode(im, im.source->mRootNode, aiMatrix4x4());
    if (scene.objects.empty())
        throw ImportFailure{im.options.input, "the file's meshes are in no node of its scene"};
    scene.objectCount = static_cast<int32_t>(scene.objects.size());
    scene.hasMaterials = 1;
    scene.materialCount = static_cast<int32_t>(scene.materials.size());
    importCamera(im);
}

// Writes the images, then the scene; a scene that cannot be written takes its new images with it.
void writeImport(Importer& im) {
    std::string error;
    std::vector<std::string> written;
    for (const TextureOutput& t :
         im.options.textureFolder.empty() ? std::vector<TextureOutput>() : im.textures) {
        const std::string path = joinPath(im.options.textureFolder, t.name);
        if (!writeFileWhole(path, t.bytes, error)) {
            for (const std::string& w : written) std::remove(w.c_str());
            throw ImportFailure{path, "cannot write the texture: " + error};
        }
        written.push_back(path);
    }
    std::vector<uint8_t> bytes;
    if (!writeSceneToMemory(im.scene, bytes) || !writeFileWhole(im.options.output, bytes, error)) {
        for (const std::string& w : written) std::remove(w.c_str());
        throw ImportFailure{im.options.output,
                            "cannot write the scene file: " + (error.empty() ? "inconsistent scene" : error)};
    }
    if (!im.textures.empty() && im.options.textureFolder.empty())
        warn(im.options.input, "no --texture-dir given: the scene's " + std::to_string(im.textures.size()) +
                                   " texture image(s) are not written");
}

} // namespace

int runImport(int argc, char** argv) {
    ParsedArgs args{};
    int exitCode = 0;
    std::vector<char*> arguments = expandOutputShorthand(argc, argv);
    const std::vector<OptionDef> definitions = {
        {"output", true}, {"texture-dir", true}, {"fps", true}, {"frames", true}, {"scale", true}};
    if (!startCommand(static_cast<int>(arguments.size()), arguments.data(), definitions, {"input file"},
                      false, args, exitCode))
        return exitCode;

    Importer im;
    im.options.input = args.positional[0];
    for (const auto& [name, value] : args.options) {
        float number = 0.0f;
        int32_t whole = 0;
        if (name == "output") {
            im.options.output = value;
        } else if (name == "texture-dir") {
            im.options.textureFolder = value;
        } else if (name == "fps") {
            if (!parseFrame(value, number) || !(number > 0.0f) || number > 100000.0f)
                return usageError(std::string("import: --fps needs a number above 0, not '") + value + "'");
            im.options.frameSeconds = 1.0 / number;
        } else if (name == "frames") {
            if (!parseInt32(value, whole) || whole < 1)
                return usageError(std::string("import: --frames needs a whole number from 1, not '") + value +
                                  "'");
            im.options.frames = whole;
        } else if (name == "scale") {
            if (!parseFrame(value, number) || number == 0.0f)
                return usageError(std::string("import: --scale needs a finite number other than 0, not '") +
                                  value + "'");
            im.options.scale = number;
        }
    }
    if (im.options.output.empty()) return usageError("import: no output file given (-o OUT.ksf)");

    try {
        importScene(im);
        writeImport(im);
    } catch (const ImportFailure& failure) {
        return toolError(failure.file + ": " + failure.reason);
    } catch (const std::exception& failure) {
        return toolError(im.options.input + ": " + failure.what());
    }
    return 0;
}
