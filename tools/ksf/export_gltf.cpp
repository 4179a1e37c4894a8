// ksf export's glTF writer: JSON text, one binary buffer of accessors, the camera's animation.
#include "tools/ksf/export_gltf.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "demo/demoloop.h"
#include "engine/camera.h"
#include "engine/scenebuild.h"
#include "tools/common/base64.h"
#include "tools/ksf/interchange.h"
#include "tools/ksf/json.h"
#include "tools/ksf/quaternion.h"

namespace {

// Builds one glTF document from a prepared scene and returns it as the bytes of a text or binary
// file. The add functions run in turn over a shared GltfDocument: binary data goes into its
// buffer, JSON text into its lists, and one part refers to another by its position in a list.
// documentJson then joins the lists into the final text, and binaryGltf wraps that text and the
// buffer when a .glb is wanted. Numbers that are not finite become 0 on the way and set one flag,
// which leads to a single warning at the end.
const float DEMO_ASPECT = 16.0f / 9.0f;

// glTF's numbers for what the accessors and samplers say.
const int GL_ARRAY_BUFFER_TARGET = 34962;
const int GL_ELEMENT_ARRAY_BUFFER_TARGET = 34963;

// A finite float for the file: glTF refuses NaN and infinities in accessors.
float finite(float value, bool& replaced) {
    if (std::isfinite(value)) return value;
    // Set here and never cleared, so the same flag can go through a whole export and still tell at
    // the end whether a number was replaced.
    replaced = true;
    return 0.0f;
}

// The binary buffer and the views and accessors into it, as JSON text.
struct GltfBuffer {
    std::vector<uint8_t> bytes;
    // An item's position is the index that other JSON refers to, so items are only appended, never
    // removed or reordered.
    std::vector<std::string> views, accessors;
};

// Pads the buffer with zeros to a multiple of 4 before it appends, because glTF wants floats and
// 32-bit indices aligned to their size and an image of odd length may come before them. With 10
// bytes held, two zeros are added and the data starts at offset 12, which is returned.
size_t appendBytes(GltfBuffer& buffer, const void* data, size_t size) {
    while (buffer.bytes.size() % 4) buffer.bytes.push_back(0);
    // Taken after the padding; taken earlier, it would point at the zeros.
    const size_t offset = buffer.bytes.size();
    buffer.bytes.insert(buffer.bytes.end(), static_cast<const uint8_t*>(data),
                        static_cast<const uint8_t*>(data) + size);
    return offset;
}

// A buffer view of size bytes of data; target 0 for none. Returns its index.
int addView(GltfBuffer& buffer, const void* data, size_t size, int target) {
    const size_t offset = appendBytes(buffer, data, size);
    // byteLength is the size of the data alone; padding that a later append puts behind it belongs
    // to no view.
    buffer.views.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                           ",\"byteLength\":" + std::to_string(size) +
                           (target ? ",\"target\":" + std::to_string(target) : "") + "}");
    return static_cast<int>(buffer.views.size() - 1);
}

// An accessor of floats, components an element; bounds adds min and max (positions and animation
// times need them). Returns its index.
int addFloats(GltfBuffer& buffer, const std::vector<float>& values, int components, const char* type,
              int target, bool bounds) {
    std::string extra;
    if (bounds) {
        // The first element starts both bounds, so with bounds set values must hold at least one
        // whole element.
        std::vector<float> low(values.begin(), values.begin() + components), high = low;
        for (size_t i = 0; i < values.size(); ++i) {
            // The values lie element after element, so the remainder picks the component: with 3
            // components, value 7 is the y of the third element (7 % 3 = 1).
            low[i % components] = std::min(low[i % components], values[i]);
            high[i % components] = std::max(high[i % components], values[i]);
        }
        extra = ",\"min\":" + jsonArray(low.data(), components) +
                ",\"max\":" + jsonArray(high.data(), components);
    }
    const int view = addView(buffer, values.data(), values.size() * sizeof(float), target);
    // 5126 is glTF's code for 32-bit floats. The count is in elements, not floats: 12 floats of
    // type VEC3 give a count of 4.
    buffer.accessors.push_back(
        "{\"bufferView\":" + std::to_string(view) + ",\"componentType\":5126,\"count\":" +
        std::to_string(values.size() / components) + ",\"type\":\"" + type + "\"" + extra + "}");
    return static_cast<int>(buffer.accessors.size() - 1);
}

