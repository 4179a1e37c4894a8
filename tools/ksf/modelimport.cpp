// A scene from a model record (see modelimport.h). The node tree is walked in its stored order
// (each node after its parent), never recursively, so any depth the record holds is fine. assimp's
// matrix and quaternion types are used for their arithmetic only (header code).
#include "tools/ksf/modelimport.h"

#include <assimp/types.h> // the vector, matrix and quaternion types with their inline arithmetic

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "engine/scenebuild.h"
#include "engine/text.h"
#include "textures/imagelib.h"
#include "tools/common/imagewrite.h"
#include "tools/ksf/interchange.h"
#include "tools/ksf/trackfit.h"

namespace {

const int32_t MAX_COUNT = 2147483647;
const float TRACK_TOLERANCE = 0.001f;          // of the scene's diagonal: how far the fitted path may stray
const float FRAMING_FIELD_OF_VIEW = 0.785398f; // 45 degrees, for the camera made for a file without one
const double DEFAULT_TICKS_PER_SECOND = 25.0;  // assimp's rule for an animation that gives none
// An image file larger than an uncompressed TGA of the largest picture the image library decodes
// is not read.
const uint64_t MAX_IMAGE_FILE_BYTES = static_cast<uint64_t>(TX_MAX_PIXELS) * 4 + (uint64_t{1} << 20);

// A failure of the import, thrown inside this file only: the one line of reason.
struct ImportFailure {
    std::string reason;
};

struct Importer {
    const Model& model;
    const ModelFiles& files;
    const ImportOptions& options;
    ImportResult& result;
    std::map<uint32_t, int32_t> materialIndex;          // model material -> scene material
    std::map<std::string, std::string> textureBySource; // source key -> output name ("" = none)
    std::vector<aiMatrix4x4> world;                     // per node, at rest
    Vec3 low{}, high{};                                 // bounding box of every vertex
    bool anyVertex = false;
};

void warn(Importer& im, const std::string& text) {
    im.result.warnings.push_back(text);
}

// A UTF-8 name as a name field: Windows-1250, cut at 255 bytes, with a warning for either loss.
void setConvertedName(Importer& im, NameField& field, const std::string& utf8, const std::string& what) {
    std::string bytes = utf8ToCp1250(utf8);
    if (cp1250ToUtf8(bytes) != utf8)
        warn(im, what + " '" + utf8 + "': characters that Windows-1250 lacks became '?'");
    if (bytes.size() > 255) {
        bytes.resize(255);
        warn(im, what + " '" + utf8 + "' cut to 255 bytes");
    }
    setName(field, bytes);
}

aiMatrix4x4 matrixOf(const float m[16]) {
    return aiMatrix4x4(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13],
                       m[14], m[15]);
}

// Decodes an image file's bytes into RGBA pixels; false when the image library cannot.
bool decodeImage(const std::vector<uint8_t>& bytes, int& width, int& height, std::vector<uint8_t>& rgba,
                 bool& hasAlpha) {
    if (bytes.empty()) return false;
    TxImage* image = txLoadFromMemory(bytes.data(), bytes.size());
    if (!image) return false;
    width = image->width, height = image->height;
    rgba.assign(image->pixels, image->pixels + image->dataSize);
    hasAlpha = image->alpha != 0;
    txFree(image);
    return true;
}

