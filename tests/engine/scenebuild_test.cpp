// The usable-faces rule that the renderer and ksf export share: which faces are walked, and which
// of those can be drawn, for objects whose arrays and counts disagree.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/scenebuild.h"

namespace {

// Four vertices, colours and texture coordinates, three faces in each face array, every index in
// range, both flags set, counts from the arrays.
SceneObject makeObject() {
    SceneObject object{};
    object.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    object.faces = {{0, 1, 2}, {0, 2, 3}, {1, 2, 3}};
    object.hasFaceColor = 1;
    object.colorVertices = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    object.colorFaces = object.faces;
    object.hasTexture = 1;
    object.textureVertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    object.textureFaces = object.faces;
    setCountsFromArrays(object);
    return object;
}

// One character a walked face: '1' usable, '0' not.
std::string usableFaces(const SceneObject& object) {
    std::string out;
    for (size_t f = 0; f < walkableFaceCount(object); ++f) out += faceUsable(object, f) ? '1' : '0';
    return out;
}

TEST(SceneBuild, UsableFacesFollowTheShortestArrayAndTheIndexesInRange) {
    const struct {
        const char* what;
        std::function<void(SceneObject&)> change;
        const char* usable;
    } cases[] = {
        {"every array in step", [](SceneObject&) {}, "111"},
        // Fewer colour faces than faces: the walk stops where the colours do, as drawn.
        {"fewer colour faces", [](SceneObject& o) { o.colorFaces.pop_back(), o.colorFaceCount = 2; }, "11"},
        {"fewer colour faces, no colours",
         [](SceneObject& o) { o.colorFaces.pop_back(), o.colorFaceCount = 2, o.hasFaceColor = 0; }, "111"},
        {"no colour faces at all", [](SceneObject& o) { o.colorFaces.clear(), o.colorFaceCount = 0; }, ""},
        {"fewer texture faces", [](SceneObject& o) { o.textureFaces.resize(1), o.textureFaceCount = 1; },
         "1"},
        {"fewer texture faces, untextured",
         [](SceneObject& o) { o.textureFaces.resize(1), o.textureFaceCount = 1, o.hasTexture = 0; }, "111"},
        // Counts and arrays that disagree: the smaller of the two counts.
        {"colour face count below its array", [](SceneObject& o) { o.colorFaceCount = 1; }, "1"},
        {"face count beyond its array", [](SceneObject& o) { o.faceCount = 7; }, "111"},
        {"face count below its array", [](SceneObject& o) { o.faceCount = 2; }, "11"},
        {"negative face count", [](SceneObject& o) { o.faceCount = -3; }, ""},
        // Indexes outside their arrays make a face unusable, and only that face.
        {"vertex index past the end", [](SceneObject& o) { o.faces[1].c = 4; }, "101"},
        {"negative vertex index", [](SceneObject& o) { o.faces[0].a = -1; }, "011"},
        {"vertex beyond the vertex count", [](SceneObject& o) { o.vertexCount = 3; }, "100"},
        {"colour index past the end", [](SceneObject& o) { o.colorFaces[2].b = 9; }, "110"},
        {"colour index past the end, no colours",
         [](SceneObject& o) { o.colorFaces[2].b = 9, o.hasFaceColor = 0; }, "111"},
        {"colour vertices fewer than used", [](SceneObject& o) { o.colorVertices.resize(3); }, "100"},
        {"texture index past the end", [](SceneObject& o) { o.textureFaces[0].b = 4; }, "011"},
        {"texture index past the end, untextured",
         [](SceneObject& o) { o.textureFaces[0].b = 4, o.hasTexture = 0; }, "111"},
        {"negative texture vertex count", [](SceneObject& o) { o.textureVertexCount = -1; }, "000"},
    };
    for (const auto& c : cases) {
        SceneObject object = makeObject();
        c.change(object);
        EXPECT_EQ(usableFaces(object), c.usable) << c.what;
    }
}

} // namespace
