// Model fixtures for the import and export tests.
#include "tests/ksf/model_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tests/support/process_support.h"
#include "tests/textures/fixtures.h"
#include "tools/common/base64.h"

// Builds the glTF and OBJ test models as text, in memory or on disk. For most of the glTF models,
// GltfData gathers binary arrays into one buffer and gives back an accessor index for each; the
// caller puts those indices into its own JSON, and json then wraps that text with the buffer.
// Arrays must be added before json is called, since it encodes the buffer as it stands. Files go
// out through writeFileAt, and the model writers throw when that fails. The camera written into
// the main model and the one testGltfCamera computes both come from cameraKey, so they stay in
// step.
const float TEST_GLTF_COLOURS[4][3] = {{1, 1, 1}, {0.95f, 1, 1}, {1, 0.95f, 1}, {1, 1, 0.95f}};

namespace {

// The buffer, buffer views and accessors of a glTF file; the rest of the JSON comes from the caller.
struct GltfData {
    // Holds raw bytes in the machine's own order; glTF is little-endian, so the host has to be as
    // well.
    std::vector<uint8_t> buffer;
    // Finished JSON objects. Both lists grow by one in each add, so an accessor and its view have
    // the same index.
    std::vector<std::string> views, accessors;

    // Packs the values without gaps, components to an element. The number of values must be a
    // multiple of components, because the count is rounded down. With bounds there must be at
    // least one whole element, as the first one seeds the minimum and maximum. glTF requires
    // bounds for POSITION and for animation times.
    int floats(const std::vector<float>& values, const char* type, int components, bool bounds = false) {
        std::string minMax;
        if (bounds) {
            std::string low = "[", high = "[";
            for (int c = 0; c < components; ++c) {
                float lo = values[c], hi = values[c];
                // Starting at c and stepping by components visits one coordinate of every element:
                // for the triangle 0,0,0, 1,0,0, 0,1,0 and c = 0 it reads 0, 1, 0, giving low 0
                // and high 1.
                for (size_t i = c; i < values.size(); i += components)
                    lo = std::fmin(lo, values[i]), hi = std::fmax(hi, values[i]);
                // to_string writes six decimals and no exponent, so a bound can differ from the
                // stored float by a rounding in the last place.
                low += (c ? "," : "") + std::to_string(lo);
                high += (c ? "," : "") + std::to_string(hi);
            }
            minMax = ",\"min\":" + low + "],\"max\":" + high + "]";
        }
        // 5126 is glTF's code for a 32-bit float, hence four bytes a value.
        return add(values.data(), values.size() * 4, 5126, values.size() / components, type, minMax);
    }
    // 5123 is glTF's code for an unsigned 16-bit integer, which limits what a mesh can address
    // this way to 16-bit vertex numbers.
    int indices(const std::vector<uint16_t>& values) {
        return add(values.data(), values.size() * 2, 5123, values.size(), "SCALAR", "");
    }
    int add(const void* data, size_t bytes, int componentType, size_t count, const char* type,
            const std::string& extra) {
        while (buffer.size() % 4) buffer.push_back(0);
        // Taken after the padding, so every view starts on a multiple of four as float accessors
        // need. After three 16-bit indices (6 bytes), two zeros are added and the next view starts
        // at 8; the padding belongs to no view.
        const size_t offset = buffer.size();
        buffer.insert(buffer.end(), static_cast<const uint8_t*>(data),
                      static_cast<const uint8_t*>(data) + bytes);
        views.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                        ",\"byteLength\":" + std::to_string(bytes) + "}");
        // The accessor gives no byteOffset of its own, so it starts where the view just pushed
        // starts.
        accessors.push_back("{\"bufferView\":" + std::to_string(views.size() - 1) + ",\"componentType\":" +
                            std::to_string(componentType) + ",\"count\":" + std::to_string(count) +
                            ",\"type\":\"" + type + "\"" + extra + "}");
        return static_cast<int>(accessors.size() - 1);
    }
    // rest is the inside of the top-level object, with no outer braces and no comma at either end.
    // It must define "scenes", because scene 0 is named as the default.
    std::string json(const std::string& rest) const {
        std::string out = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0," + rest;
        // byteLength counts the raw bytes, not the longer base64 text.
        out += ",\"buffers\":[{\"byteLength\":" + std::to_string(buffer.size()) +
               ",\"uri\":\"data:application/octet-stream;base64," + encodeBase64(buffer) + "\"}]";
        out += ",\"bufferViews\":[";
        for (size_t i = 0; i < views.size(); ++i) out += (i ? "," : "") + views[i];
        out += "],\"accessors\":[";
        for (size_t i = 0; i < accessors.size(); ++i) out += (i ? "," : "") + accessors[i];
        return out + "]}";
    }
};

