// ksf export: a scene file as glTF 2.0 (.gltf with everything inline, or binary .glb) or as OBJ with
// its MTL, so that the scene opens in a 3D tool as the demo shows it: every object a node (hidden
// objects hidden), unlit materials with their images, and for glTF the camera tracks as an animated
// camera sampled every demo frame from the spline.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/camera.h"
#include "engine/runerror.h"
#include "engine/scene.h"
#include "engine/text.h"
#include "textures/imagelib.h"
#include "textures/texture.h"
#include "tools/common/args.h"
#include "tools/common/base64.h"
#include "tools/common/pngwrite.h"
#include "tools/ksf/commands.h"
#include "tools/ksf/interchange.h"

namespace {

const double DEMO_FRAME_SECONDS = 0.0335;
const float DEMO_ASPECT = 16.0f / 9.0f;

struct ExportFailure {
    std::string file, reason;
};

void warn(const std::string& file, const std::string& text) {
    std::fprintf(stderr, "ksf: %s: warning: %s\n", file.c_str(), text.c_str());
}

// ---- JSON text ----

std::string jsonString(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string jsonNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", std::isfinite(value) ? value : 0.0);
    return text;
}

std::string jsonArray(const float* values, int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + jsonNumber(values[i]);
    return out + "]";
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out;
}

// A finite float for the file: glTF refuses NaN and infinities in accessors.
float finite(float value, bool& replaced) {
    if (std::isfinite(value)) return value;
    replaced = true;
    return 0.0f;
}

// ---- The scene's images ----

struct ExportImage {
    std::string name;           // the material's texture name in UTF-8
    std::string mimeType;       // "image/jpeg" or "image/png" (glTF); empty when not loaded
    std::vector<uint8_t> bytes; // glTF: the image in one of glTF's formats; OBJ: the file as it is
    bool hasAlpha = false;      // what the texture loader would find
};

struct Exporter {
    std::string input, output, textureFolder;
    Scene scene{};
    std::vector<int> imageOfMaterial; // index into images, -1 without one
    std::vector<ExportImage> images;
};

// A PNG of decoded pixels (rows top-down), through the one PNG writer and a temporary file.
bool encodePngBytes(const Exporter& ex, const TxImage& image, std::vector<uint8_t>& bytes) {
    const std::string temporary = ex.output + ".png-XXXXXX";
    std::string path = temporary;
    int fd = mkstemp(&path[0]);
    if (fd < 0) return false;
    close(fd);
    std::string error;
    bool done = writePng(path.c_str(), image.width, image.height, 4, image.pixels, false, &error) &&
                readFileWhole(path, bytes, error);
    std::remove(path.c_str());
    return done;
}

// Loads the image of every textured material from the texture folder: for glTF a JPEG stays as it
// is and anything else becomes a PNG; for OBJ the file is kept as it is.
void loadImages(Exporter& ex, bool forGltf) {
    Scene& scene = ex.scene;
    const size_t materials = scene.hasMaterials ? heldCount(scene.materialCount, scene.materials) : 0;
    ex.imageOfMaterial.assign(materials, -1);
    std::map<std::string, int> known;
    bool anyNamed = false;
    for (size_t m = 0; m < materials; ++m) {
        const std::string name = cp1250ToUtf8(nameToString(scene.materials[m].textureName));
        if (name.empty()) continue;
        anyNamed = true;
        if (ex.textureFolder.empty()) continue;
        auto found = known.find(name);
        if (found != known.end()) {
            ex.imageOfMaterial[m] = found->second;
            continue;
        }
        known[name] = -1;
        if (!textureNameStaysInFolder(name)) {
            warn(ex.input, "texture name '" + name + "' leads out of the texture folder; left out");
            continue;
        }
        ExportImage image;
        image.name = name;
        std::string error;
        const std::string path = joinPath(ex.textureFolder, name);
        std::vector<uint8_t> file;
        if (!readFileWhole(path, file, error)) {
            warn(path, "texture cannot be read: " + error);
            continue;
        }
        txHFlip(0); // rows top-down, as image files hold them
        TxImage* decoded = txLoadFromMemory(file.data(), file.size());
        if (!decoded) {
            warn(path, "texture is not an image that can be read");
            continue;
        }
        image.hasAlpha = decoded->alpha != 0;
        const bool isJpeg = file.size() > 2 && file[0] == 0xFF && file[1] == 0xD8;
        const bool isPng = file.size() > 8 && std::memcmp(file.data(), "\x89PNG", 4) == 0;
        if (!forGltf || isJpeg || isPng) {
            image.bytes = std::move(file);
            image.mimeType = isJpeg ? "image/jpeg" : "image/png";
        } else {
            if (!encodePngBytes(ex, *decoded, image.bytes)) {
                txFree(decoded);
                throw ExportFailure{ex.output, "cannot convert the texture '" + name + "' to PNG"};
            }
            image.mimeType = "image/png";
        }
        txFree(decoded);
        known[name] = static_cast<int>(ex.images.size());
        ex.imageOfMaterial[m] = known[name];
        ex.images.push_back(std::move(image));
    }
    if (anyNamed && ex.textureFolder.empty())
        warn(ex.input, "no --textures folder given: the materials' images are left out");
}

// The pass the demo draws a material in: blended when its image has alpha (or, without an image,
// when hasAlpha is 1), additive with a positive intensity, else opaque.
bool materialBlends(const Exporter& ex, size_t m) {
    const int image = m < ex.imageOfMaterial.size() ? ex.imageOfMaterial[m] : -1;
    if (image >= 0) return ex.images[static_cast<size_t>(image)].hasAlpha;
    return ex.scene.materials[m].hasAlpha == 1;
}

// ---- Geometry shared by both formats ----

// One corner of a face: the vertex, colour and texture coordinate indexes it combines (-1 unused).
using Corner = std::tuple<int32_t, int32_t, int32_t>;

// The faces of an object whose indexes lie inside their arrays, with the corners they use.
struct ObjectCorners {
    std::vector<Corner> corners;     // distinct corners, in first use order
    std::vector<uint32_t> triangles; // three corner indexes a face
    bool colours = false, textured = false;
};

ObjectCorners cornersOf(const Exporter& ex, const SceneObject& object, size_t& skipped) {
    ObjectCorners out;
    const size_t vertices = heldCount(object.vertexCount, object.vertices);
    const size_t faces = heldCount(object.faceCount, object.faces);
    out.colours = object.hasFaceColor && heldCount(object.colorFaceCount, object.colorFaces) >= faces;
    out.textured = object.hasTexture && heldCount(object.textureFaceCount, object.textureFaces) >= faces;
    const size_t colours = out.colours ? heldCount(object.colorVertexCount, object.colorVertices) : 0;
    const size_t uvs = out.textured ? heldCount(object.textureVertexCount, object.textureVertices) : 0;
    (void)ex;
    std::map<Corner, uint32_t> index;
    skipped = 0;
    auto inside = [](int32_t i, size_t n) { return i >= 0 && static_cast<size_t>(i) < n; };
    for (size_t f = 0; f < faces; ++f) {
        const int32_t* v = &object.faces[f].a;
        const int32_t* c = out.colours ? &object.colorFaces[f].a : nullptr;
        const int32_t* t = out.textured ? &object.textureFaces[f].a : nullptr;
        bool usable = true;
        for (int k = 0; k < 3; ++k)
            usable = usable && inside(v[k], vertices) && (!c || inside(c[k], colours)) &&
                     (!t || inside(t[k], uvs));
        if (!usable) {
            ++skipped;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            const Corner corner{v[k], c ? c[k] : -1, t ? t[k] : -1};
            auto found = index.find(corner);
            if (found == index.end()) {
                found = index.emplace(corner, static_cast<uint32_t>(out.corners.size())).first;
                out.corners.push_back(corner);
            }
            out.triangles.push_back(found->second);
        }
    }
    return out;
}

const Material* materialOf(const Exporter& ex, const SceneObject& object) {
    const size_t materials = ex.imageOfMaterial.size();
    return object.materialIndex >= 0 && static_cast<size_t>(object.materialIndex) < materials
               ? &ex.scene.materials[static_cast<size_t>(object.materialIndex)]
               : nullptr;
}

std::string objectName(const SceneObject& object, size_t index) {
    const std::string name = cp1250ToUtf8(nameToString(object.name));
    return name.empty() ? "object " + std::to_string(index) : name;
}

// ---- glTF ----

struct GltfWriter {
    std::vector<uint8_t> buffer;
    std::vector<std::string> views, accessors;