// Indices are written as 32-bit unsigned integers (glTF's 5125) whatever the size of the mesh.
// Each index is an element of its own, so two triangles give a count of 6.
int addIndices(GltfBuffer& buffer, const std::vector<uint32_t>& values) {
    const int view =
        addView(buffer, values.data(), values.size() * sizeof(uint32_t), GL_ELEMENT_ARRAY_BUFFER_TARGET);
    buffer.accessors.push_back("{\"bufferView\":" + std::to_string(view) +
                               ",\"componentType\":5125,\"count\":" + std::to_string(values.size()) +
                               ",\"type\":\"SCALAR\"}");
    return static_cast<int>(buffer.accessors.size() - 1);
}

// The parts of the JSON document, each an array's items (or the whole array for cameras and
// animations), and the extensions they use.
struct GltfDocument {
    GltfBuffer buffer;
    std::vector<std::string> nodes, meshes, materials, textures, images;
    // Empty text means there is none, and documentJson then leaves the key out.
    std::string cameras, animations;
    // The first three decide which extensions documentJson declares as used; replaced is the flag
    // handed to finite.
    bool anyHidden = false, anyMaterial = false, anyStrength = false, replaced = false;
};

// Images go into the buffer (glb) or inline as data URIs (gltf).
void addImages(GltfDocument& doc, const ExportScene& scene, bool binary) {
    // One image and one texture are added per turn, so a position in scene.images is also the
    // texture's index, which addMaterials relies on.
    for (const ExportImage& image : scene.images) {
        if (binary)
            doc.images.push_back(
                "{\"name\":" + jsonString(image.name) + ",\"bufferView\":" +
                std::to_string(addView(doc.buffer, image.bytes.data(), image.bytes.size(), 0)) +
                ",\"mimeType\":\"" + image.mimeType + "\"}");
        else
            doc.images.push_back("{\"name\":" + jsonString(image.name) + ",\"uri\":\"data:" + image.mimeType +
                                 ";base64," + encodeBase64(image.bytes) + "\"}");
        doc.textures.push_back("{\"sampler\":0,\"source\":" + std::to_string(doc.images.size() - 1) + "}");
    }
}

// Materials drawn unlit, as the demo draws them: the image times the vertex colours.
void addMaterials(GltfDocument& doc, const ExportScene& scene) {
    // Materials keep their order and none is skipped, so a mesh's material number can be written
    // unchanged.
    for (size_t m = 0; m < scene.materials.size(); ++m) {
        const ExportMaterial& material = scene.materials[m];
        std::string pbr = "\"pbrMetallicRoughness\":{\"metallicFactor\":0,\"roughnessFactor\":1";
        if (material.image >= 0)
            pbr += ",\"baseColorTexture\":{\"index\":" + std::to_string(material.image) + "}";
        pbr += "}";
        std::string extra;
        const float intensity = material.additiveIntensity;
        bool strength = false;
        // Blending wins when a material is both blended and additive: it then gets no emissive
        // factor.
        if (material.blends) {
            extra += ",\"alphaMode\":\"BLEND\"";
        } else if (material.additive) {
            // glTF limits emissiveFactor to 1, so a greater intensity goes into the strength
            // extension. Intensity 0.8 gives a factor of 0.8 and no extension; 2.5 gives a factor
            // of 1 and a strength of 2.5.
            const float e = std::min(intensity, 1.0f);
            const float emissive[3] = {e, e, e};
            extra += ",\"emissiveFactor\":" + jsonArray(emissive, 3);
            strength = intensity > 1.0f;
        }
        if (strength)
            extra += ",\"extensions\":{\"KHR_materials_unlit\":{},\"KHR_materials_emissive_strength\":{"
                     "\"emissiveStrength\":" +
                     jsonNumber(intensity) + "}}";
        else
            extra += ",\"extensions\":{\"KHR_materials_unlit\":{}}";
        doc.anyStrength = doc.anyStrength || strength;
        const std::string& texture = material.textureName;
        // A material without a texture is named by its index, such as "material 3".
        doc.materials.push_back(
            "{\"name\":" + jsonString(texture.empty() ? "material " + std::to_string(m) : texture) + "," +
            pbr + ",\"doubleSided\":true" + extra + "}");
        doc.anyMaterial = true;
    }
}