// Throws so that a test stops here instead of going on to import a model that was not written.
void writeText(const std::string& path, const std::string& text) {
    if (!writeFileAt(path, bytesOf(text))) throw std::runtime_error("cannot write " + path);
}

std::string n(int value) {
    return std::to_string(value);
}

// The 2 x 1 quad in glTF's y-up coordinates with the test colours; uvs as given per corner.
int quadPrimitive(GltfData& data, const std::vector<float>& uvs, int& uv, int& colour) {
    // Counter-clockwise from the lower left, seen from +z. The uvs, the colours and the caller's
    // indices all rely on this corner order.
    const int position = data.floats({0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0}, "VEC3", 3, true);
    uv = data.floats(uvs, "VEC2", 2);
    std::vector<float> colours;
    // The colours have three components and the accessor four, so each gets an alpha of 1.
    for (const auto& c : TEST_GLTF_COLOURS) colours.insert(colours.end(), {c[0], c[1], c[2], 1.0f});
    colour = data.floats(colours, "VEC4", 4);
    return position;
}

// The camera animation, keyed every 0.1 s as a 3D tool bakes one: the camera backs away from the
// quad (z from 3 to 6) and turns left by 0.4 rad, both easing in and out.
const int TEST_CAMERA_KEYS = 21;
// 21 keys span 20 steps, so 2 s / 20 = 0.1 s.
const double TEST_CAMERA_STEP = TEST_GLTF_SECONDS / (TEST_CAMERA_KEYS - 1);
// One pose of the camera: z in glTF's coordinates, angle in radians about the y axis, positive to
// the left.
struct CameraSample {
    double seconds, z, angle;
};
// The ease 3u² - 2u³ runs from 0 to 1 with no slope at either end. Key 10 is at 1 s: u = 0.5, ease
// = 0.5, z = 4.5, angle = 0.2.
CameraSample cameraKey(int k) {
    const double s = k * TEST_CAMERA_STEP, u = s / TEST_GLTF_SECONDS, ease = u * u * (3 - 2 * u);
    return CameraSample{s, 3 + 3 * ease, 0.4 * ease};
}

} // namespace

bool writeFileAt(const std::string& path, const std::vector<uint8_t>& bytes) {
    // With an error code create_directories does not throw for a folder it cannot make; the write
    // that follows then reports the failure through its result.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return writeFile(path, bytes);
}