    size_t append(const void* data, size_t bytes) {
        while (buffer.size() % 4) buffer.push_back(0);
        const size_t offset = buffer.size();
        buffer.insert(buffer.end(), static_cast<const uint8_t*>(data),
                      static_cast<const uint8_t*>(data) + bytes);
        return offset;
    }
    int view(const void* data, size_t bytes, int target) {
        const size_t offset = append(data, bytes);
        views.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                        ",\"byteLength\":" + std::to_string(bytes) +
                        (target ? ",\"target\":" + std::to_string(target) : "") + "}");
        return static_cast<int>(views.size() - 1);
    }
    // Floats, components a element; bounds adds min and max (positions and animation times need them).
    int floats(const std::vector<float>& values, int components, const char* type, int target, bool bounds) {
        std::string extra;
        if (bounds) {
            std::vector<float> low(values.begin(), values.begin() + components), high = low;
            for (size_t i = 0; i < values.size(); ++i) {
                low[i % components] = std::min(low[i % components], values[i]);
                high[i % components] = std::max(high[i % components], values[i]);
            }
            extra = ",\"min\":" + jsonArray(low.data(), components) +
                    ",\"max\":" + jsonArray(high.data(), components);
        }
        const int v = view(values.data(), values.size() * sizeof(float), target);
        accessors.push_back("{\"bufferView\":" + std::to_string(v) + ",\"componentType\":5126,\"count\":" +
                            std::to_string(values.size() / components) + ",\"type\":\"" + type + "\"" +
                            extra + "}");
        return static_cast<int>(accessors.size() - 1);
    }
    int indices(const std::vector<uint32_t>& values) {
        const int v = view(values.data(), values.size() * sizeof(uint32_t), 34963);
        accessors.push_back("{\"bufferView\":" + std::to_string(v) + ",\"componentType\":5125,\"count\":" +
                            std::to_string(values.size()) + ",\"type\":\"SCALAR\"}");
        return static_cast<int>(accessors.size() - 1);
    }
};