// A node for every object at its centre, with its mesh when it has faces.
void addObjects(GltfDocument& doc, const ExportScene& scene) {
    bool& replaced = doc.replaced;
    for (const ExportMesh& mesh : scene.meshes) {
        std::string node = "{\"name\":" + jsonString(mesh.name);
        // Made finite before use, since the same values are subtracted from each vertex below.
        const float centre[3] = {finite(mesh.center.x, replaced), finite(mesh.center.y, replaced),
                                 finite(mesh.center.z, replaced)};
        node += ",\"translation\":" + jsonArray(centre, 3);
        // An object without triangles still gets its node, so the node's name and place are kept.
        if (!mesh.triangles.empty()) {
            std::vector<float> positions, colours, uvs;
            // The node's translation adds the centre again, so vertices are stored relative to it:
            // a vertex at (3, 3, 2.5) with the centre (3, 3, 0) becomes (0, 0, 2.5).
            for (const Vec3& p : mesh.positions) {
                positions.push_back(finite(p.x - centre[0], replaced));
                positions.push_back(finite(p.y - centre[1], replaced));
                positions.push_back(finite(p.z - centre[2], replaced));
            }
            // Replacement comes before clamping, so an infinite colour value becomes 0, not 1.
            for (const Vec3& colour : mesh.colours)
                for (float v : {colour.x, colour.y, colour.z})
                    colours.push_back(std::min(std::max(finite(v, replaced), 0.0f), 1.0f));
            // The demo shows v = 0 at the image's bottom; glTF's v = 0 is its top.
            for (const TexCoord& t : mesh.uvs) {
                uvs.push_back(finite(t.u, replaced));
                uvs.push_back(finite(1.0f - t.v, replaced));
            }
            std::string attributes =
                "\"POSITION\":" +
                std::to_string(addFloats(doc.buffer, positions, 3, "VEC3", GL_ARRAY_BUFFER_TARGET, true));
            if (mesh.hasColours)
                attributes += ",\"COLOR_0\":" + std::to_string(addFloats(doc.buffer, colours, 3, "VEC3",
                                                                         GL_ARRAY_BUFFER_TARGET, false));
            if (mesh.hasUvs)
                attributes += ",\"TEXCOORD_0\":" + std::to_string(addFloats(doc.buffer, uvs, 2, "VEC2",
                                                                            GL_ARRAY_BUFFER_TARGET, false));
            std::string primitive = "{\"attributes\":{" + attributes + "},\"indices\":" +
                                    std::to_string(addIndices(doc.buffer, mesh.triangles)) + ",\"mode\":4";
            // A negative number means no material; the key is left out and glTF's default material
            // applies.
            if (mesh.material >= 0) primitive += ",\"material\":" + std::to_string(mesh.material);
            doc.meshes.push_back("{\"name\":" + jsonString(mesh.name) + ",\"primitives\":[" + primitive +
                                 "}]}");
            // Objects without triangles add no mesh, so a mesh's index can be lower than its
            // node's.
            node += ",\"mesh\":" + std::to_string(doc.meshes.size() - 1);
        }
        if (!mesh.visible) {
            // The state is written twice: as the extension, and in extras, glTF's place for
            // application data, where a reader without the extension can still find it.
            node += ",\"extensions\":{\"KHR_node_visibility\":{\"visible\":false}},\"extras\":{\"visible\":"
                    "false}";
            doc.anyHidden = true;
        }
        doc.nodes.push_back(node + "}");
    }
}

