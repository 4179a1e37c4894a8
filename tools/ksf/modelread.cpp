// assimp's scene flattened into the model record, read through an IO system of our own that keeps
// to the model's files (see modelread.h). Whatever assimp hands over is checked for null pointers
// and indexes out of range here: its validation step catches most, not all.
#include "tools/ksf/modelread.h"

#include <assimp/DefaultLogger.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <unordered_set>
#include <utility>

namespace {

// The largest image held in a model that is taken, in texels (the image library decodes no more).
const uint64_t MAX_EMBEDDED_TEXELS = uint64_t{8192} * 8192;

// A file read whole, handed to assimp.
class ModelStream : public Assimp::IOStream {
  public:
    explicit ModelStream(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
    // Counts in whole items, as fread does: with 10 bytes left, size 4 and count 5 it copies 2
    // items (8 bytes) and returns 2, leaving the last 2 bytes unread. Dividing the bytes left by
    // size, rather than multiplying size by count, keeps a huge request from overflowing.
    size_t Read(void* buffer, size_t size, size_t count) override {
        if (size == 0 || count == 0 || !buffer) return 0;
        const size_t items = std::min(count, (bytes.size() - at) / size);
        if (items) std::memcpy(buffer, bytes.data() + at, items * size);
        at += items * size;
        return items;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    // From the end, the offset counts backwards; from the start or the current position it counts
    // forwards. A failed seek leaves the position as it was.
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        const size_t base = origin == aiOrigin_SET ? 0 : origin == aiOrigin_CUR ? at : bytes.size();
        if (origin == aiOrigin_END) {
            if (offset > bytes.size()) return aiReturn_FAILURE;
            at = bytes.size() - offset;
            return aiReturn_SUCCESS;
        }
        // Compared with the room left, because base + offset could wrap. At 40 in a file of 100
        // bytes an offset of 60 lands on the end and 61 fails.
        if (offset > bytes.size() - base) return aiReturn_FAILURE;
        at = base + offset;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return at; }
    size_t FileSize() const override { return bytes.size(); }
    void Flush() override {}

  private:
    std::vector<uint8_t> bytes;
    // Never beyond bytes.size(): Read and Seek both keep to that, and both subtract it from the
    // size without a check of their own.
    size_t at = 0;
};

// assimp's files: the model's files only, read only. Warnings about paths that lead out of the
// model's folder are kept, once each, for the model record.
class ModelIOSystem : public Assimp::IOSystem {
  public:
    // Both references are kept, so the file set and the list of warnings must outlive the importer
    // that owns this handler.
    ModelIOSystem(const ModelFiles& files, std::vector<std::string>& warnings)
        : files(files), warnings(warnings) {}
    // A question about a path leaves no trace: the warning is dropped here, and Open reports it if
    // assimp goes on to open the path.
    bool Exists(const char* path) const override {
        std::string relative, warning;
        return path && resolveReaderPath(files, path, relative, warning) && modelFileExists(files, relative);
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* path, const char* mode) override {
        // A mode that could write, append or update is refused before the path is even resolved.
        if (!path || (mode && std::strpbrk(mode, "wa+"))) return nullptr;
        std::string relative, warning, error;
        const bool found = resolveReaderPath(files, path, relative, warning);
        if (!warning.empty() && reported.insert(warning).second) warnings.push_back("file " + warning);
        std::vector<uint8_t> bytes;
        if (!found || !readModelFile(files, relative, bytes, error)) {
            // assimp looks for files that may not be there; only other failures are worth a word.
            if (found && error != std::strerror(ENOENT) && reported.insert(relative).second)
                warnings.push_back("file '" + std::string(path) + "' cannot be read: " + error);
            return nullptr;
        }
        // assimp holds the stream from here on and hands it back through Close, which deletes it.
        return new ModelStream(std::move(bytes));
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

  private:
    const ModelFiles& files;
    std::vector<std::string>& warnings;
    // Holds the texts of path warnings as well as the relative names of files that could not be
    // read; insert tells whether one is new.
    std::set<std::string> reported;
};

void copyVector(const aiVector3D& v, float out[3]) {
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

void flattenNodes(const aiScene* scene, Model& model) {
    // Depth first without recursion (files nest deeper than a stack holds), each node once.
    std::vector<std::pair<const aiNode*, int32_t>> pending = {{scene->mRootNode, -1}};
    // A node reached a second time, through a shared child or a cycle, is skipped and keeps its
    // first parent. Without this a cycle would go on until the node limit.
    std::unordered_set<const aiNode*> seen;
    while (!pending.empty()) {
        // Copied out of the stack, since pop_back destroys the entry and the pushes below may move
        // the rest.
        const auto [node, parent] = pending.back();
        pending.pop_back();
        if (!node || !seen.insert(node).second || model.nodes.size() >= static_cast<size_t>(INT32_MAX))
            continue;
        ModelNode out{};
        out.name = node->mName.C_Str();
        const aiMatrix4x4& m = node->mTransformation;
        // Written out row by row, so the translation (a4, b4, c4) lands in elements 3, 7 and 11.
        const float transform[16] = {m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4,
                                     m.c1, m.c2, m.c3, m.c4, m.d1, m.d2, m.d3, m.d4};
        std::memcpy(out.transform, transform, sizeof transform);
        out.parent = parent;
        // An index beyond the scene's meshes is dropped and the node keeps its others; unlike a
        // bad vertex index, it does not fail the read.
        for (unsigned i = 0; node->mMeshes && i < node->mNumMeshes; ++i)
            if (node->mMeshes[i] < scene->mNumMeshes) out.meshes.push_back(node->mMeshes[i]);
        bool visible = true;
        // Three states: 1 or 0 when the file says so, -1 when the node has no such entry, so that
        // "not stated" stays distinct from "hidden".
        out.visible = node->mMetaData && node->mMetaData->Get("visible", visible) ? (visible ? 1 : 0) : -1;
        const int32_t index = static_cast<int32_t>(model.nodes.size());
        model.nodes.push_back(std::move(out));
        // Pushed last child first, so the first child is popped first. A root with children A and
        // B gives root, A, everything below A, then B. A node is stored before its children are
        // pushed, so a parent's index is lower than its child's.
        for (unsigned i = node->mNumChildren; node->mChildren && i > 0; --i)
            pending.emplace_back(node->mChildren[i - 1], index);
    }
}

bool flattenMesh(const aiMesh* mesh, ModelMesh& out, std::string& error) {
    out = ModelMesh{};
    // Counts as success and leaves an empty record in place, so that the indexes of the meshes
    // after it still fit what the nodes name.
    if (!mesh) return true; // a mesh that is not there: no faces
    out.name = mesh->mName.C_Str();
    // Without a vertex array the count is 0, whatever the mesh claims, so the first triangle fails
    // the index check below instead of reading through a null pointer.
    const unsigned vertices = mesh->mVertices ? mesh->mNumVertices : 0;
    for (unsigned v = 0; v < vertices; ++v)
        out.vertices.push_back(Vec3{mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z});
    for (unsigned f = 0; mesh->mFaces && f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        // Triangulation leaves points and lines as they are; they are counted here for a later
        // report and add nothing to the triangles.
        if (face.mNumIndices != 3 || !face.mIndices) {
            ++out.otherFaces;
            continue;
        }
        for (unsigned k = 0; k < 3; ++k) {
            if (face.mIndices[k] >= vertices) {
                error = "mesh '" + out.name + "': face " + std::to_string(f) + " names vertex " +
                        std::to_string(face.mIndices[k]) + " of " + std::to_string(vertices);
                return false;
            }
            out.triangles.push_back(face.mIndices[k]);
        }
    }
    // Only the first colour set and the first set of texture coordinates are taken. Both lists end
    // up either empty or exactly as long as the vertices.
    if (mesh->mColors[0])
        for (unsigned v = 0; v < vertices; ++v) {
            const aiColor4D& c = mesh->mColors[0][v];
            out.colors.push_back(ModelColor{c.r, c.g, c.b, c.a});
        }
    if (mesh->mTextureCoords[0])
        for (unsigned v = 0; v < vertices; ++v)
            out.textureCoords.push_back(
                ModelTexCoord{mesh->mTextureCoords[0][v].x, mesh->mTextureCoords[0][v].y});
    // Taken unchecked; flattenScene brings it into range once the meshes are read.
    out.material = mesh->mMaterialIndex;
    return true;
}

// The defaults go in first because Get leaves its target alone when the material lacks the
// property. A null material thus yields the same record as one with no properties: opaque,
// emissive strength 1, no image.
ModelMaterial flattenMaterial(const aiScene* scene, const aiMaterial* source) {
    ModelMaterial m{};
    m.opacity = 1.0f;
    m.emissiveStrength = 1.0f;
    m.embedded = -1;
    if (!source) return m;
    aiString alphaMode;
    if (source->Get("$mat.gltf.alphaMode", 0, 0, alphaMode) == AI_SUCCESS) m.alphaMode = alphaMode.C_Str();
    source->Get(AI_MATKEY_OPACITY, m.opacity);
    m.opacityImage = source->GetTextureCount(aiTextureType_OPACITY) > 0 ? 1 : 0;
    aiColor3D emissive(0, 0, 0);
    source->Get(AI_MATKEY_COLOR_EMISSIVE, emissive);
    m.emissive[0] = emissive.r, m.emissive[1] = emissive.g, m.emissive[2] = emissive.b;
    source->Get(AI_MATKEY_EMISSIVE_INTENSITY, m.emissiveStrength);
    aiString path;
    // The base colour image wins and the diffuse one is the fallback. Either way it is the first
    // texture of its kind.
    if (source->GetTexture(aiTextureType_BASE_COLOR, 0, &path) == AI_SUCCESS ||
        source->GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS) {
        m.texture = path.C_Str();
        const aiTexture* embedded = scene->GetEmbeddedTexture(path.C_Str());
        // Turns assimp's pointer into an index, which also fits model.images, since flattenScene
        // adds one image per texture, null ones included. Without a match it stays -1 and the path
        // is all there is.
        for (unsigned i = 0; embedded && scene->mTextures && i < scene->mNumTextures; ++i)
            if (scene->mTextures[i] == embedded) m.embedded = static_cast<int32_t>(i);
    }
    return m;
}

ModelImage flattenImage(const aiTexture* texture) {
    ModelImage image{};
    if (!texture || !texture->pcData) return image; // nothing to decode: a compressed file of no bytes
    image.fileName = texture->mFilename.C_Str();
    // Height 0 marks an image still in its file format, with mWidth as its length in bytes. The
    // record's width and height stay 0, which tells it from decoded texels.
    if (texture->mHeight == 0) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(texture->pcData);
        image.pixels.assign(bytes, bytes + texture->mWidth);
        return image;
    }
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and slip past the
    // limit. The largest image let through, 8192 x 8192, takes 268,435,456 bytes as RGBA.
    const uint64_t texels = static_cast<uint64_t>(texture->mWidth) * texture->mHeight;
    if (texels > MAX_EMBEDDED_TEXELS) return image; // refused as an empty file would be
    image.width = texture->mWidth;
    image.height = texture->mHeight;
    image.pixels.resize(texels * 4);
    for (uint64_t i = 0; i < texels; ++i) {
        // aiTexel lies in memory as b, g, r, a, so the channels are picked by name and a plain
        // memcpy would swap red and blue.
        const aiTexel& t = texture->pcData[i];
        image.pixels[i * 4] = t.r, image.pixels[i * 4 + 1] = t.g, image.pixels[i * 4 + 2] = t.b,
                         image.pixels[i * 4 + 3] = t.a;
    }
    return image;
}

ModelAnimation flattenAnimation(const aiAnimation* animation) {
    ModelAnimation out{};
    if (!animation) return out;
    // Duration, rate and key times are passed on in assimp's ticks. Nothing is converted to
    // seconds here, and a rate of 0 stays 0.
    out.duration = animation->mDuration;
    out.ticksPerSecond = animation->mTicksPerSecond;
    for (unsigned i = 0; animation->mChannels && i < animation->mNumChannels; ++i) {
        const aiNodeAnim* channel = animation->mChannels[i];
        if (!channel) continue;
        ModelChannel c;
        c.node = channel->mNodeName.C_Str();
        for (unsigned k = 0; channel->mPositionKeys && k < channel->mNumPositionKeys; ++k) {
            ModelVectorKey key{channel->mPositionKeys[k].mTime, {}};
            copyVector(channel->mPositionKeys[k].mValue, key.value);
            c.positions.push_back(key);
        }
        for (unsigned k = 0; channel->mScalingKeys && k < channel->mNumScalingKeys; ++k) {
            ModelVectorKey key{channel->mScalingKeys[k].mTime, {}};
            copyVector(channel->mScalingKeys[k].mValue, key.value);
            c.scalings.push_back(key);
        }
        for (unsigned k = 0; channel->mRotationKeys && k < channel->mNumRotationKeys; ++k) {
            const aiQuatKey& key = channel->mRotationKeys[k];
            c.rotations.push_back(
                ModelRotationKey{key.mTime, key.mValue.w, key.mValue.x, key.mValue.y, key.mValue.z});
        }
        out.channels.push_back(std::move(c));
    }
    return out;
}

// Fills the model from a non-null scene; the one failure is a triangle naming a vertex that does
// not exist. Meshes, materials, images and animations keep assimp's numbering, with an empty or
// default record for a null entry.
bool flattenScene(const aiScene* scene, Model& model, std::string& error) {
    aiString format;
    if (scene->mMetaData && scene->mMetaData->Get("SourceAsset_Format", format))
        model.isGltf = std::strstr(format.C_Str(), "glTF") != nullptr ? 1 : 0;
    flattenNodes(scene, model);
    model.meshes.resize(scene->mMeshes ? scene->mNumMeshes : 0);
    for (size_t i = 0; i < model.meshes.size(); ++i)
        if (!flattenMesh(scene->mMeshes[i], model.meshes[i], error)) return false;
    // An index out of range becomes the number of materials, one past the last: with 3 materials,
    // 7 turns into 3. With no material array at all, the loop further down sets 0, which is again
    // the size of the list.
    for (ModelMesh& mesh : model.meshes)
        mesh.material = std::min<uint32_t>(mesh.material, scene->mNumMaterials);
    for (unsigned i = 0; scene->mMaterials && i < scene->mNumMaterials; ++i)
        model.materials.push_back(flattenMaterial(scene, scene->mMaterials[i]));
    if (!scene->mMaterials)
        for (ModelMesh& mesh : model.meshes) mesh.material = 0;
    for (unsigned i = 0; scene->mTextures && i < scene->mNumTextures; ++i)
        model.images.push_back(flattenImage(scene->mTextures[i]));
    for (unsigned i = 0; scene->mCameras && i < scene->mNumCameras; ++i) {
        const aiCamera* camera = scene->mCameras[i];
        // Null cameras are left out, so positions in this list may differ from assimp's.
        if (!camera) continue;
        ModelCamera c{};
        c.name = camera->mName.C_Str();
        c.horizontalFieldOfView = camera->mHorizontalFOV;
        c.aspect = camera->mAspect;
        c.nearPlane = camera->mClipPlaneNear;
        c.farPlane = camera->mClipPlaneFar;
        copyVector(camera->mPosition, c.position);
        copyVector(camera->mLookAt, c.lookAt);
        model.cameras.push_back(c);
    }
    for (unsigned i = 0; scene->mAnimations && i < scene->mNumAnimations; ++i)
        model.animations.push_back(flattenAnimation(scene->mAnimations[i]));
    return true;
}

// Text from assimp on one line.
std::string oneLine(std::string text) {
    // Breaks become spaces so that words stay apart. readModel splits a refusal at its line
    // breaks, so one inside this text would turn part of the reason into a warning.
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? "unknown error" : text;
}

} // namespace

ContainedLimits defaultModelReadLimits() {
    ContainedLimits limits{};
    limits.memoryBytes = MODEL_READ_MEMORY_BYTES;
    limits.cpuSeconds = MODEL_READ_CPU_SECONDS;
    limits.wallSeconds = MODEL_READ_WALL_SECONDS;
    limits.stackBytes = MODEL_READ_STACK_BYTES;
    // The encoded model comes back under the same ceiling as the child's memory.
    limits.resultBytes = MODEL_READ_MEMORY_BYTES;
    return limits;
}

bool readModelHere(const ModelFiles& files, const std::string& path, Model& model, std::string& error) {
    model = Model{};
    // A bare file name gets its folder, so that what assimp joins to it stays relative.
    const std::string given = path.find('/') == std::string::npos ? "./" + path : path;
    // Lines and points are reported, not turned into anything. A file that fails assimp's
    // validation is read again without it, by a reader of its own: the checks of flattenScene
    // stand in for it (some of assimp's readers leave a null node behind in files that are fine
    // otherwise).
    const unsigned steps = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices;
    // A scene belongs to the importer that read it, so both live until flattenScene has copied
    // what it needs.
    Assimp::Importer validated, unvalidated;
    validated.SetIOHandler(new ModelIOSystem(files, model.warnings)); // each reader owns its own
    Assimp::Importer* reader = &validated;
    const aiScene* scene = validated.ReadFile(given, steps | aiProcess_ValidateDataStructure);
    const std::string validation = scene ? "" : oneLine(validated.GetErrorString());
    // Tests for the prefix. Other failures, such as a file that cannot be parsed, are not tried
    // again.
    if (!scene && validation.rfind("Validation failed", 0) == 0) {
        model.warnings.push_back("assimp's check of what it read: " + validation + "; read without it");
        unvalidated.SetIOHandler(new ModelIOSystem(files, model.warnings));
        reader = &unvalidated;
        scene = unvalidated.ReadFile(given, steps);
    }
    if (!scene) {
        error = oneLine(reader->GetErrorString());
        // assimp catches its own allocation failures; say what they mean.
        if (error.find("bad_alloc") != std::string::npos)
            error = "the model could not be read (assimp ran out of memory)";
        return false;
    }
    if (!scene->mRootNode) {
        error = "the file holds no meshes";
        return false;
    }
    return flattenScene(scene, model, error);
}

bool readModel(const ModelFiles& files, const std::string& path, const ContainedLimits& limits, Model& model,
               std::string& error) {
    std::vector<uint8_t> bytes;
    std::string relative, reason;
    // The model file itself is looked at here, to say plainly why it cannot be read.
    if (!resolveReaderPath(files, path, relative, reason) || !checkModelFile(files, relative, reason)) {
        model = Model{};
        error = "cannot read the model: " + reason;
        return false;
    }
    const ContainedOutcome outcome = runContained(
        limits,
        [&](std::vector<uint8_t>& result, std::string& refusal) {
            // Filled in the child, where changes to the caller's model would be lost; only the
            // encoded bytes or the refusal text travel back.
            Model read{};
            if (readModelHere(files, path, read, refusal)) {
                encodeModel(read, result);
                return true;
            }
            // The warnings (a path not followed is often why) go first, a line each.
            std::string lines;
            for (const std::string& warning : read.warnings) lines += warning + "\n";
            refusal = lines + refusal;
            return false;
        },
        bytes, reason);
    model = Model{};
    if (outcome == CONTAINED_REFUSED) {
        // Undoes the joining above. For "a\nb\nbad" the warnings are "a" and "b", and "bad", which
        // has no break after it, is the error.
        size_t line = 0, end;
        while ((end = reason.find('\n', line)) != std::string::npos) {
            model.warnings.push_back(reason.substr(line, end - line));
            line = end + 1;
        }
        error = reason.substr(line);
        return false;
    }
    if (outcome == CONTAINED_FAILED) {
        error = "the model could not be read (assimp " + reason + ")";
        return false;
    }
    // The bytes come from a process in which assimp ran and may have damaged memory, so they are
    // checked like any other input.
    if (!decodeModel(bytes.data(), bytes.size(), model, reason)) {
        error = "the model could not be read (assimp's result is damaged: " + reason + ")";
        return false;
    }
    return true;
}