// The rotation (x, y, z, w) of a glTF camera (looking down its -z, up its +y) at eye looking at
// target, in y-up coordinates with the world's up +y. Keeps previous when the line of sight is
// vertical or empty.
void lookAtRotation(const float eye[3], const float target[3], float q[4]) {
    double f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    if (!(fl > 0)) return;
    for (double& c : f) c /= fl;
    // right = f x up(0, 1, 0) = (-f.z, 0, f.x)
    double r[3] = {-f[2], 0, f[0]};
    const double rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
    if (!(rl > 1e-9)) return;
    r[0] /= rl, r[2] /= rl;
    const double u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    // Columns right, up, -forward.
    const double m[3][3] = {{r[0], u[0], -f[0]}, {r[1], u[1], -f[1]}, {r[2], u[2], -f[2]}};
    const double trace = m[0][0] + m[1][1] + m[2][2];
    double x, y, z, w;
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        w = s / 4, x = (m[2][1] - m[1][2]) / s, y = (m[0][2] - m[2][0]) / s, z = (m[1][0] - m[0][1]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2;
        w = (m[2][1] - m[1][2]) / s, x = s / 4, y = (m[0][1] + m[1][0]) / s, z = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2;
        w = (m[0][2] - m[2][0]) / s, x = (m[0][1] + m[1][0]) / s, y = s / 4, z = (m[1][2] + m[2][1]) / s;
    } else {
        const double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2;
        w = (m[1][0] - m[0][1]) / s, x = (m[0][2] + m[2][0]) / s, y = (m[1][2] + m[2][1]) / s, z = s / 4;
    }
    const double l = std::sqrt(x * x + y * y + z * z + w * w);
    const double dot = x * q[0] + y * q[1] + z * q[2] + w * q[3];
    const double sign = dot < 0 ? -1 : 1; // the nearer of q and -q, so interpolation takes the short way
    q[0] = static_cast<float>(sign * x / l), q[1] = static_cast<float>(sign * y / l);
    q[2] = static_cast<float>(sign * z / l), q[3] = static_cast<float>(sign * w / l);
}