std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string writeTestGltf(const std::string& folder) {
    // The top byte is alpha and the lowest is red: 0xFF0000FF is opaque red, 0xFFFF0000 opaque
    // blue.
    const Picture quadrants = makeQuadrantPicture(8, 8, 0xFF0000FF, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF);
    const Picture glass = makeQuadrantPicture(4, 4, 0x40FFFFFF, 0x40FFFFFF, 0x40FFFFFF, 0x40FFFFFF);
    if (!writeFileAt(folder + "/textures/quadrants.png", encodePng(quadrants, 4)) ||
        !writeFileAt(folder + "/textures/glass.png", encodePng(glass, 4)))
        throw std::runtime_error("cannot write the pictures");

    GltfData data;
    int uv = 0, colour = 0;
    // glTF's v runs down the picture: the quad's upper corners take the picture's top row.
    const int position = quadPrimitive(data, {0, 1, 1, 1, 1, 0, 0, 0}, uv, colour);
    // Two counter-clockwise triangles that share the diagonal from corner 0 to corner 2.
    const int quadIndices = data.indices({0, 1, 2, 0, 2, 3});
    // This mesh gets no indices, so its three vertices form the triangle in the order they are
    // stored.
    const int trianglePosition = data.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3, true);
    const int triangleUv = data.floats({0, 0, 1, 0, 0, 1}, "VEC2", 2);
    // One entry per key in each list; glTF pairs times and outputs by position, so they must be
    // filled together.
    std::vector<float> times, translations, rotations;
    for (int k = 0; k < TEST_CAMERA_KEYS; ++k) {
        const CameraSample c = cameraKey(k);
        times.push_back(static_cast<float>(c.seconds));
        // x = 1 and y = 0.5 keep the camera level with the middle of the 2 x 1 quad. Key 0 gives
        // (1, 0.5, 3), the same as the translation written on the node "Eye".
        translations.insert(translations.end(), {1, 0.5f, static_cast<float>(c.z)});
        // A quaternion holds half the angle: about y it is (0, sin(a/2), 0, cos(a/2)), with w last
        // in glTF. The last key turns 0.4 rad and so stores about (0, 0.199, 0, 0.980).
        const float half = static_cast<float>(c.angle / 2);
        rotations.insert(rotations.end(), {0, std::sin(half), 0, std::cos(half)});
    }
    const int timeAccessor = data.floats(times, "SCALAR", 1, true);
    const int translationAccessor = data.floats(translations, "VEC3", 3);
    const int rotation = data.floats(rotations, "VEC4", 4);

    // Nodes, meshes, materials and textures refer to each other by place in their arrays, so
    // inserting one means renumbering; both animation channels target node 2, "Eye". The samplers
    // name no interpolation, which in glTF means linear, as testGltfCamera computes it. The hex
    // escapes are the UTF-8 bytes of the header's "őű". yfov repeats TEST_GLTF_YFOV as a literal
    // and must change with it. The scale applies before the translation, so the glass corner
    // (1,0,0) lands at (-6,0,0).
    const std::string json = data.json(
        "\"scenes\":[{\"nodes\":[0,1,2]}],"
        "\"nodes\":[{\"name\":\"PanelNode\",\"mesh\":0},"
        "{\"name\":\"GlassNode\",\"mesh\":1,\"scale\":[-1,1,1],\"translation\":[-5,0,0],\"extras\":{"
        "\"visible\":false}},"
        "{\"name\":\"Eye\",\"camera\":0,\"translation\":[1,0.5,3]}],"
        "\"cameras\":[{\"type\":\"perspective\",\"perspective\":{\"yfov\":0.8,\"aspectRatio\":1.7777778,"
        "\"znear\":0.5,"
        "\"zfar\":50}}],"
        "\"meshes\":[{\"name\":\"Panel \xC5\x91\xC5\xB1\",\"primitives\":[{\"attributes\":{\"POSITION\":" +
        n(position) + ",\"TEXCOORD_0\":" + n(uv) + ",\"COLOR_0\":" + n(colour) +
        "},\"indices\":" + n(quadIndices) +
        ",\"material\":0}]},"
        "{\"name\":\"Glass\",\"primitives\":[{\"attributes\":{\"POSITION\":" +
        n(trianglePosition) + ",\"TEXCOORD_0\":" + n(triangleUv) +
        "},\"material\":1}]}],"
        "\"materials\":[{\"name\":\"Panel\",\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}},"
        "{\"name\":\"Glass\",\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":1}},\"alphaMode\":"
        "\"BLEND\","
        "\"emissiveFactor\":[0.5,0.25,0]}],"
        "\"textures\":[{\"source\":0},{\"source\":1}],"
        "\"images\":[{\"uri\":\"textures/quadrants.png\"},{\"uri\":\"textures/glass.png\"}],"
        "\"animations\":[{\"channels\":[{\"sampler\":0,\"target\":{\"node\":2,\"path\":\"translation\"}},"
        "{\"sampler\":1,\"target\":{\"node\":2,\"path\":\"rotation\"}}],"
        "\"samplers\":[{\"input\":" +
        n(timeAccessor) + ",\"output\":" + n(translationAccessor) + "},{\"input\":" + n(timeAccessor) +
        ",\"output\":" + n(rotation) + "}]}]");
    const std::string path = folder + "/model.gltf";
    writeText(path, json);
    return path;
}