// The texture of one material: decoded, to be written as TGA (alpha used) or JPEG, named uniquely.
// Returns the name the scene gives it, "" when there is no usable image (warned).
std::string importTexture(Importer& im, const ModelMaterial& material, bool opaque) {
    const std::string& path = material.texture;
    std::string key, stem, relative, extension;
    std::vector<uint8_t> fileBytes, rgba;
    int width = 0, height = 0;
    bool hasAlpha = false;
    const ModelImage* embedded =
        material.embedded >= 0 ? &im.model.images[static_cast<size_t>(material.embedded)] : nullptr;
    if (embedded) {
        key = "embedded:" + std::to_string(material.embedded);
        stem = embedded->fileName.empty() ? "texture" : stemOf(normalModelPath(embedded->fileName));
    } else {
        std::string warning;
        const bool found = resolveModelPath(im.files, path, relative, warning);
        if (!warning.empty()) warn(im, "texture path " + warning);
        if (!found) return "";
        key = "file:" + relative;
        stem = stemOf(relative);
        extension = lowerExtensionOf(relative);
    }
    // The same image used opaque and with alpha makes two outputs.
    key += opaque ? ":opaque" : "";
    auto known = im.textureBySource.find(key);
    if (known != im.textureBySource.end()) return known->second;
    im.textureBySource[key] = "";

    if (embedded && embedded->height > 0) {
        width = static_cast<int>(embedded->width);
        height = static_cast<int>(embedded->height);
        rgba = embedded->pixels;
        hasAlpha = true;
    } else {
        std::string error;
        if (embedded) {
            fileBytes = embedded->pixels;
        } else if (!readModelFile(im.files, relative, fileBytes, error, MAX_IMAGE_FILE_BYTES)) {
            warn(im, "texture '" + path + "' cannot be read: " + error);
            return "";
        }
        if (!decodeImage(fileBytes, width, height, rgba, hasAlpha)) {
            warn(im, "texture '" + path + "' is not an image that can be read");
            return "";
        }
    }
    bool alphaUsed = false;
    if (hasAlpha && !opaque)
        for (size_t i = 3; i < rgba.size() && !alphaUsed; i += 4) alphaUsed = rgba[i] != 255;

    // A JPEG without alpha, or a TGA whose alpha is used, is copied as it is.
    const bool isJpeg = extension == ".jpg" || extension == ".jpeg";
    ImportedTexture out;
    std::string outExtension = alphaUsed ? ".tga" : ".jpg";
    if ((isJpeg && !alphaUsed) || (extension == ".tga" && alphaUsed)) {
        out.bytes = std::move(fileBytes);
        outExtension = extension;
    } else if (!(alphaUsed ? encodeTga(PixelRows{width, height, 4, rgba.data(), false}, true, out.bytes)
                           : encodeJpeg(PixelRows{width, height, 4, rgba.data(), false}, 95, out.bytes))) {
        warn(im, "texture '" + path + "' cannot be converted");
        return "";
    }
    // Distinct sources that share a name get -2, -3, ... appended.
    const std::string base = safeTextureStem(stem);
    out.name = base + outExtension;
    for (int n = 2;; ++n) {
        bool taken = false;
        for (const ImportedTexture& t : im.result.textures) taken = taken || t.name == out.name;
        if (!taken) break;
        out.name = base + "-" + std::to_string(n) + outExtension;
    }
    im.textureBySource[key] = out.name;
    im.result.textures.push_back(std::move(out));
    return im.result.textures.back().name;
}

// The scene material for model material index (one past the materials: a plain one), made on
// first use.
int32_t importMaterial(Importer& im, uint32_t index) {
    auto known = im.materialIndex.find(index);
    if (known != im.materialIndex.end()) return known->second;
    Material material{};
    material.uScale = material.vScale = 1.0f;
    if (index < im.model.materials.size()) {
        const ModelMaterial& source = im.model.materials[index];
        const std::string& mode = source.alphaMode;
        const bool blends = mode == "BLEND" || mode == "MASK" || source.opacity < 1.0f || source.opacityImage;
        material.hasAlpha = blends ? 1 : 0;
        const float intensity =
            std::max({source.emissive[0], source.emissive[1], source.emissive[2]}) * source.emissiveStrength;
        material.additiveIntensity = std::isfinite(intensity) && intensity > 0.0f ? intensity : 0.0f;
        if (!source.texture.empty())
            setName(material.textureName, importTexture(im, source, mode == "OPAQUE"));
    }
    if (im.result.scene.materials.size() >= static_cast<size_t>(MAX_COUNT))
        throw ImportFailure{"more than 2147483647 materials"};
    const int32_t added = static_cast<int32_t>(im.result.scene.materials.size());
    im.result.scene.materials.push_back(material);
    im.materialIndex[index] = added;
    return added;
}

Vec3 transformPoint(const aiMatrix4x4& m, const aiVector3D& v, float scale) {
    const aiVector3D w = m * v;
    Vec3 p = fromYUp(w.x, w.y, w.z);
    return Vec3{p.x * scale, p.y * scale, p.z * scale};
}

