// Scene building: counts from the arrays, materials, and the usable faces of an object.
#include "engine/scenebuild.h"

#include <algorithm>

// Call this again after an array grows or shrinks. heldCount takes the smaller of count and array
// size, so a stale faceCount of 10 over 12 faces hides the last two.
void setCountsFromArrays(SceneObject& object) {
    object.vertexCount = static_cast<int32_t>(object.vertices.size());
    object.faceCount = static_cast<int32_t>(object.faces.size());
    object.colorVertexCount = static_cast<int32_t>(object.colorVertices.size());
    object.colorFaceCount = static_cast<int32_t>(object.colorFaces.size());
    object.textureVertexCount = static_cast<int32_t>(object.textureVertices.size());
    object.textureFaceCount = static_cast<int32_t>(object.textureFaces.size());
}

// hasMaterials and the tangent arrays are not touched, so a caller that adds materials sets the
// flag itself.
void setSceneCounts(Scene& scene) {
    scene.objectCount = static_cast<int32_t>(scene.objects.size());
    scene.materialCount = static_cast<int32_t>(scene.materials.size());
    scene.positionKeyCount = static_cast<int32_t>(scene.positionKeys.size());
    scene.targetKeyCount = static_cast<int32_t>(scene.targetKeys.size());
}

Material makeMaterial(const std::string& textureName, float additiveIntensity, float uvScale) {
    Material material{};
    setName(material.textureName, textureName);
    material.additiveIntensity = additiveIntensity;
    material.uScale = uvScale;
    material.vScale = uvScale;
    return material;
}

size_t walkableFaceCount(const SceneObject& object) {
    size_t count = heldCount(object.faceCount, object.faces);
    // The flag is tested first because a file's counts may be nonzero while the array is absent;
    // its held count of 0 would then hide every face. With 10 faces, 8 colour faces in use and no
    // texture, the result is 8.
    if (object.hasFaceColor) count = std::min(count, heldCount(object.colorFaceCount, object.colorFaces));
    if (object.hasTexture) count = std::min(count, heldCount(object.textureFaceCount, object.textureFaces));
    return count;
}

// With 4 entries, corners 0 to 3 pass; with none, every face fails.
static bool cornersInside(const Face& face, size_t entries) {
    for (int32_t i : {face.a, face.b, face.c})
        if (i < 0 || static_cast<size_t>(i) >= entries) return false;
    return true;
}

// f is not checked here: beyond walkableFaceCount the indexing could run past an array.
bool faceUsable(const SceneObject& object, size_t f) {
    if (!cornersInside(object.faces[f], heldCount(object.vertexCount, object.vertices))) return false;
    if (object.hasFaceColor &&
        !cornersInside(object.colorFaces[f], heldCount(object.colorVertexCount, object.colorVertices)))
        return false;
    if (object.hasTexture &&
        !cornersInside(object.textureFaces[f], heldCount(object.textureVertexCount, object.textureVertices)))
        return false;
    return true;
}