// Interpolates between the two keys around the time, as a player of the file does, rather than
// evaluating the ease itself. At 1.05 s it lies halfway between z = 4.5 and z = 4.72425, giving
// 4.612125, where the curve would give about 4.612406.
void testGltfCamera(double seconds, Vec3& position, Vec3& direction) {
    // Times before the start or past the end hold the first or last pose.
    const double t = std::fmin(std::fmax(seconds, 0.0), TEST_GLTF_SECONDS);
    // At the very end t / step is 20, and the limit of 19 keeps key k + 1 within the animation; f
    // is then 1, which yields the last key exactly.
    const int k = std::min(static_cast<int>(t / TEST_CAMERA_STEP), TEST_CAMERA_KEYS - 2);
    const CameraSample a = cameraKey(k), b = cameraKey(k + 1);
    const double f = (t - a.seconds) / (b.seconds - a.seconds);
    const double z = a.z + (b.z - a.z) * f, angle = a.angle + (b.angle - a.angle) * f; // slerp about one axis
    // glTF (1, 0.5, z) and (-sin a, 0, -cos a), turned z up: (x, -z, y).
    position = Vec3{1.0f, static_cast<float>(-z), 0.5f};
    // Angle 0 looks along +y, glTF's -z; a positive angle swings towards -x, to the left. Sine and
    // cosine keep the length at 1.
    direction = Vec3{static_cast<float>(-std::sin(angle)), static_cast<float>(std::cos(angle)), 0.0f};
}

// The geometry stays in the y-up coordinates of the glTF quad, so an importer has to turn it the
// same way to get the same scene.
std::string writeTestObj(const std::string& folder) {
    const Picture quadrants = makeQuadrantPicture(8, 8, 0xFF0000FF, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF);
    if (!writeFileAt(folder + "/quadrants.png", encodePng(quadrants, 3))) throw std::runtime_error("picture");
    std::string obj = "# test model\nmtllib model.mtl\no Panel\n";
    const float corners[4][3] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        char line[160];
        // The three numbers after the position are the vertex colour, a common extension of OBJ.
        // %g keeps six significant digits, so 0.95f is written as 0.95.
        std::snprintf(line, sizeof line, "v %g %g %g %g %g %g\n", corners[i][0], corners[i][1], corners[i][2],
                      TEST_GLTF_COLOURS[i][0], TEST_GLTF_COLOURS[i][1], TEST_GLTF_COLOURS[i][2]);
        obj += line;
    }
    // OBJ counts from 1 and its v runs up the picture, so the lower left corner has vt 0 0 where
    // the glTF quad has (0, 1); both show the picture the same way up. The face is left as one
    // quad for the importer to split.
    obj += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl Glow\nf 1/1 2/2 3/3 4/4\n";
    writeText(folder + "/model.obj", obj);
    writeText(folder + "/model.mtl", "newmtl Glow\nKd 1 1 1\nKe 0.75 0.75 0.75\nmap_Kd quadrants.png\n");
    return folder + "/model.obj";
}

// Does not write the image. The uri goes into a JSON string unescaped, so a quote or backslash in
// it has to arrive already escaped.
std::string writeOneTextureGltf(const std::string& folder, const std::string& uri) {
    GltfData data;
    const int position = data.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3, true);
    const int uv = data.floats({0, 0, 1, 0, 0, 1}, "VEC2", 2);
    const std::string json =
        data.json("\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
                  "\"meshes\":[{\"name\":\"T\",\"primitives\":[{\"attributes\":{\"POSITION\":" +
                  n(position) + ",\"TEXCOORD_0\":" + n(uv) +
                  "},\"material\":0}]}],"
                  "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}}],"
                  "\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"" +
                  uri + "\"}]");
    writeText(folder + "/one.gltf", json);
    return folder + "/one.gltf";
}

