// The model record as bytes (see model.h). The bytes only pass between two processes of the same
// program, so numbers and arrays are copied in the machine's own layout.
#include "tools/ksf/model.h"

#include <cstring>
#include <type_traits>

namespace {

// Eight characters without a terminator, so sizeof MAGIC is exactly what is written and compared.
const char MAGIC[8] = {'k', 's', 'f', 'm', 'o', 'd', 'e', 'l'};
// decodeModel accepts this value alone; a record with another one is refused, not converted.
const uint32_t VERSION = 1;

// Appends to a vector the caller owns, which must outlive the Writer. Nothing written carries a
// tag or a type, so each read function has to take the fields in the order and with the types its
// write function uses.
struct Writer {
    std::vector<uint8_t>& bytes;

    void raw(const void* data, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    template <typename T>
    void value(const T& v) {
        // Keeps strings and vectors out: their bytes would be pointers, meaningless in the other
        // process. They go through text and array instead.
        static_assert(std::is_trivially_copyable<T>::value, "copied as bytes");
        raw(&v, sizeof v);
    }
    // Counts take eight bytes whatever the width of size_t; the minimum sizes in decodeModel rely
    // on that.
    void count(size_t n) { value(static_cast<uint64_t>(n)); }
    void text(const std::string& s) {
        count(s.size());
        raw(s.data(), s.size());
    }
    template <typename T>
    void array(const std::vector<T>& items) {
        static_assert(std::is_trivially_copyable<T>::value, "copied as bytes");
        count(items.size());
        raw(items.data(), items.size() * sizeof(T));
    }
};

// Reads what Writer wrote; every read checks that the bytes hold it, and a count is checked
// against the bytes left (each item takes at least minimum bytes) before anything is allocated.
struct Reader {
    const uint8_t* data;
    // at is the offset of the next unread byte. It never passes size, so size - at cannot wrap
    // around.
    size_t size, at;
    std::string error;

