// Scene editing: colour shift, translation, lookup by name, and the two warning boxes.
#include <string>

#include <gtest/gtest.h>

#include "engine/editing.h"
#include "engine/scene.h"
#include "engine/scenebuild.h"

namespace {

SceneObject makeObject(const char* name, int vertexCount, int colorCount) {
    SceneObject object{};
    setName(object.name, name);
    object.center = {1.0f, 2.0f, 3.0f};
    object.vertexCount = vertexCount;
    for (int i = 0; i < vertexCount; ++i) object.vertices.push_back({float(i), 0.5f, -1.0f});
    object.faceCount = 1;
    object.faces.push_back({0, 1, 2});
    if (colorCount > 0) {
        object.hasFaceColor = 1;
        object.colorVertexCount = colorCount;
        object.colorFaceCount = 1;
        for (int i = 0; i < colorCount; ++i) object.colorVertices.push_back({0.25f * float(i), 0.5f, 1.0f});
        object.colorFaces.push_back({0, 0, 0});
    }
    return object;
}

Scene makeScene(std::initializer_list<SceneObject> objects) {
    Scene scene{};
    scene.objects = objects;
    setSceneCounts(scene);
    return scene;
}

const char* const COLOR_BOX = "box\\|Figyelmeztetős Dialog Ablak Szin Manipuláció Hibájárol\\|"
                              "Nincsenek Vertex Color koordináták!\\|0\n";
const char* const TRANSLATE_BOX = "box\\|Figyelmeztetős Dialog Ablak Objektum eltolásának Hibájárol\\|"
                                  "Te BUTA nem létezik negatív indexü objektum!\\|0\n";

TEST(Editing, AddVertexColorShiftsEveryColourVertexOfTheObject) {
    Scene scene = makeScene({makeObject("A", 3, 2), makeObject("B", 3, 4)});
    addVertexColor(scene, 1, 0.5f, -0.25f, 2.0f); // no clamping either way
    const SceneObject& b = scene.objects[1];
    ASSERT_EQ(b.colorVertices.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(b.colorVertices[i].x, 0.25f * i + 0.5f) << i;
        EXPECT_FLOAT_EQ(b.colorVertices[i].y, 0.25f) << i;
        EXPECT_FLOAT_EQ(b.colorVertices[i].z, 3.0f) << i;
    }
    // Nothing else changes: the other object, the positions, the faces.
    EXPECT_FLOAT_EQ(scene.objects[0].colorVertices[1].x, 0.25f);
    EXPECT_FLOAT_EQ(b.vertices[2].x, 2.0f);
    EXPECT_EQ(b.colorFaces[0].a, 0);

    addVertexColor(scene, -1, 0.0f, 0.0f, 1.0f); // every object
    EXPECT_FLOAT_EQ(scene.objects[0].colorVertices[0].z, 2.0f);
    EXPECT_FLOAT_EQ(scene.objects[1].colorVertices[3].z, 4.0f);

    addVertexColor(scene, 2, 9.0f, 9.0f, 9.0f); // past the last object: nothing to change
    EXPECT_FLOAT_EQ(scene.objects[1].colorVertices[3].z, 4.0f);
}

TEST(EditingDeathTest, AddVertexColorWithoutColourVerticesShowsTheBoxAndEnds) {
    Scene scene = makeScene({makeObject("Coloured", 3, 2), makeObject("Plain", 3, 0)});
    EXPECT_EXIT(addVertexColor(scene, 1, 0.0f, 0.0f, 0.0f), testing::ExitedWithCode(0), COLOR_BOX);
    EXPECT_EXIT(addVertexColor(scene, -1, 0.1f, 0.0f, 0.0f), testing::ExitedWithCode(0), COLOR_BOX);

    // A count without the colour arrays (hasFaceColor clear, as the reader leaves it) is no colour
    // vertex either.
    scene.objects[1].colorVertexCount = 7;
    EXPECT_EXIT(addVertexColor(scene, 1, 0.1f, 0.0f, 0.0f), testing::ExitedWithCode(0), COLOR_BOX);
}

TEST(Editing, TranslateObjectMovesOnlyTheVertices) {
    Scene scene = makeScene({makeObject("A", 3, 0), makeObject("Empty", 0, 0)});
    translateObject(scene, 0, 1.0f, -2.0f, 0.5f);
    const SceneObject& a = scene.objects[0];
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(a.vertices[i].x, float(i) + 1.0f);
        EXPECT_FLOAT_EQ(a.vertices[i].y, -1.5f);
        EXPECT_FLOAT_EQ(a.vertices[i].z, -0.5f);
    }
    EXPECT_FLOAT_EQ(a.center.x, 1.0f); // the centre stays where it was
    EXPECT_FLOAT_EQ(a.center.z, 3.0f);
    EXPECT_EQ(a.faces[0].c, 2);

    translateObject(scene, 1, 1.0f, 1.0f, 1.0f); // no vertices: nothing happens, no failure
    EXPECT_TRUE(scene.objects[1].vertices.empty());
    translateObject(scene, 2, 1.0f, 1.0f, 1.0f); // past the last object
    EXPECT_FLOAT_EQ(a.vertices[0].x, 1.0f);
}

TEST(EditingDeathTest, TranslateObjectWithANegativeIndexShowsTheBoxAndEnds) {
    Scene scene = makeScene({makeObject("A", 3, 0)});
    EXPECT_EXIT(translateObject(scene, -1, 0.0f, 0.0f, 0.0f), testing::ExitedWithCode(0), TRANSLATE_BOX);
    EXPECT_EXIT(translateObject(scene, INT32_MIN, 1.0f, 0.0f, 0.0f), testing::ExitedWithCode(0),
                TRANSLATE_BOX);
}

TEST(Editing, FindObjectByName) {
    Scene scene = makeScene({makeObject("Box", 0, 0), makeObject("box", 0, 0), makeObject("Box", 0, 0),
                             makeObject("Boxes", 0, 0), makeObject("\xF5r", 0, 0)});
    struct {
        const char* name;
        int32_t expected;
    } cases[] = {
        {"Box", 0},                 // the first of two equal names
        {"box", 1},                 // case matters
        {"BOX", -7},                // no match gives the default
        {"Boxe", -7},               // same start, other length
        {"Boxes", 3}, {"\xF5r", 4}, // Windows-1250 bytes as in the file
        {"", -7},                   // an empty name gives the default at once
    };
    for (auto c : cases) EXPECT_EQ(findObjectByName(scene, c.name, -7), c.expected) << c.name;
    EXPECT_EQ(findObjectByName(scene, "", 2), 2);
    EXPECT_EQ(findObjectByName(Scene{}, "Box", 5), 5);
}

} // namespace
