// Writes the scene reader fuzzer's seed corpus: a few small valid scenes made with saveScene.
//   scene_fuzz_seeds FOLDER
#include <cstdio>
#include <string>

#include "engine/scene.h"

// Builds separate triangles that share no corners: face i takes vertices 3i to 3i+2, so six
// vertices give faces (0, 1, 2) and (3, 4, 5). Pass a multiple of three, or the last vertices
// belong to no face. The counts are set by hand and must follow the arrays they describe.
static SceneObject makeObject(const char* name, bool colours, bool texture, int vertices) {
    SceneObject object{};
    setName(object.name, name);
    object.visible = 1;
    object.center = {1, 2, 3};
    object.vertexCount = vertices;
    object.faceCount = vertices / 3;
    for (int i = 0; i < vertices; i++) object.vertices.push_back({float(i), float(i % 3), 0});
    for (int i = 0; i < object.faceCount; i++) object.faces.push_back({3 * i, 3 * i + 1, 3 * i + 2});
    object.hasFaceColor = colours;
    object.colorVertexCount = colours ? 2 : 7; // kept but not written without colours
    object.colorFaceCount = colours ? object.faceCount : -1;
    if (colours) {
        object.colorVertices = {{1, 0, 0}, {0, 0, 1}};
        // Each face indexes the two colours as 0, 1, 0, which stays inside the table whatever the
        // face count.
        object.colorFaces.assign(object.faceCount, Face{0, 1, 0});
    }
    object.hasTexture = texture;
    object.textureVertexCount = texture ? 3 : 0;
    object.textureFaceCount = texture ? object.faceCount : 0;
    if (texture) {
        object.textureVertices = {{0, 0}, {1, 0}, {0, 1}};
        object.textureFaces.assign(object.faceCount, Face{0, 1, 2});
    }
    return object;
}

// The two tracks get different spacing: four position keys fall on frames 0, 25, 50 and 75, three
// target keys on 0, 40 and 80. The counts are assigned, not added to, so call this once for each
// scene.
static void addKeys(Scene& scene, int positions, int targets) {
    for (int i = 0; i < positions; i++) scene.positionKeys.push_back({float(i), 0, 1, 25 * i});
    for (int i = 0; i < targets; i++) scene.targetKeys.push_back({0, float(i), 0, 40 * i});
    scene.positionKeyCount = positions;
    scene.targetKeyCount = targets;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scene_fuzz_seeds FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    Scene scenes[4] = {};

    setName(scenes[0].name, "empty"); // the bare 327-byte header

    Scene& full = scenes[1];
    setName(full.name, "full");
    full.hasMaterials = 1;
    full.materialCount = 2;
    full.materials.resize(2);
    setName(full.materials[0].textureName, "stone.tga");
    full.materials[1].additiveIntensity = 1.0f;
    // The four cover each combination of colours and texture, with one face or two.
    full.objects = {makeObject("plain", false, false, 6), makeObject("coloured", true, false, 3),
                    makeObject("textured", false, true, 3), makeObject("both", true, true, 6)};
    full.objectCount = 4;
    full.fieldOfView = 0.8f;
    full.farPlane = 1000;
    addKeys(full, 4, 3);

    Scene& keysOnly = scenes[2];
    setName(keysOnly.name, "keys");
    keysOnly.materialCount = 5; // no table: the count is not read
    addKeys(keysOnly, 1, 2);
    // Moves the only position key from frame 0 to 100, past both target keys at 0 and 40.
    keysOnly.positionKeys[0].frame = 100;

    Scene& oneObject = scenes[3];
    setName(oneObject.name, "one");
    oneObject.objects = {makeObject("tri", true, true, 3)};
    oneObject.objectCount = 1;
    addKeys(oneObject, 2, 2);

    // Writes seed0.ksf to seed3.ksf and stops at the first failure, leaving the earlier ones in
    // place.
    for (int i = 0; i < 4; i++) {
        std::string path = folder + "/seed" + std::to_string(i) + ".ksf";
        if (!saveScene(scenes[i], path.c_str())) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