// The name is not escaped for JSON either. The primitive has only positions: no uvs, colours or
// material.
std::string writeNamedMeshGltf(const std::string& folder, const std::string& name) {
    GltfData data;
    const int position = data.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3, true);
    writeText(folder + "/named.gltf",
              data.json("\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"name\":\"" +
                        name + "\",\"primitives\":[{\"attributes\":{\"POSITION\":" + n(position) + "}}]}]"));
    return folder + "/named.gltf";
}

// Written without GltfData, since json would add a buffer of length 0 and empty lists, which glTF
// does not allow.
std::string emptySceneGltf() {
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
           "\"nodes\":[{\"camera\":0}],\"cameras\":[{\"type\":\"perspective\",\"perspective\":{\"yfov\":1,"
           "\"znear\":0.1}}]}";
}

std::string pointsOnlyGltf() {
    GltfData data;
    const int position = data.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3, true);
    // Mode 0 means points. Without it glTF assumes triangles, and these same three vertices would
    // form one.
    return data.json("\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"name\":\"Dots\","
                     "\"primitives\":[{\"attributes\":{\"POSITION\":" +
                     n(position) + "},\"mode\":0}]}]");
}

// Nine floats make 36 bytes, the length that writeBufferGltf declares for its buffer.
std::vector<uint8_t> triangleBuffer() {
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(positions);
    return std::vector<uint8_t>(bytes, bytes + sizeof positions);
}

std::string writeBufferGltf(const std::string& folder, const std::string& name,
                            const std::string& bufferUri) {
    // The length, count and bounds are fixed for the triangle of triangleBuffer, so they describe
    // what bufferUri names only if it holds those bytes.
    writeText(
        folder + "/" + name,
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
        "\"meshes\":[{\"name\":\"T\",\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
        "\"buffers\":[{\"byteLength\":36,\"uri\":\"" +
            bufferUri +
            "\"}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":36}],"
            "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
            "\"min\":[0,0,0],\"max\":[1,1,0]}]}");
    return folder + "/" + name;
}

// Makes depth + 1 nodes: for depth 2, node 0 has child 1, node 1 has child 2, and node 2 holds the
// mesh. With depth 0 the mesh node is itself the root.
std::string deepGltf(int depth) {
    GltfData data;
    const int position = data.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3, true);
    std::string nodes;
    // Each link ends in a comma because another node always follows it.
    for (int i = 0; i < depth; ++i) nodes += "{\"children\":[" + n(i + 1) + "]},";
    nodes += "{\"mesh\":0}";
    return data.json("\"scenes\":[{\"nodes\":[0]}],\"nodes\":[" + nodes +
                     "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + n(position) + "}}]}]");
}

std::string writeLongCameraGltf(const std::string& folder, double seconds) {
    GltfData data;
    const int position = data.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3, true);
    // Just two keys, however long the animation, so the file stays small. glTF wants increasing
    // times, so seconds should be above 0; it is stored as a float and rounded accordingly.
    const int times = data.floats({0, static_cast<float>(seconds)}, "SCALAR", 1, true);
    // The camera slides from x = 0 to x = 3 while z stays at 5.
    const int translations = data.floats({0, 0, 5, 3, 0, 5}, "VEC3", 3);
    writeText(
        folder + "/long.gltf",
        data.json("\"scenes\":[{\"nodes\":[0,1]}],\"nodes\":[{\"mesh\":0},{\"name\":\"Eye\",\"camera\":0}],"
                  "\"cameras\":[{\"type\":\"perspective\",\"perspective\":{\"yfov\":0.8,\"znear\":0.1}}],"
                  "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" +
                  n(position) +
                  "}}]}],\"animations\":[{\"channels\":[{\"sampler\":0,\"target\":{\"node\":1,\"path\":"
                  "\"translation\"}}],\"samplers\":[{\"input\":" +
                  n(times) + ",\"output\":" + n(translations) + "}]}]"));
    return folder + "/long.gltf";
}