// The camera node and its animation, appended to nodes and animations.
void exportCamera(Exporter& ex, GltfWriter& gltf, std::vector<std::string>& nodes, std::string& cameras,
                  std::string& animations, bool& replaced) {
    Scene& scene = ex.scene;
    if (!cameraTracksUsable(scene)) {
        warn(ex.input, "the scene has no camera animation: no camera written");
        return;
    }
    scene.positionKeys.resize(heldCount(scene.positionKeyCount, scene.positionKeys));
    scene.targetKeys.resize(heldCount(scene.targetKeyCount, scene.targetKeys));
    scene.positionKeyCount = static_cast<int32_t>(scene.positionKeys.size());
    scene.targetKeyCount = static_cast<int32_t>(scene.targetKeys.size());
    prepareCameraTracks(scene);
    int first = std::min(scene.positionKeys.front().frame, scene.targetKeys.front().frame);
    int last = std::max(scene.positionKeys.back().frame, scene.targetKeys.back().frame);
    first = std::max(first, 0); // animation times start at 0; the camera rests before its first key
    last = std::max(last, first);

    std::vector<float> times, translations, rotations, aims;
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
        if (frame > first)
            still = still && std::equal(eye, eye + 3, translations.end() - 3) &&
                    std::equal(at, at + 3, aims.end() - 3);
        times.push_back(static_cast<float>(frame * DEMO_FRAME_SECONDS));
        translations.insert(translations.end(), eye, eye + 3);
        rotations.insert(rotations.end(), rotation, rotation + 4);
        aims.insert(aims.end(), at, at + 3);
    }
    // Before the first key the camera rests on it: the nodes' own places are the first sample.
    float near = scene.nearPlane > 0 && std::isfinite(scene.nearPlane) ? scene.nearPlane : 0.1f;
    float far = scene.farPlane > near && std::isfinite(scene.farPlane) ? scene.farPlane : near * 10000.0f;
    float fieldOfView = scene.fieldOfView > 0 && scene.fieldOfView < 3.14f ? scene.fieldOfView : 0.785398f;
    cameras = "[{\"type\":\"perspective\",\"perspective\":{\"yfov\":" + jsonNumber(fieldOfView) +
              ",\"aspectRatio\":" + jsonNumber(DEMO_ASPECT) + ",\"znear\":" + jsonNumber(near) +
              ",\"zfar\":" + jsonNumber(far) + "}}]";
    // The camera, and an empty node at the point it looks at: "Camera target", which ksf import
    // takes for the target track (a 3D tool aims the camera at it with a track-to constraint).
    const int node = static_cast<int>(nodes.size());
    nodes.push_back("{\"name\":\"" + std::string(CAMERA_NODE) +
                    "\",\"camera\":0,\"translation\":" + jsonArray(translations.data(), 3) +
                    ",\"rotation\":" + jsonArray(rotations.data(), 4) + "}");
    nodes.push_back("{\"name\":\"" + std::string(CAMERA_NODE) + CAMERA_TARGET_SUFFIX +
                    "\",\"translation\":" + jsonArray(aims.data(), 3) + "}");
    if (still || times.size() < 2) return;
    const int input = gltf.floats(times, 1, "SCALAR", 0, true);
    const int outputs[3] = {gltf.floats(translations, 3, "VEC3", 0, false),
                            gltf.floats(rotations, 4, "VEC4", 0, false),
                            gltf.floats(aims, 3, "VEC3", 0, false)};
    const char* paths[3] = {"translation", "rotation", "translation"};
    std::vector<std::string> channels, samplers;
    for (int i = 0; i < 3; ++i) {
        channels.push_back("{\"sampler\":" + std::to_string(i) + ",\"target\":{\"node\":" +
                           std::to_string(node + (i == 2 ? 1 : 0)) + ",\"path\":\"" + paths[i] + "\"}}");
        samplers.push_back("{\"input\":" + std::to_string(input) +
                           ",\"output\":" + std::to_string(outputs[i]) + ",\"interpolation\":\"LINEAR\"}");
    }
    animations = "[{\"name\":\"" + std::string(CAMERA_NODE) + "\",\"channels\":[" + joined(channels) +
                 "],\"samplers\":[" + joined(samplers) + "]}]";
}