// The camera node, the empty node at its target, and their animation.
void addCamera(GltfDocument& doc, Scene& scene, const ExportRequest& request) {
    bool& replaced = doc.replaced;
    if (!cameraTracksUsable(scene)) {
        exportWarning(request.input, "the scene has no camera animation: no camera written");
        return;
    }
    // This changes the caller's scene: the key arrays are cut to the held counts before the counts
    // are set and the tracks prepared, so that evaluation sees the same keys as the range below.
    scene.positionKeys.resize(heldCount(scene.positionKeyCount, scene.positionKeys));
    scene.targetKeys.resize(heldCount(scene.targetKeyCount, scene.targetKeys));
    setSceneCounts(scene);
    prepareCameraTracks(scene);
    // The range spans both tracks, and both ends are sampled: keys from frame 0 to frame 300 give
    // 301 samples.
    int first = std::min(scene.positionKeys.front().frame, scene.targetKeys.front().frame);
    int last = std::max(scene.positionKeys.back().frame, scene.targetKeys.back().frame);
    first = std::max(first, 0); // animation times start at 0; the camera rests before its first key
    // Keeps at least one sample when all keys lie before frame 0; the nodes below read the first
    // one.
    last = std::max(last, first);

    std::vector<float> times, translations, rotations, aims;
    // Kept outside the loop, so lookAtRotation is handed the previous frame's rotation, and the
    // identity for the first frame.
    float rotation[4] = {0, 0, 0, 1};
    bool still = true;
    for (int frame = first; frame <= last; ++frame) {
        Vec3 position{}, target{};
        evaluateCameraTrack(position, target, scene, static_cast<float>(frame));
        float eye[3], at[3];
        toYUp(position, eye);
        toYUp(target, at);
        for (int k = 0; k < 3; ++k) eye[k] = finite(eye[k], replaced), at[k] = finite(at[k], replaced);
        lookAtRotation(eye, at, rotation);
        // Must run before the inserts below, while the last three values are still those of the
        // previous frame. One differing frame is enough to make still false for good.
        if (frame > first)
            still = still && std::equal(eye, eye + 3, translations.end() - 3) &&
                    std::equal(at, at + 3, aims.end() - 3);
        // Seconds counted from demo frame 0, not from the first sample, so a track that starts
        // late also starts late in the file.
        times.push_back(static_cast<float>(frame * DEMO_FRAME_MS / 1000.0));
        translations.insert(translations.end(), eye, eye + 3);
        rotations.insert(rotations.end(), rotation, rotation + 4);
        aims.insert(aims.end(), at, at + 3);
    }
    // Before the first key the camera rests on it: the nodes' own places are the first sample.
    float near = scene.nearPlane > 0 && std::isfinite(scene.nearPlane) ? scene.nearPlane : 0.1f;
    // glTF needs zfar greater than znear. An unusable far plane becomes 10000 times the near one,
    // so 0.1 gives 1000.
    float far = scene.farPlane > near && std::isfinite(scene.farPlane) ? scene.farPlane : near * 10000.0f;
    // A NaN fails both comparisons and so takes the fallback too, which is 45 degrees in radians.
    float fieldOfView = scene.fieldOfView > 0 && scene.fieldOfView < 3.14f ? scene.fieldOfView : 0.785398f;
    doc.cameras = "[{\"type\":\"perspective\",\"perspective\":{\"yfov\":" + jsonNumber(fieldOfView) +
                  ",\"aspectRatio\":" + jsonNumber(DEMO_ASPECT) + ",\"znear\":" + jsonNumber(near) +
                  ",\"zfar\":" + jsonNumber(far) + "}}]";
    // The camera, and an empty node at the point it looks at: "Camera target", which ksf import
    // takes for the target track (a 3D tool aims the camera at it with a track-to constraint).
    const int node = static_cast<int>(doc.nodes.size());
    doc.nodes.push_back("{\"name\":\"" + std::string(CAMERA_NODE) +
                        "\",\"camera\":0,\"translation\":" + jsonArray(translations.data(), 3) +
                        ",\"rotation\":" + jsonArray(rotations.data(), 4) + "}");
    // Has to follow the camera node directly: the third animation channel addresses it as node +
    // 1.
    doc.nodes.push_back("{\"name\":\"" + std::string(CAMERA_NODE) + CAMERA_TARGET_SUFFIX +
                        "\",\"translation\":" + jsonArray(aims.data(), 3) + "}");
    // A camera that never moves, or has a single sample, is fully described by its two nodes and
    // gets no animation.
    if (still || times.size() < 2) return;
    // All three samplers share these times, so each output holds one element per time.
    const int input = addFloats(doc.buffer, times, 1, "SCALAR", 0, true);
    // Items in braces are evaluated from left to right, so the accessors are added in this order.
    // The target is 0 because these views hold neither vertices nor indices.
    const int outputs[3] = {addFloats(doc.buffer, translations, 3, "VEC3", 0, false),
                            addFloats(doc.buffer, rotations, 4, "VEC4", 0, false),
                            addFloats(doc.buffer, aims, 3, "VEC3", 0, false)};
    const char* paths[3] = {"translation", "rotation", "translation"};
    std::vector<std::string> channels, samplers;
    for (int i = 0; i < 3; ++i) {
        // With three objects the camera is node 3: channels 0 and 1 move and turn node 3, and
        // channel 2 moves node 4, the target.
        channels.push_back("{\"sampler\":" + std::to_string(i) + ",\"target\":{\"node\":" +
                           std::to_string(node + (i == 2 ? 1 : 0)) + ",\"path\":\"" + paths[i] + "\"}}");
        samplers.push_back("{\"input\":" + std::to_string(input) +
                           ",\"output\":" + std::to_string(outputs[i]) + ",\"interpolation\":\"LINEAR\"}");
    }
    doc.animations = "[{\"name\":\"" + std::string(CAMERA_NODE) + "\",\"channels\":[" + joinJson(channels) +
                     "],\"samplers\":[" + joinJson(samplers) + "]}]";
}

