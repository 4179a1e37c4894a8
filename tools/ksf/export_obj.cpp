// ksf export's OBJ and MTL writer.
#include "tools/ksf/export_obj.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/ksf/interchange.h"

namespace {

// Turns a prepared scene into OBJ and MTL text in memory and returns it with the image bytes as a
// list of files; nothing is written to disk here. exportObj writes the meshes one after another
// and materialLibrary the materials they use. The two meet through the name material_N, built on
// both sides from the index in ExportScene::materials, so its form must change in both together.
// Scene numbers go through objNumber: nine significant digits read back as the same float, and NaN
// or infinity becomes 0.
std::string objNumber(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", std::isfinite(value) ? value : 0.0f);
    return text;
}

std::string materialLibrary(const ExportScene& scene, const ExportRequest& request) {
    std::string mtl = "# materials of " + fileNameOf(request.output) + ", drawn unlit\n";
    for (size_t m = 0; m < scene.materials.size(); ++m) {
        const ExportMaterial& material = scene.materials[m];
        mtl += "newmtl material_" + std::to_string(m) + "\nKd 1 1 1\nillum 0\n";
        if (material.additive) {
            // The one intensity is repeated for red, green and blue, so 0.5 gives "Ke 0.5 0.5
            // 0.5".
            const std::string e = objNumber(material.additiveIntensity);
            mtl += "Ke " + e + " " + e + " " + e + "\n";
        }
        if (material.image >= 0) {
            const std::string& name = scene.images[static_cast<size_t>(material.image)].name;
            mtl += "map_Kd " + name + "\n";
            if (material.blends) mtl += "map_d " + name + "\n";
        } else if (material.blends) {
            mtl += "d 0.999\n"; // blended without an image: readers see it as not quite opaque
        }
    }
    return mtl;
}

} // namespace

std::vector<ExportFile> exportObj(const ExportScene& scene, const ExportRequest& request) {
    const std::string folder = folderOf(request.output);
    const std::string mtlName = stemOf(request.output) + ".mtl";
    std::string obj = "# " + scene.name + ", written by ksf export\nmtllib " + mtlName + "\n";
    // OBJ numbers its vertices and texture vertices across the whole file from 1. Readers give
    // every vertex a colour once any has one, so uncoloured objects get white, as the demo draws them.
    const bool anyColours = std::any_of(scene.meshes.begin(), scene.meshes.end(),
                                        [](const ExportMesh& mesh) { return mesh.hasColours; });
    // Both bases move on by the corners written so far, but uvBase skips meshes without texture
    // coordinates. After a textured mesh of 4 corners and an untextured one of 3, vertexBase is 8
    // and uvBase is 5.
    size_t vertexBase = 1, uvBase = 1;
    for (const ExportMesh& mesh : scene.meshes) {
        std::string name = mesh.name;
        // A line break inside the name would end the "o" statement and leave the rest as a line of
        // its own.
        std::replace(name.begin(), name.end(), '\n', ' ');
        if (!mesh.visible) obj += "# hidden in the scene\n";
        obj += "o " + name + "\n";
        for (size_t i = 0; i < mesh.positions.size(); ++i) {
            const Vec3& p = mesh.positions[i];
            obj += "v " + objNumber(p.x) + " " + objNumber(p.y) + " " + objNumber(p.z);
            if (mesh.hasColours) {
                const Vec3& colour = mesh.colours[i];
                obj += " " + objNumber(colour.x) + " " + objNumber(colour.y) + " " + objNumber(colour.z);
            } else if (anyColours) {
                obj += " 1 1 1";
            }
            obj += "\n";
        }
        for (const TexCoord& t : mesh.uvs) obj += "vt " + objNumber(t.u) + " " + objNumber(t.v) + "\n";
        if (mesh.material >= 0) obj += "usemtl material_" + std::to_string(mesh.material) + "\n";
        // Testing i + 2 keeps the loop from reading past the end, and an empty list writes no
        // faces.
        for (size_t i = 0; i + 2 < mesh.triangles.size(); i += 3) {
            obj += "f";
            for (size_t k = 0; k < 3; ++k) {
                obj += " " + std::to_string(vertexBase + mesh.triangles[i + k]);
                // One index serves both lists because prepareMesh adds a texture coordinate with
                // each position. In the first mesh, triangle 0, 1, 2 becomes "f 1/1 2/2 3/3".
                if (mesh.hasUvs) obj += "/" + std::to_string(uvBase + mesh.triangles[i + k]);
            }
            obj += "\n";
        }
        vertexBase += mesh.positions.size();
        if (mesh.hasUvs) uvBase += mesh.positions.size();
    }
    const std::string mtl = materialLibrary(scene, request);
    std::vector<ExportFile> files;
    // Image names are distinct here, as prepareMaterials loads each name once, so no two images
    // share a path.
    for (const ExportImage& image : scene.images)
        files.push_back({joinPath(folder, image.name), image.bytes});
    files.push_back({joinPath(folder, mtlName), std::vector<uint8_t>(mtl.begin(), mtl.end())});
    files.push_back({request.output, std::vector<uint8_t>(obj.begin(), obj.end())});
    return files;
}