std::vector<uint8_t> exportGltf(Exporter& ex, bool binary) {
    loadImages(ex, true);
    Scene& scene = ex.scene;
    GltfWriter gltf;
    std::vector<std::string> nodes, meshes, materials, textures, images;
    bool anyHidden = false, replaced = false, anyMaterial = false;

    // Images go into the buffer first (glb) or inline as data URIs (gltf).
    for (const ExportImage& image : ex.images) {
        if (binary)
            images.push_back("{\"name\":" + jsonString(image.name) + ",\"bufferView\":" +
                             std::to_string(gltf.view(image.bytes.data(), image.bytes.size(), 0)) +
                             ",\"mimeType\":\"" + image.mimeType + "\"}");
        else
            images.push_back("{\"name\":" + jsonString(image.name) + ",\"uri\":\"data:" + image.mimeType +
                             ";base64," + encodeBase64(image.bytes) + "\"}");
        textures.push_back("{\"sampler\":0,\"source\":" + std::to_string(images.size() - 1) + "}");
    }
    // Materials drawn unlit, as the demo draws them: the image times the vertex colours.
    for (size_t m = 0; m < ex.imageOfMaterial.size(); ++m) {
        const Material& material = scene.materials[m];
        std::string pbr = "\"pbrMetallicRoughness\":{\"metallicFactor\":0,\"roughnessFactor\":1";
        if (ex.imageOfMaterial[m] >= 0)
            pbr += ",\"baseColorTexture\":{\"index\":" + std::to_string(ex.imageOfMaterial[m]) + "}";
        pbr += "}";
        std::string extra;
        const float intensity = material.additiveIntensity; // a copy: the record is packed
        if (materialBlends(ex, m))
            extra += ",\"alphaMode\":\"BLEND\"";
        else if (material.hasAlpha == 0 && intensity > 0) {
            const float e = std::min(intensity, 1.0f);
            const float emissive[3] = {e, e, e};
            extra += ",\"emissiveFactor\":" + jsonArray(emissive, 3);
            if (intensity > 1.0f)
                extra += ",\"extensions\":{\"KHR_materials_unlit\":{},\"KHR_materials_emissive_strength\":{"
                         "\"emissiveStrength\":" +
                         jsonNumber(intensity) + "}}";
        }
        if (extra.find("\"extensions\"") == std::string::npos)
            extra += ",\"extensions\":{\"KHR_materials_unlit\":{}}";
        const std::string texture = cp1250ToUtf8(nameToString(material.textureName));
        materials.push_back(
            "{\"name\":" + jsonString(texture.empty() ? "material " + std::to_string(m) : texture) + "," +
            pbr + ",\"doubleSided\":true" + extra + "}");
        anyMaterial = true;
    }

    for (size_t o = 0; o < heldCount(scene.objectCount, scene.objects); ++o) {
        const SceneObject& object = scene.objects[o];
        size_t skipped = 0;
        const ObjectCorners c = cornersOf(ex, object, skipped);
        if (skipped)
            warn(ex.input, "object '" + objectName(object, o) + "': " + std::to_string(skipped) +
                               " faces with indexes outside their arrays left out");
        std::string node = "{\"name\":" + jsonString(objectName(object, o));
        float centre[3];
        toYUp(object.center, centre);
        for (float& v : centre) v = finite(v, replaced);
        node += ",\"translation\":" + jsonArray(centre, 3);
        if (!c.triangles.empty()) {
            const Material* material = materialOf(ex, object);
            std::vector<float> positions, colours, uvs;
            for (const Corner& corner : c.corners) {
                float p[3];
                toYUp(object.vertices[static_cast<size_t>(std::get<0>(corner))], p);
                for (int k = 0; k < 3; ++k) positions.push_back(finite(p[k] - centre[k], replaced));
                if (c.colours) {
                    const Vec3& colour = object.colorVertices[static_cast<size_t>(std::get<1>(corner))];
                    for (float v : {colour.x, colour.y, colour.z})
                        colours.push_back(std::min(std::max(finite(v, replaced), 0.0f), 1.0f));
                }
                if (c.textured) {
                    // The demo scales coordinates by the material and shows v = 0 at the image's
                    // bottom; glTF's v = 0 is its top.
                    const TexCoord& t = object.textureVertices[static_cast<size_t>(std::get<2>(corner))];
                    const float us = material ? material->uScale : 1.0f,
                                vs = material ? material->vScale : 1.0f;
                    uvs.push_back(finite(t.u * us, replaced));
                    uvs.push_back(finite(1.0f - t.v * vs, replaced));
                }
            }
            std::string attributes =
                "\"POSITION\":" + std::to_string(gltf.floats(positions, 3, "VEC3", 34962, true));
            if (c.colours)
                attributes += ",\"COLOR_0\":" + std::to_string(gltf.floats(colours, 3, "VEC3", 34962, false));
            if (c.textured)
                attributes += ",\"TEXCOORD_0\":" + std::to_string(gltf.floats(uvs, 2, "VEC2", 34962, false));
            std::string primitive = "{\"attributes\":{" + attributes +
                                    "},\"indices\":" + std::to_string(gltf.indices(c.triangles)) +
                                    ",\"mode\":4";
            if (material) primitive += ",\"material\":" + std::to_string(object.materialIndex);
            meshes.push_back("{\"name\":" + jsonString(objectName(object, o)) + ",\"primitives\":[" +
                             primitive + "}]}");
            node += ",\"mesh\":" + std::to_string(meshes.size() - 1);
        }
        if (!object.visible) {
            node += ",\"extensions\":{\"KHR_node_visibility\":{\"visible\":false}},\"extras\":{\"visible\":"
                    "false}";
            anyHidden = true;
        }
        nodes.push_back(node + "}");
    }
    std::string cameras, animations;
    exportCamera(ex, gltf, nodes, cameras, animations, replaced);
    if (replaced) warn(ex.input, "numbers that are not finite were written as 0");

    std::vector<std::string> used;
    if (anyMaterial) used.push_back("\"KHR_materials_unlit\"");
    for (const Material& material : scene.materials)
        if (material.additiveIntensity > 1.0f && material.hasAlpha == 0 &&
            std::find(used.begin(), used.end(), "\"KHR_materials_emissive_strength\"") == used.end())
            used.push_back("\"KHR_materials_emissive_strength\"");
    if (anyHidden) used.push_back("\"KHR_node_visibility\"");

    std::vector<std::string> rootNodes;
    for (size_t i = 0; i < nodes.size(); ++i) rootNodes.push_back(std::to_string(i));
    std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"ksf export\"}";
    if (!used.empty()) json += ",\"extensionsUsed\":[" + joined(used) + "]";
    json += ",\"scene\":0,\"scenes\":[{\"name\":" + jsonString(cp1250ToUtf8(nameToString(scene.name))) +
            (rootNodes.empty() ? "" : ",\"nodes\":[" + joined(rootNodes) + "]") + "}]";
    if (!nodes.empty()) json += ",\"nodes\":[" + joined(nodes) + "]";
    if (!meshes.empty()) json += ",\"meshes\":[" + joined(meshes) + "]";
    if (!materials.empty()) json += ",\"materials\":[" + joined(materials) + "]";
    if (!textures.empty())
        json += ",\"samplers\":[{\"magFilter\":9729,\"minFilter\":9987,\"wrapS\":10497,\"wrapT\":10497}],"
                "\"textures\":[" +
                joined(textures) + "],\"images\":[" + joined(images) + "]";
    if (!cameras.empty()) json += ",\"cameras\":" + cameras;
    if (!animations.empty()) json += ",\"animations\":" + animations;
    if (!gltf.buffer.empty()) {
        while (gltf.buffer.size() % 4) gltf.buffer.push_back(0);
        json += ",\"buffers\":[{\"byteLength\":" + std::to_string(gltf.buffer.size());
        if (!binary)
            json += ",\"uri\":\"data:application/octet-stream;base64," + encodeBase64(gltf.buffer) + "\"";
        json +=
            "}],\"bufferViews\":[" + joined(gltf.views) + "],\"accessors\":[" + joined(gltf.accessors) + "]";
    }
    json += "}";
    if (!binary) return std::vector<uint8_t>(json.begin(), json.end());

    // Binary glTF: a 12-byte header, the JSON chunk padded with spaces, the buffer chunk with zeros.
    while (json.size() % 4) json += ' ';
    const uint64_t total = 12 + 8 + json.size() + (gltf.buffer.empty() ? 0 : 8 + gltf.buffer.size());
    if (total > 0xFFFFFFFFu)
        throw ExportFailure{ex.output, "the scene is too large for a binary glTF file (4 GiB)"};
    std::vector<uint8_t> glb;
    auto u32 = [&glb](uint32_t v) {
        for (int i = 0; i < 4; ++i) glb.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(0x46546C67), u32(2), u32(static_cast<uint32_t>(total));
    u32(static_cast<uint32_t>(json.size())), u32(0x4E4F534A);
    glb.insert(glb.end(), json.begin(), json.end());
    if (!gltf.buffer.empty()) {
        u32(static_cast<uint32_t>(gltf.buffer.size())), u32(0x004E4942);
        glb.insert(glb.end(), gltf.buffer.begin(), gltf.buffer.end());
    }
    return glb;
}

// ---- OBJ ----

std::string objNumber(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", std::isfinite(value) ? value : 0.0f);
    return text;
}

// OBJ with its MTL beside it (same name, .mtl) and the images copied next to them. Returns the
// files to write: path and bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> exportObj(Exporter& ex) {
    loadImages(ex, false);
    Scene& scene = ex.scene;
    const std::string folder = folderOf(ex.output);
    const std::string mtlName = stemOf(ex.output) + ".mtl";
    std::string obj =
        "# " + cp1250ToUtf8(nameToString(scene.name)) + ", written by ksf export\nmtllib " + mtlName + "\n";
    std::string mtl = "# materials of " + fileNameOf(ex.output) + ", drawn unlit\n";
    for (size_t m = 0; m < ex.imageOfMaterial.size(); ++m) {
        const Material& material = scene.materials[m];
        mtl += "newmtl material_" + std::to_string(m) + "\nKd 1 1 1\nillum 0\n";
        if (material.hasAlpha == 0 && material.additiveIntensity > 0) {
            const std::string e = objNumber(material.additiveIntensity);
            mtl += "Ke " + e + " " + e + " " + e + "\n";
        }
        if (ex.imageOfMaterial[m] >= 0) {
            const std::string& name = ex.images[static_cast<size_t>(ex.imageOfMaterial[m])].name;
            mtl += "map_Kd " + name + "\n";
            if (materialBlends(ex, m)) mtl += "map_d " + name + "\n";
        } else if (materialBlends(ex, m)) {
            mtl += "d 0.999\n"; // blended without an image: readers see it as not quite opaque
        }
    }
    // OBJ numbers its vertices and texture vertices across the whole file from 1. Readers give
    // every vertex a colour once any has one, so uncoloured objects get white, as the demo draws them.
    const size_t objects = heldCount(scene.objectCount, scene.objects);
    std::vector<ObjectCorners> corners;
    bool anyColours = false;
    for (size_t o = 0; o < objects; ++o) {
        size_t skipped = 0;
        corners.push_back(cornersOf(ex, scene.objects[o], skipped));
        anyColours = anyColours || corners.back().colours;
        if (skipped)
            warn(ex.input, "object '" + objectName(scene.objects[o], o) + "': " + std::to_string(skipped) +
                               " faces with indexes outside their arrays left out");
    }
    size_t vertexBase = 1, uvBase = 1;
    for (size_t o = 0; o < objects; ++o) {
        const SceneObject& object = scene.objects[o];
        const ObjectCorners& c = corners[o];
        std::string name = objectName(object, o);
        std::replace(name.begin(), name.end(), '\n', ' ');
        if (!object.visible) obj += "# hidden in the scene\n";
        obj += "o " + name + "\n";
        const Material* material = materialOf(ex, object);
        for (const Corner& corner : c.corners) {
            float p[3];
            toYUp(object.vertices[static_cast<size_t>(std::get<0>(corner))], p);
            obj += "v " + objNumber(p[0]) + " " + objNumber(p[1]) + " " + objNumber(p[2]);
            if (c.colours) {
                const Vec3& colour = object.colorVertices[static_cast<size_t>(std::get<1>(corner))];
                obj += " " + objNumber(colour.x) + " " + objNumber(colour.y) + " " + objNumber(colour.z);
            } else if (anyColours) {
                obj += " 1 1 1";
            }
            obj += "\n";
        }
        if (c.textured)
            for (const Corner& corner : c.corners) {
                const TexCoord& t = object.textureVertices[static_cast<size_t>(std::get<2>(corner))];
                const float us = material ? material->uScale : 1.0f, vs = material ? material->vScale : 1.0f;
                obj += "vt " + objNumber(t.u * us) + " " + objNumber(t.v * vs) + "\n";
            }
        if (material) obj += "usemtl material_" + std::to_string(object.materialIndex) + "\n";
        for (size_t i = 0; i + 2 < c.triangles.size(); i += 3) {
            obj += "f";
            for (size_t k = 0; k < 3; ++k) {
                obj += " " + std::to_string(vertexBase + c.triangles[i + k]);
                if (c.textured) obj += "/" + std::to_string(uvBase + c.triangles[i + k]);
            }
            obj += "\n";
        }
        vertexBase += c.corners.size();
        if (c.textured) uvBase += c.corners.size();
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const ExportImage& image : ex.images) files.push_back({joinPath(folder, image.name), image.bytes});
    files.push_back({joinPath(folder, mtlName), std::vector<uint8_t>(mtl.begin(), mtl.end())});
    files.push_back({ex.output, std::vector<uint8_t>(obj.begin(), obj.end())});
    return files;
}

} // namespace