    bool fail(const std::string& reason) {
        // The first reason stays, as later failures only follow from it: a header cut short still
        // says that the data ends early after decodeModel adds its own reason.
        if (error.empty()) error = reason;
        return false;
    }
    bool raw(void* out, size_t n) {
        // Compared with the bytes left, because at + n could overflow for a huge n.
        if (n > size - at) return fail("the data ends early");
        // An empty vector may hand over a null pointer, which memcpy must not get even for 0
        // bytes.
        if (n) std::memcpy(out, data + at, n);
        at += n;
        return true;
    }
    template <typename T>
    bool value(T& v) {
        return raw(&v, sizeof v);
    }
    bool count(size_t& n, size_t minimum) {
        uint64_t c = 0;
        if (!value(c)) return false;
        // Dividing avoids the overflow a product could have. With 100 bytes left and a minimum of
        // 48, a count of 2 passes and 3 fails.
        if (minimum && c > (size - at) / minimum) return fail("a count larger than the data");
        n = static_cast<size_t>(c);
        return true;
    }
    bool text(std::string& s) {
        size_t n = 0;
        // With a minimum of 1 the count has already proved that n bytes are left, so they are
        // taken without another check.
        if (!count(n, 1)) return false;
        s.assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return true;
    }
    template <typename T>
    bool array(std::vector<T>& items) {
        size_t n = 0;
        if (!count(n, sizeof(T))) return false;
        // The count was checked against whole items, so this allocates no more item bytes than the
        // data still holds.
        items.resize(n);
        return raw(items.data(), n * sizeof(T));
    }
};

// At its smallest, with an empty name and no meshes, a node takes 8 + 64 + 4 + 8 + 1 = 85 bytes,
// the minimum decodeModel passes to readList. A field added or changed here changes readNode and
// that number too.
void writeNode(Writer& w, const ModelNode& node) {
    w.text(node.name);
    w.raw(node.transform, sizeof node.transform);
    w.value(node.parent);
    w.array(node.meshes);
    w.value(node.visible);
}

bool readNode(Reader& r, ModelNode& node) {
    // The chain runs left to right and stops at the first failure, which leaves the node partly
    // filled.
    return r.text(node.name) && r.raw(node.transform, sizeof node.transform) && r.value(node.parent) &&
           r.array(node.meshes) && r.value(node.visible);
}

// Five empty counts and two 4-byte numbers make the smallest mesh: 5 x 8 + 2 x 4 = 48 bytes.
void writeMesh(Writer& w, const ModelMesh& mesh) {
    w.text(mesh.name);
    w.array(mesh.vertices);
    w.array(mesh.triangles);
    w.value(mesh.otherFaces);
    w.array(mesh.colors);
    w.array(mesh.textureCoords);
    w.value(mesh.material);
}

bool readMesh(Reader& r, ModelMesh& mesh) {
    return r.text(mesh.name) && r.array(mesh.vertices) && r.array(mesh.triangles) &&
           r.value(mesh.otherFaces) && r.array(mesh.colors) && r.array(mesh.textureCoords) &&
           r.value(mesh.material);
}

// The smallest material has two empty texts (16), opacity (4), opacityImage (1), emissive (12),
// emissiveStrength (4) and embedded (4): 41 bytes.
void writeMaterial(Writer& w, const ModelMaterial& m) {
    w.text(m.alphaMode);
    w.value(m.opacity);
    w.value(m.opacityImage);
    w.raw(m.emissive, sizeof m.emissive);
    w.value(m.emissiveStrength);
    w.text(m.texture);
    w.value(m.embedded);
}

bool readMaterial(Reader& r, ModelMaterial& m) {
    return r.text(m.alphaMode) && r.value(m.opacity) && r.value(m.opacityImage) &&
           r.raw(m.emissive, sizeof m.emissive) && r.value(m.emissiveStrength) && r.text(m.texture) &&
           r.value(m.embedded);
}

// The smallest camera is an empty name (8), four floats (16) and two points of 12 bytes: 48.
void writeCamera(Writer& w, const ModelCamera& c) {
    w.text(c.name);
    w.value(c.horizontalFieldOfView);
    w.value(c.aspect);
    w.value(c.nearPlane);
    w.value(c.farPlane);
    w.raw(c.position, sizeof c.position);
    w.raw(c.lookAt, sizeof c.lookAt);
}

bool readCamera(Reader& r, ModelCamera& c) {
    return r.text(c.name) && r.value(c.horizontalFieldOfView) && r.value(c.aspect) && r.value(c.nearPlane) &&
           r.value(c.farPlane) && r.raw(c.position, sizeof c.position) && r.raw(c.lookAt, sizeof c.lookAt);
}

void writeAnimation(Writer& w, const ModelAnimation& a) {
    w.value(a.duration);
    w.value(a.ticksPerSecond);
    // Channels are written out one by one, since they hold strings and vectors that array would
    // refuse.
    w.count(a.channels.size());
    for (const ModelChannel& c : a.channels) {
        w.text(c.node);
        w.array(c.positions);
        w.array(c.rotations);
        w.array(c.scalings);
    }
}

bool readAnimation(Reader& r, ModelAnimation& a) {
    size_t channels = 0;
    // A channel takes at least 32 bytes: the counts of its name and of its three key lists. The
    // animation itself takes at least 24, two doubles and the channel count.
    if (!r.value(a.duration) || !r.value(a.ticksPerSecond) || !r.count(channels, 32)) return false;
    a.channels.resize(channels);
    for (ModelChannel& c : a.channels)
        if (!r.text(c.node) || !r.array(c.positions) || !r.array(c.rotations) || !r.array(c.scalings))
            return false;
    return true;
}

// A list of records: its count (each record at least minimum bytes), then each one.
template <typename T, typename Write>
void writeList(Writer& w, const std::vector<T>& items, Write write) {
    w.count(items.size());
    for (const T& item : items) write(w, item);
}
template <typename T, typename Read>
bool readList(Reader& r, std::vector<T>& items, size_t minimum, Read read) {
    size_t n = 0;
    if (!r.count(n, minimum)) return false;
    // A record in memory can be larger than its encoding, but the checked count still ties the
    // allocation to the amount of data received.
    items.resize(n);
    for (T& item : items)
        if (!read(r, item)) return false;
    return true;
}

// The rules of model.h that the bytes alone do not keep.
bool checkModel(const Model& model, std::string& error) {
    // The root must be there: the loop below checks only the nodes that exist, so an empty list
    // would pass it.
    if (model.nodes.empty()) {
        error = "no root node";
        return false;
    }
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const ModelNode& node = model.nodes[i];
        // Only node 0 is a root, and a parent has a lower index than its child: node 3 may name 0,
        // 1 or 2. This rules out cycles and lets one forward pass meet each parent first.
        const bool rooted =
            i == 0 ? node.parent == -1 : node.parent >= 0 && static_cast<size_t>(node.parent) < i;
        if (!rooted) {
            error = "node " + std::to_string(i) + " has no parent before it";
            return false;
        }
        for (uint32_t mesh : node.meshes)
            if (mesh >= model.meshes.size()) {
                error = "node " + std::to_string(i) + " names mesh " + std::to_string(mesh) + " of " +
                        std::to_string(model.meshes.size());
                return false;
            }
    }
    for (size_t i = 0; i < model.meshes.size(); ++i) {
        const ModelMesh& mesh = model.meshes[i];
        const std::string which = "mesh " + std::to_string(i);
        // Corners come in threes, so 7 indexes would leave the last triangle with one corner.
        if (mesh.triangles.size() % 3 != 0) {
            error = which + ": a triangle without its three corners";
            return false;
        }
        for (uint32_t corner : mesh.triangles)
            if (corner >= mesh.vertices.size()) {
                error = which + ": a face names vertex " + std::to_string(corner) + " of " +
                        std::to_string(mesh.vertices.size());
                return false;
            }
        // An empty list means that the mesh has no such set; otherwise there must be one entry per
        // vertex, so that a checked vertex index also fits these lists.
        if ((!mesh.colors.empty() && mesh.colors.size() != mesh.vertices.size()) ||
            (!mesh.textureCoords.empty() && mesh.textureCoords.size() != mesh.vertices.size())) {
            error = which + ": colours or texture coordinates that do not match its vertices";
            return false;
        }
        // Equal to the size is allowed and means no material: with 2 materials, 0 and 1 name one,
        // 2 names none and 3 is refused.
        if (mesh.material > model.materials.size()) {
            error = which + ": material " + std::to_string(mesh.material) + " of " +
                    std::to_string(model.materials.size());
            return false;
        }
    }
    // -1 is the only negative value allowed, for a texture that is not held in the model; without
    // images it is the only value that passes.
    for (const ModelMaterial& material : model.materials)
        if (material.embedded < -1 ||
            (material.embedded >= 0 && static_cast<size_t>(material.embedded) >= model.images.size())) {
            error = "a material names image " + std::to_string(material.embedded) + " of " +
                    std::to_string(model.images.size());
            return false;
        }
    // With height 0 the pixels are an image file of any length, so there is no size to compare.
    // Otherwise a 2 x 3 image needs 24 bytes.
    for (const ModelImage& image : model.images)
        if (image.height != 0 &&
            static_cast<uint64_t>(image.width) * image.height * 4 != image.pixels.size()) {
            error = "an image whose texels do not fill it";
            return false;
        }
    return true;
}

} // namespace