// Besides building the text, this pads the buffer's end in place, so the buffer may be wrapped for
// a .glb only after this call.
std::string documentJson(GltfDocument& doc, const ExportScene& scene, bool binary) {
    std::vector<std::string> used;
    if (doc.anyMaterial) used.push_back("\"KHR_materials_unlit\"");
    if (doc.anyStrength) used.push_back("\"KHR_materials_emissive_strength\"");
    if (doc.anyHidden) used.push_back("\"KHR_node_visibility\"");

    std::vector<std::string> rootNodes;
    // The nodes have no parents, so each of them is listed as a root of the scene.
    for (size_t i = 0; i < doc.nodes.size(); ++i) rootNodes.push_back(std::to_string(i));
    std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"ksf export\"}";
    if (!used.empty()) json += ",\"extensionsUsed\":[" + joinJson(used) + "]";
    json += ",\"scene\":0,\"scenes\":[{\"name\":" + jsonString(scene.name) +
            (rootNodes.empty() ? "" : ",\"nodes\":[" + joinJson(rootNodes) + "]") + "}]";
    // A list without items is left out, since glTF does not allow an empty array here.
    if (!doc.nodes.empty()) json += ",\"nodes\":[" + joinJson(doc.nodes) + "]";
    if (!doc.meshes.empty()) json += ",\"meshes\":[" + joinJson(doc.meshes) + "]";
    if (!doc.materials.empty()) json += ",\"materials\":[" + joinJson(doc.materials) + "]";
    // All textures share sampler 0: linear filtering with mipmaps, repeating in both directions.
    if (!doc.textures.empty())
        json += ",\"samplers\":[{\"magFilter\":9729,\"minFilter\":9987,\"wrapS\":10497,\"wrapT\":10497}],"
                "\"textures\":[" +
                joinJson(doc.textures) + "],\"images\":[" + joinJson(doc.images) + "]";
    if (!doc.cameras.empty()) json += ",\"cameras\":" + doc.cameras;
    if (!doc.animations.empty()) json += ",\"animations\":" + doc.animations;
    std::vector<uint8_t>& buffer = doc.buffer.bytes;
    if (!buffer.empty()) {
        while (buffer.size() % 4) buffer.push_back(0);
        json += ",\"buffers\":[{\"byteLength\":" + std::to_string(buffer.size());
        // In a .glb the buffer has no uri, which tells a reader to take it from the binary chunk.
        if (!binary) json += ",\"uri\":\"data:application/octet-stream;base64," + encodeBase64(buffer) + "\"";
        json += "}],\"bufferViews\":[" + joinJson(doc.buffer.views) + "],\"accessors\":[" +
                joinJson(doc.buffer.accessors) + "]";
    }
    return json + "}";
}