void importMesh(Importer& im, const ModelMesh& mesh, const ModelNode& node, const aiMatrix4x4& world) {
    Scene& scene = im.result.scene;
    if (scene.objects.size() >= static_cast<size_t>(MAX_COUNT))
        throw ImportFailure{"more than 2147483647 objects"};
    std::string name = mesh.name;
    if (name.empty()) name = node.name;
    if (name.empty()) name = "object " + std::to_string(scene.objects.size());
    if (mesh.vertices.size() > static_cast<size_t>(MAX_COUNT) ||
        mesh.triangles.size() / 3 > static_cast<size_t>(MAX_COUNT))
        throw ImportFailure{"mesh '" + name + "' has more than 2147483647 vertices or faces"};

    SceneObject object{};
    setConvertedName(im, object.name, name, "name");
    object.visible = node.visible == 0 ? 0 : 1;

    // A mirroring transform turns the faces over; swapping two corners keeps them counter-clockwise.
    const bool mirrored = (world.Determinant() < 0) != (im.options.scale < 0);
    for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        Face out{static_cast<int32_t>(mesh.triangles[t]), static_cast<int32_t>(mesh.triangles[t + 1]),
                 static_cast<int32_t>(mesh.triangles[t + 2])};
        if (mirrored) std::swap(out.b, out.c);
        object.faces.push_back(out);
    }
    if (object.faces.empty()) throw ImportFailure{"mesh '" + name + "' has no faces"};
    if (mesh.otherFaces)
        warn(im, "mesh '" + name + "': " + std::to_string(mesh.otherFaces) + " points and lines left out");

    Vec3 low{}, high{};
    for (size_t v = 0; v < mesh.vertices.size(); ++v) {
        const Vec3& source = mesh.vertices[v];
        const Vec3 p = transformPoint(world, aiVector3D(source.x, source.y, source.z), im.options.scale);
        object.vertices.push_back(p);
        if (v == 0) low = high = p;
        low = Vec3{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = Vec3{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    object.center = Vec3{(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    if (!im.anyVertex) im.low = low, im.high = high, im.anyVertex = true;
    im.low = Vec3{std::min(im.low.x, low.x), std::min(im.low.y, low.y), std::min(im.low.z, low.z)};
    im.high = Vec3{std::max(im.high.x, high.x), std::max(im.high.y, high.y), std::max(im.high.z, high.z)};

    if (!mesh.colors.empty()) {
        object.hasFaceColor = 1;
        auto unit = [](float x) { return std::isfinite(x) ? std::min(std::max(x, 0.0f), 1.0f) : 0.0f; };
        for (const ModelColor& c : mesh.colors)
            object.colorVertices.push_back(Vec3{unit(c.r), unit(c.g), unit(c.b)});
        object.colorFaces = object.faces;
    }

    object.materialIndex = importMaterial(im, mesh.material);
    const bool textured = scene.materials[static_cast<size_t>(object.materialIndex)].textureName.length > 0;
    if (textured && mesh.textureCoords.empty())
        warn(im, "mesh '" + name + "' has no texture coordinates; drawn without its texture");
    if (textured && !mesh.textureCoords.empty()) {
        object.hasTexture = 1;
        for (const ModelTexCoord& t : mesh.textureCoords)
            object.textureVertices.push_back(TexCoord{t.u, t.v});
        object.textureFaces = object.faces;
    }
    setCountsFromArrays(object);
    scene.objects.push_back(std::move(object));
}

// Every node's transform at rest in world coordinates, and every mesh of every node in the order
// of the nodes.
void importNodes(Importer& im) {
    im.world.resize(im.model.nodes.size());
    for (size_t i = 0; i < im.model.nodes.size(); ++i) {
        const ModelNode& node = im.model.nodes[i];
        const aiMatrix4x4 local = matrixOf(node.transform);
        im.world[i] = node.parent < 0 ? local : im.world[static_cast<size_t>(node.parent)] * local;
        for (uint32_t mesh : node.meshes) importMesh(im, im.model.meshes[mesh], node, im.world[i]);
    }
}

// Whether keys are in time order (and every time a number), so that a key can be found by halving.
template <typename Key>
bool timeOrdered(const std::vector<Key>& keys) {
    for (size_t i = 0; i < keys.size(); ++i)
        if (std::isnan(keys[i].time) || (i > 0 && keys[i].time < keys[i - 1].time)) return false;
    return true;
}

// The value of a key list at time (ticks): linear between keys, the end keys outside them; rest
// without keys. Keys out of time order are looked at one by one.
template <typename Key, typename Value, typename Make, typename Mix>
Value sampleKeys(const std::vector<Key>& keys, bool ordered, double time, Value rest, Make make, Mix mix) {
    if (keys.empty()) return rest;
    if (time <= keys[0].time) return make(keys[0]);
    size_t next = keys.size();
    if (ordered) {
        next = static_cast<size_t>(std::upper_bound(keys.begin() + 1, keys.end(), time,
                                                    [](double t, const Key& k) { return t < k.time; }) -
                                   keys.begin());
    } else {
        for (size_t i = 1; i < keys.size() && next == keys.size(); ++i)
            if (time < keys[i].time) next = i;
    }
    if (next == keys.size()) return make(keys.back());
    const double span = keys[next].time - keys[next - 1].time;
    const float t = span > 0 ? static_cast<float>((time - keys[next - 1].time) / span) : 0.0f;
    return mix(make(keys[next - 1]), make(keys[next]), t);
}

// One node of a camera's chain of ancestors, or a run of nodes that the animation leaves still,
// multiplied into one matrix.
struct ChainLink {
    const ModelNode* node;       // null: a still run, fixed holds its product
    const ModelChannel* channel; // the animation's channel of node
    aiMatrix4x4 fixed;
    aiVector3D restScale, restPosition; // node's own transform, for what the channel leaves out
    aiQuaternion restRotation;
    bool positionsOrdered, rotationsOrdered, scalingsOrdered;
};

// The node at index under animation (may be null), root first, ready to be sampled.
std::vector<ChainLink> chainOf(const Importer& im, int32_t index, const ModelAnimation* animation) {
    std::vector<int32_t> path;
    for (int32_t at = index; at >= 0; at = im.model.nodes[static_cast<size_t>(at)].parent) path.push_back(at);
    std::reverse(path.begin(), path.end());
    std::vector<ChainLink> chain;
    for (int32_t at : path) {
        const ModelNode& node = im.model.nodes[static_cast<size_t>(at)];
        const ModelChannel* channel = nullptr;
        for (size_t i = 0; animation && i < animation->channels.size(); ++i)
            if (animation->channels[i].node == node.name) channel = &animation->channels[i];
        if (channel) {
            ChainLink link{&node,
                           channel,
                           aiMatrix4x4(),
                           {},
                           {},
                           {},
                           timeOrdered(channel->positions),
                           timeOrdered(channel->rotations),
                           timeOrdered(channel->scalings)};
            matrixOf(node.transform).Decompose(link.restScale, link.restRotation, link.restPosition);
            chain.push_back(link);
        } else if (!chain.empty() && !chain.back().node) {
            chain.back().fixed = chain.back().fixed * matrixOf(node.transform);
        } else {
            chain.push_back(
                ChainLink{nullptr, nullptr, matrixOf(node.transform), {}, {}, {}, false, false, false});
        }
    }
    return chain;
}

// The world transform of a chain at time (ticks).
aiMatrix4x4 chainAt(const std::vector<ChainLink>& chain, double time) {
    aiMatrix4x4 world;
    for (const ChainLink& link : chain) {
        if (!link.node) {
            world = world * link.fixed;
            continue;
        }
        auto vector = [](const ModelVectorKey& k) { return aiVector3D(k.value[0], k.value[1], k.value[2]); };
        auto rotation = [](const ModelRotationKey& k) { return aiQuaternion(k.w, k.x, k.y, k.z); };
        auto lerp = [](const aiVector3D& a, const aiVector3D& b, float t) { return a + (b - a) * t; };
        auto slerp = [](const aiQuaternion& a, const aiQuaternion& b, float t) {
            aiQuaternion out;
            aiQuaternion::Interpolate(out, a, b, t);
            return out.Normalize();
        };
        const ModelChannel& c = *link.channel;
        const aiVector3D position =
            sampleKeys(c.positions, link.positionsOrdered, time, link.restPosition, vector, lerp);
        const aiQuaternion turn =
            sampleKeys(c.rotations, link.rotationsOrdered, time, link.restRotation, rotation, slerp);
        const aiVector3D scale =
            sampleKeys(c.scalings, link.scalingsOrdered, time, link.restScale, vector, lerp);
        world = world * aiMatrix4x4(scale, turn, position);
    }
    return world;
}

// Whether animation moves the node at index or one of its ancestors.
bool animates(const Importer& im, const ModelAnimation& animation, int32_t index) {
    std::set<std::string> moved;
    for (const ModelChannel& c : animation.channels) moved.insert(c.node);
    for (int32_t at = index; at >= 0; at = im.model.nodes[static_cast<size_t>(at)].parent)
        if (moved.count(im.model.nodes[static_cast<size_t>(at)].name)) return true;
    return false;
}

// The first node called name, in the order of the tree (depth first); -1 when there is none.
int32_t findNode(const Model& model, const std::string& name) {
    for (size_t i = 0; i < model.nodes.size(); ++i)
        if (model.nodes[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

void importCamera(Importer& im) {
    Scene& scene = im.result.scene;
    const ImportOptions& options = im.options;
    const Vec3 centre{(im.low.x + im.high.x) / 2, (im.low.y + im.high.y) / 2, (im.low.z + im.high.z) / 2};
    const float dx = im.high.x - im.low.x, dy = im.high.y - im.low.y, dz = im.high.z - im.low.z;
    float radius = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
    if (!(radius > 0.0f) || !std::isfinite(radius)) radius = 1.0f;
    const float tolerance = TRACK_TOLERANCE * 2 * radius;

    std::vector<Vec3> positions, targets;
    int32_t animationFrames = 0;
    if (im.model.cameras.empty()) {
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
        const ModelCamera& camera = im.model.cameras[0];
        const int32_t node = findNode(im.model, camera.name);
        const int32_t aim = findNode(im.model, camera.name + CAMERA_TARGET_SUFFIX);
        const bool gltf = im.model.isGltf != 0;
        // assimp's glTF reader gives the full horizontal angle as yfov times the aspect ratio and
        // copies the node's translation into the camera's position; the others give the full
        // horizontal angle and a position relative to the node.
        const float aspect = camera.aspect > 0 ? camera.aspect : (gltf ? 1.0f : 16.0f / 9.0f);
        float fieldOfView = gltf ? camera.horizontalFieldOfView / aspect
                                 : 2.0f * std::atan(std::tan(camera.horizontalFieldOfView / 2) / aspect);
        if (!(fieldOfView > 0.0f && fieldOfView < 3.1f)) fieldOfView = FRAMING_FIELD_OF_VIEW;
        scene.fieldOfView = fieldOfView;
        scene.nearPlane = camera.nearPlane * options.scale;
        scene.farPlane = camera.farPlane * options.scale;
        if (!(scene.nearPlane > 0.0f) || !std::isfinite(scene.nearPlane)) scene.nearPlane = radius * 0.01f;
        if (!(scene.farPlane > scene.nearPlane) || !std::isfinite(scene.farPlane))
            scene.farPlane = scene.nearPlane * 10000.0f;

        const aiVector3D eye = gltf ? aiVector3D(0, 0, 0)
                                    : aiVector3D(camera.position[0], camera.position[1], camera.position[2]);
        aiVector3D look(camera.lookAt[0], camera.lookAt[1], camera.lookAt[2]);
        if (!(look.Length() > 0) || !std::isfinite(look.Length())) look = aiVector3D(0, 0, -1);
        look.Normalize();

        const ModelAnimation* animation = nullptr;
        for (size_t i = 0; node >= 0 && i < im.model.animations.size() && !animation; ++i)
            if (animates(im, im.model.animations[i], node) ||
                (aim >= 0 && animates(im, im.model.animations[i], aim)))
                animation = &im.model.animations[i];
        double ticksPerSecond = DEFAULT_TICKS_PER_SECOND;
        double lastSample = 0; // the frame of the last sample
        if (animation) {
            if (animation->ticksPerSecond > 0 && std::isfinite(animation->ticksPerSecond))
                ticksPerSecond = animation->ticksPerSecond;
            const double durationSeconds = animation->duration / ticksPerSecond;
            if (!(durationSeconds >= 0) || !std::isfinite(durationSeconds))
                throw ImportFailure{"the camera animation's length (" + secondsText(animation->duration) +
                                    " ticks) is not a time that can be sampled"};
            const double frames = std::ceil(durationSeconds / options.frameSeconds - 1e-6);
            lastSample = options.frames > 0 ? std::min(frames, static_cast<double>(options.frames)) : frames;
            if (lastSample > MAX_SAMPLED_FRAMES)
                throw ImportFailure{"the camera animation lasts " + secondsText(durationSeconds) +
                                    " s: more than the " + std::to_string(MAX_SAMPLED_FRAMES) +
                                    " frames that are sampled (--frames N takes its first N)"};
            lastSample = std::max(lastSample, 0.0);
            if (options.frames == 0) animationFrames = static_cast<int32_t>(lastSample);
        }
        // The target is the camera's target node when there is one, else it lies on the line of
        // sight, as far as the scene's centre was at the start.
        const std::vector<ChainLink> eyeChain =
            node >= 0 ? chainOf(im, node, animation) : std::vector<ChainLink>();
        const std::vector<ChainLink> aimChain =
            aim >= 0 ? chainOf(im, aim, animation) : std::vector<ChainLink>();
        float targetDistance = 0;
        const int32_t samples = static_cast<int32_t>(lastSample);
        for (int32_t frame = 0; frame <= samples; ++frame) {
            const double ticks = frame * options.frameSeconds * ticksPerSecond;
            const aiMatrix4x4 world = chainAt(eyeChain, ticks);
            const Vec3 position = transformPoint(world, eye, options.scale);
            aiVector3D direction = aiMatrix3x3(world) * look;
            direction.Normalize();
            const Vec3 d = fromYUp(direction.x, direction.y, direction.z);
            if (frame == 0) {
                const float cx = centre.x - position.x, cy = centre.y - position.y,
                            cz = centre.z - position.z;
                targetDistance = std::max(std::sqrt(cx * cx + cy * cy + cz * cz), radius);
            }
            const Vec3 target =
                aim >= 0 ? transformPoint(chainAt(aimChain, ticks), aiVector3D(0, 0, 0), options.scale)
                         : Vec3{position.x + d.x * targetDistance, position.y + d.y * targetDistance,
                                position.z + d.z * targetDistance};
            if (!finite(position) || !finite(target))
                throw ImportFailure{"the camera's path is not a finite point at frame " +
                                    std::to_string(frame)};
            positions.push_back(position);
            targets.push_back(target);
        }
    }
    scene.frameCount = options.frames > 0 ? options.frames : std::max(animationFrames, 1);
    scene.positionKeys = fitCameraTrack(positions, 0, scene.frameCount, tolerance);
    scene.targetKeys = fitCameraTrack(targets, 0, scene.frameCount, tolerance);
}

} // namespace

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

bool importModel(const Model& model, const ModelFiles& files, const std::string& sceneName,
                 const ImportOptions& options, ImportResult& result, std::string& error) {
    result = ImportResult{};
    Importer im{model, files, options, result, {}, {}, {}, {}, {}, false};
    try {
        if (model.nodes.empty() || model.meshes.empty()) throw ImportFailure{"the file holds no meshes"};
        Scene& scene = result.scene;
        scene.versionMajor = 1;
        scene.frameDivisor = 1;
        setConvertedName(im, scene.name, stemOf(sceneName), "scene name");
        importNodes(im);
        if (scene.objects.empty()) throw ImportFailure{"the file's meshes are in no node of its scene"};
        scene.hasMaterials = 1;
        importCamera(im);
        setSceneCounts(scene);
    } catch (const ImportFailure& failure) {
        error = failure.reason;
        return false;
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the scene";
        return false;
    }
    return true;
}