// Replaces what bytes held. The model is written as it is, without checking its indexes;
// decodeModel does that on the other side. The order of the lists here is the order decodeModel
// reads them in.
void encodeModel(const Model& model, std::vector<uint8_t>& bytes) {
    bytes.clear();
    Writer w{bytes};
    w.raw(MAGIC, sizeof MAGIC);
    w.value(VERSION);
    w.value(model.isGltf);
    writeList(w, model.nodes, writeNode);
    writeList(w, model.meshes, writeMesh);
    writeList(w, model.materials, writeMaterial);
    writeList(w, model.images, [](Writer& out, const ModelImage& image) {
        out.text(image.fileName);
        out.value(image.width);
        out.value(image.height);
        out.array(image.pixels);
    });
    writeList(w, model.cameras, writeCamera);
    writeList(w, model.animations, writeAnimation);
    writeList(w, model.warnings, [](Writer& out, const std::string& text) { out.text(text); });
}

bool decodeModel(const uint8_t* data, size_t size, Model& model, std::string& error) {
    // Starting from an empty model keeps the caller's earlier contents out of the result.
    model = Model{};
    Reader r{data, size, 0, {}};
    char magic[sizeof MAGIC];
    uint32_t version = 0;
    // The version is read only once the magic matches, and nothing after it is read unless both
    // are right.
    bool read = r.raw(magic, sizeof magic) && std::memcmp(magic, MAGIC, sizeof MAGIC) == 0 &&
                r.value(version) && version == VERSION;
    if (!read) r.fail("not a model record of this program");
    // The smallest encoding of each record, for the counts' check.
    read = read && r.value(model.isGltf) && readList(r, model.nodes, 85, readNode) &&
           readList(r, model.meshes, 48, readMesh) && readList(r, model.materials, 41, readMaterial) &&
           readList(r, model.images, 24,
                    [](Reader& in, ModelImage& image) {
                        // The smallest image is an empty name, two 4-byte sizes and an empty pixel
                        // count: 24 bytes.
                        return in.text(image.fileName) && in.value(image.width) && in.value(image.height) &&
                               in.array(image.pixels);
                    }) &&
           readList(r, model.cameras, 48, readCamera) && readList(r, model.animations, 24, readAnimation) &&
           readList(r, model.warnings, 8, [](Reader& in, std::string& text) { return in.text(text); });
    // Bytes left over mean that the writer and the reader disagree on the layout, even though each
    // single read succeeded.
    if (read && r.at != r.size) r.fail("bytes after the end of the record");
    // Each failed read has left a reason in r.error, so this test covers them all and read need
    // not be looked at again.
    if (!r.error.empty()) {
        error = r.error;
        return false;
    }
    // Comes last because meshes refer to materials and materials to images, lists that are read
    // after them.
    return checkModel(model, error);
}
