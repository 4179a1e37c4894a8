// Scene editing: addVertexColor, translateObject, findObjectByName.
#include "engine/editing.h"

#include <algorithm>
#include <cstdlib>

#include "platform/messagebox.h"

namespace {

// The editing operations treat a misuse as a programming error: a warning box, then the end.
[[noreturn]] void failEditing(const char* caption, const char* text) {
    showMessageBox(caption, text, MB_OK);
    // std::exit runs static destructors but does not unwind the callers' locals. As control never
    // comes back, the checks that call this need no return after them.
    std::exit(0);
}

void shiftColors(SceneObject& object, float red, float green, float blue) {
    // Tested before the first write, so the object that fails is itself unchanged.
    if (object.colorVertexCount == 0 || !object.hasFaceColor)
        failEditing("Figyelmeztetős Dialog Ablak Szin Manipuláció Hibájárol",
                    "Nincsenek Vertex Color koordináták!");
    // Limits the loop to the entries really held; a negative count passes the test above and gives
    // no rounds.
    for (size_t i = 0; i < heldCount(object.colorVertexCount, object.colorVertices); ++i) {
        Vec3& color = object.colorVertices[i];
        color.x += red;
        color.y += green;
        color.z += blue;
    }
}

size_t objectsHeld(const Scene& scene) {
    return heldCount(scene.objectCount, scene.objects);
}

} // namespace

void addVertexColor(Scene& scene, int32_t objectIndex, float red, float green, float blue) {
    const ObjectRange picked = selectObjects(scene, objectIndex);
    // A negative index is valid here because selectObjects widens it to all objects, whereas
    // translateObject refuses one.
    for (size_t i = picked.first; i < picked.end; ++i) shiftColors(scene.objects[i], red, green, blue);
}

void translateObject(Scene& scene, int32_t objectIndex, float dx, float dy, float dz) {
    // Has to come before the cast below: as size_t, -1 becomes a huge index and the call would
    // return silently instead of warning.
    if (objectIndex < 0)
        failEditing("Figyelmeztetős Dialog Ablak Objektum eltolásának Hibájárol",
                    "Te BUTA nem létezik negatív indexü objektum!");
    if (static_cast<size_t>(objectIndex) >= objectsHeld(scene)) return;
    SceneObject& object = scene.objects[objectIndex];
    for (size_t i = 0; i < heldCount(object.vertexCount, object.vertices); ++i) {
        Vec3& v = object.vertices[i];
        v.x += dx;
        v.y += dy;
        v.z += dz;
    }
}

int32_t findObjectByName(const Scene& scene, const std::string& name, int32_t defaultIndex) {
    // Without this, an empty name would match an object whose own name is empty.
    if (name.empty()) return defaultIndex;
    // Ascending order makes the lowest index win among duplicate names.
    for (size_t i = 0; i < objectsHeld(scene); ++i)
        if (nameToString(scene.objects[i].name) == name) return static_cast<int32_t>(i);
    return defaultIndex;
}
