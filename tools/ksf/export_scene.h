// What ksf export writes whatever the format: a scene prepared once as the demo draws it (the
// usable faces flattened into corners, the colours and the scaled texture coordinates of each, the
// materials with their images and passes), which the glTF and the OBJ writers then put in their form.
// Depends on: engine/scene.h, engine/scenebuild.h (the usable faces), tools/ksf/export_images.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "tools/ksf/export_images.h"

// What the user asked for: the scene file, the file to write and the folder of the textures (empty
// when not given).
struct ExportRequest {
    std::string input, output, textureFolder;
};

// A failure that ends the export: "ksf: FILE: REASON". Thrown by the preparation and the writers,
// caught by the command, never further.
struct ExportFailure {
    std::string file, reason;
};

// "ksf: FILE: warning: TEXT" on standard error; the export goes on.
void exportWarning(const std::string& file, const std::string& text);

// One material of the scene as the demo draws it.
struct ExportMaterial {
    std::string textureName; // UTF-8; empty without an image
    int image;               // index into ExportScene::images; -1 when there is none or it was left out
    bool blends;   // drawn in the blended pass: its image has alpha, or without an image hasAlpha is 1
    bool additive; // hasAlpha 0 and a positive additive intensity
    float additiveIntensity;
};

// One object: every usable face (faceUsable) as three corners, each distinct combination of
// vertex, colour and texture coordinate one corner, in first use order.
struct ExportMesh {
    std::string name; // UTF-8; "object N" for an object without a name
    Vec3 center;      // y up, as positions
    bool visible;
    int32_t material;                // index into ExportScene::materials, -1 when outside the table
    bool hasColours, hasUvs;         // every corner has a colour / a texture coordinate
    std::vector<Vec3> positions;     // world coordinates with y up (x, z, -y of the scene), one a corner
    std::vector<Vec3> colours;       // red, green, blue as stored, one a corner with hasColours
    std::vector<TexCoord> uvs;       // scaled by the material's uScale and vScale as the demo draws
                                     // them, v = 0 at the image's bottom; one a corner with hasUvs
    std::vector<uint32_t> triangles; // three corner indexes a face, counter-clockwise
};

struct ExportScene {
    Scene scene;      // as read from the file; the glTF writer samples its camera tracks
    std::string name; // the scene's name in UTF-8
    std::vector<ExportImage> images;
    std::vector<ExportMaterial> materials; // one a material held, in order
    std::vector<ExportMesh> meshes;        // one an object held, in order
};

// Prepares scene (taken over) for the request's output format: forGltf gives the images in glTF's
// formats (loadExportImage). Warns about images that cannot be read, texture names that lead out of
// the texture folder (never read), a texture folder not given while materials name images, and
// faces left out (indexes outside their arrays, or past the end of the colour or texture faces).
// Throws ExportFailure when an image cannot be converted.
ExportScene prepareExportScene(Scene&& scene, const ExportRequest& request, bool forGltf);

// The files an export writes: path and bytes, every one or none.
struct ExportFile {
    std::string path;
    std::vector<uint8_t> bytes;
};