// Binary glTF: a 12-byte header, the JSON chunk padded with spaces, the buffer chunk with zeros.
std::vector<uint8_t> binaryGltf(std::string json, const std::vector<uint8_t>& buffer,
                                const ExportRequest& request) {
    while (json.size() % 4) json += ' ';
    // The file header, the JSON chunk with its 8-byte head and, when there is data, the buffer
    // chunk with its own. 1000 bytes of JSON and 200 of buffer give 12 + 8 + 1000 + 8 + 200 =
    // 1228.
    const uint64_t total = 12 + 8 + json.size() + (buffer.empty() ? 0 : 8 + buffer.size());
    // The format's length fields have 32 bits; checking the total here keeps the casts below from
    // cutting a length short.
    if (total > 0xFFFFFFFFu)
        throw ExportFailure{request.output, "the scene is too large for a binary glTF file (4 GiB)"};
    std::vector<uint8_t> glb;
    auto u32 = [&glb](uint32_t v) {
        // Lowest byte first, as the format requires on any machine: 0x1234 is written as 34 12 00
        // 00.
        for (int i = 0; i < 4; ++i) glb.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The format's magic number, its version 2 and the length of the whole file.
    u32(0x46546C67), u32(2), u32(static_cast<uint32_t>(total));
    // A chunk begins with its length, padding included, and then its type, here JSON.
    u32(static_cast<uint32_t>(json.size())), u32(0x4E4F534A);
    glb.insert(glb.end(), json.begin(), json.end());
    if (!buffer.empty()) {
        u32(static_cast<uint32_t>(buffer.size())), u32(0x004E4942);
        glb.insert(glb.end(), buffer.begin(), buffer.end());
    }
    return glb;
}

} // namespace

std::vector<uint8_t> exportGltf(ExportScene& scene, const ExportRequest& request, bool binary) {
    GltfDocument doc;
    addImages(doc, scene, binary);
    addMaterials(doc, scene);
    addObjects(doc, scene);
    // Comes after addObjects, so object nodes keep the order of scene.meshes and the two camera
    // nodes stand last.
    addCamera(doc, scene.scene, request);
    if (doc.replaced) exportWarning(request.input, "numbers that are not finite were written as 0");
    const std::string json = documentJson(doc, scene, binary);
    if (binary) return binaryGltf(json, doc.buffer.bytes, request);
    return std::vector<uint8_t>(json.begin(), json.end());
}