int runExport(int argc, char** argv) {
    ParsedArgs args{};
    int exitCode = 0;
    std::vector<char*> arguments = expandOutputShorthand(argc, argv);
    if (!startCommand(static_cast<int>(arguments.size()), arguments.data(),
                      {{"output", true}, {"textures", true}}, {"scene file"}, false, args, exitCode))
        return exitCode;
    Exporter ex;
    ex.input = args.positional[0];
    for (const auto& [name, value] : args.options) {
        if (name == "output") ex.output = value;
        if (name == "textures") ex.textureFolder = value;
    }
    if (ex.output.empty())
        return usageError("export: no output file given (-o OUT.gltf, OUT.glb or OUT.obj)");
    const std::string extension = lowerExtensionOf(ex.output);
    if (extension != ".gltf" && extension != ".glb" && extension != ".obj")
        return usageError("export: the output's name ends in .gltf, .glb or .obj, not '" +
                          fileNameOf(ex.output) + "'");

    SceneReadError readError{};
    if (!readSceneFile(ex.scene, ex.input.c_str(), readError))
        return toolError(ex.input + ": cannot read the scene file: " +
                         runErrorMessage(readError.error, readError.systemError));
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    try {
        if (extension == ".obj")
            files = exportObj(ex);
        else
            files.push_back({ex.output, exportGltf(ex, extension == ".glb")});
    } catch (const ExportFailure& failure) {
        return toolError(failure.file + ": " + failure.reason);
    }
    // Every file or none: a failed write takes the ones already written with it.
    std::vector<std::string> written;
    std::string error;
    for (const auto& [path, bytes] : files) {
        if (!writeFileWhole(path, bytes, error)) {
            for (const std::string& w : written) std::remove(w.c_str());
            return toolError(path + ": cannot write: " + error);
        }
        written.push_back(path);
    }
    return 0;
}
