// The scene preparation of ksf export: images, materials and the flattened corners of every object.
#include "tools/ksf/export_scene.h"

#include <cstdio>
#include <map>
#include <tuple>

#include "engine/scenebuild.h"
#include "engine/text.h"
#include "textures/texture.h"
#include "tools/ksf/interchange.h"

// Turns a scene as read into flat arrays that a format writer can put out directly.
// prepareExportScene takes the scene over, prepareMaterials loads the images and settles how each
// material is drawn, and then prepareMesh runs once for each object. Materials must come first,
// because prepareMesh checks an object's material index against the finished table. Unusable
// images and faces are left out with an exportWarning and the work goes on; an image that cannot
// be converted to PNG ends it with ExportFailure.
void exportWarning(const std::string& file, const std::string& text) {
    std::fprintf(stderr, "ksf: %s: warning: %s\n", file.c_str(), text.c_str());
}

namespace {

// Loads the image of every textured material from the texture folder, each name once, and fills
// in the materials.
void prepareMaterials(ExportScene& out, const ExportRequest& request, bool forGltf) {
    const Scene& scene = out.scene;
    const size_t materials = scene.hasMaterials ? heldCount(scene.materialCount, scene.materials) : 0;
    // Maps a texture name to its index in out.images, or to -1 once it has been refused or could
    // not be loaded.
    std::map<std::string, int> known;
    bool anyNamed = false;
    for (size_t m = 0; m < materials; ++m) {
        const Material& material = scene.materials[m];
        ExportMaterial prepared{};
        prepared.textureName = cp1250ToUtf8(nameToString(material.textureName));
        prepared.image = -1;
        prepared.additiveIntensity = material.additiveIntensity;
        // Independent of blends: a material with hasAlpha 0, a positive intensity and an image
        // with an alpha channel is both additive and blended.
        prepared.additive = material.hasAlpha == 0 && prepared.additiveIntensity > 0;
        const std::string& name = prepared.textureName;
        if (!name.empty()) anyNamed = true;
        auto found = known.find(name);
        if (name.empty() || request.textureFolder.empty()) {
        } else if (found != known.end()) {
            prepared.image = found->second;
        } else if (!textureNameStaysInFolder(name)) {
            known[name] = -1;
            exportWarning(request.input,
                          "texture name '" + name + "' leads out of the texture folder; left out");
        } else {
            // Entered before loading, so a name whose file is unusable stays at -1: later
            // materials with that name find it, get no image and cause no second read or warning.
            known[name] = -1;
            const std::string path = joinPath(request.textureFolder, name);
            ExportImage image;
            std::string reason;
            switch (loadExportImage(path, forGltf, image, reason)) {
            case EXPORT_IMAGE_LOADED:
                image.name = name;
                // The size before push_back is the index the image is about to get: 0 for the
                // first, 1 for the second.
                prepared.image = known[name] = static_cast<int>(out.images.size());
                out.images.push_back(std::move(image));
                break;
            case EXPORT_IMAGE_UNUSABLE:
                exportWarning(path, reason);
                break;
            case EXPORT_IMAGE_NOT_CONVERTED:
                throw ExportFailure{path, "cannot convert the texture to PNG: " + reason};
            }
        }
        // The pass the demo draws the material in: blended when its image has alpha (or, without
        // an image, when hasAlpha is 1).
        prepared.blends = prepared.image >= 0 ? out.images[static_cast<size_t>(prepared.image)].hasAlpha
                                              : material.hasAlpha == 1;
        // Added even when the image was left out, so index m means the same material here and in
        // scene.materials. prepareMesh relies on that.
        out.materials.push_back(prepared);
    }
    // Given once for the whole scene rather than for each material.
    if (anyNamed && request.textureFolder.empty())
        exportWarning(request.input, "no --textures folder given: the materials' images are left out");
}

// One corner of a face: the vertex, colour and texture coordinate indexes it combines (-1 unused).
using Corner = std::tuple<int32_t, int32_t, int32_t>;

// Flattens one object. OBJ and similar formats want one index per corner, while the scene indexes
// vertices, colours and texture coordinates separately, so each distinct triple of indexes becomes
// a corner of its own.
ExportMesh prepareMesh(const ExportScene& out, const SceneObject& object, size_t index,
                       const ExportRequest& request) {
    ExportMesh mesh{};
    const std::string name = cp1250ToUtf8(nameToString(object.name));
    mesh.name = name.empty() ? "object " + std::to_string(index) : name;
    mesh.visible = object.visible != 0;
    mesh.material =
        object.materialIndex >= 0 && static_cast<size_t>(object.materialIndex) < out.materials.size()
            ? object.materialIndex
            : -1;
    mesh.hasColours = object.hasFaceColor != 0;
    mesh.hasUvs = object.hasTexture != 0;
    float center[3];
    toYUp(object.center, center);
    mesh.center = Vec3{center[0], center[1], center[2]};

    // The index was checked against out.materials, which holds no more entries than the scene's
    // table, so this lookup stays in range. Without a material both scales are 1.
    const Material* material =
        mesh.material >= 0 ? &out.scene.materials[static_cast<size_t>(mesh.material)] : nullptr;
    const float uScale = material ? material->uScale : 1.0f, vScale = material ? material->vScale : 1.0f;
    // walked can be smaller than faces when the colour or texture faces run out first. With 10
    // faces held, 8 walked and 1 of those unusable, 7 are written and the warnings below report 1
    // and 2.
    const size_t faces = heldCount(object.faceCount, object.faces), walked = walkableFaceCount(object);
    size_t outside = 0;
    std::map<Corner, uint32_t> cornerIndex;
    for (size_t f = 0; f < walked; ++f) {
        if (!faceUsable(object, f)) {
            ++outside;
            continue;
        }
        // The three indexes are read as an array starting at a, so the face types must keep them
        // adjacent and in order.
        const int32_t* v = &object.faces[f].a;
        const int32_t* c = mesh.hasColours ? &object.colorFaces[f].a : nullptr;
        const int32_t* t = mesh.hasUvs ? &object.textureFaces[f].a : nullptr;
        for (int k = 0; k < 3; ++k) {
            // Corners are compared by index, not by value. Faces 0, 1, 2 and 0, 2, 3 without
            // colours or texture coordinates give 4 corners and triangles 0, 1, 2, 0, 2, 3; vertex
            // 0 with two different texture indexes would give two corners.
            const Corner corner{v[k], c ? c[k] : -1, t ? t[k] : -1};
            auto found = cornerIndex.find(corner);
            if (found == cornerIndex.end()) {
                // The new corner's number is the size of positions before the push below.
                // Positions, colours and texture coordinates must grow together here, or that
                // number would no longer fit all three.
                found = cornerIndex.emplace(corner, static_cast<uint32_t>(mesh.positions.size())).first;
                float p[3];
                toYUp(object.vertices[static_cast<size_t>(v[k])], p);
                mesh.positions.push_back(Vec3{p[0], p[1], p[2]});
                if (c) mesh.colours.push_back(object.colorVertices[static_cast<size_t>(c[k])]);
                if (t) {
                    const TexCoord& uv = object.textureVertices[static_cast<size_t>(t[k])];
                    mesh.uvs.push_back(TexCoord{uv.u * uScale, uv.v * vScale});
                }
            }
            mesh.triangles.push_back(found->second);
        }
    }
    if (outside)
        exportWarning(request.input, "object '" + mesh.name + "': " + std::to_string(outside) +
                                         " faces with indexes outside their arrays left out");
    if (faces > walked)
        exportWarning(request.input, "object '" + mesh.name + "': " + std::to_string(faces - walked) +
                                         " faces past the end of its colour or texture faces left out");
    return mesh;
}

} // namespace

// The scene is moved first and read only through out.scene afterwards, since the argument no
// longer holds it. An object whose faces are all left out still gets a mesh, which keeps mesh and
// object indexes equal.
ExportScene prepareExportScene(Scene&& scene, const ExportRequest& request, bool forGltf) {
    ExportScene out{};
    out.scene = std::move(scene);
    out.name = cp1250ToUtf8(nameToString(out.scene.name));
    prepareMaterials(out, request, forGltf);
    for (size_t o = 0; o < heldCount(out.scene.objectCount, out.scene.objects); ++o)
        out.meshes.push_back(prepareMesh(out, out.scene.objects[o], o, request));
    return out;
}
