// Scene files: the reader (loadScene, readSceneFile, readSceneFromMemory), the writer (saveScene,
// writeSceneToMemory) and freeScene. Arrays are read and written as whole blocks: the file holds
// the little-endian memory image of every element type.
#include "engine/scene.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/camera.h"
#include "engine/files.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "scene files hold little-endian memory images");
static_assert(sizeof(Material) == MATERIAL_BYTES && sizeof(CameraKey) == CAMERA_KEY_BYTES,
              "the material table and the camera keys are read and written as blocks of file records");

std::string nameToString(const NameField& name) {
    return std::string(name.chars, name.length);
}

void setName(NameField& name, const std::string& bytes) {
    size_t length = std::min(bytes.size(), sizeof(name.chars));
    std::memset(&name, 0, sizeof(name));
    name.length = static_cast<uint8_t>(length);
    std::memcpy(name.chars, bytes.data(), length);
}

// ---- Reading ----

namespace {

// Where the bytes come from: a regular file or a block of memory, of a size known before reading.
struct SceneSource {
    FILE* file;          // null for memory
    const uint8_t* data; // next byte, memory only
    uint64_t left;       // bytes not yet read
};

// Thrown inside this file only; the public functions turn it into a SceneReadError.
struct ReadFailure {
    RunError error;
    int systemError;
    const void* codeAddress;
};

// Offsets inside the 327-byte scene header and the 299-byte object header.
enum HeaderOffset {
    H_VERSION_MAJOR = 0,
    H_VERSION_MINOR = 1,
    H_NAME = 2,
    H_RESERVED1 = 258,
    H_FRAME_COUNT = 262,
    H_FRAME_DIVISOR = 266,
    H_RESERVED2 = 270,
    H_BACKGROUND = 274,
    H_RESERVED3 = 286,
    H_HAS_MATERIALS = 298,
    H_OBJECT_COUNT = 299,
    H_MATERIAL_COUNT = 303,
    H_FIELD_OF_VIEW = 307,
    H_NEAR = 311,
    H_FAR = 315,
    H_POSITION_KEYS = 319,
    H_TARGET_KEYS = 323,
};
enum ObjectOffset {
    O_NAME = 0,
    O_VISIBLE = 256,
    O_CENTER = 257,
    O_VERTEX_COUNT = 269,
    O_FACE_COUNT = 273,
    O_COLOR_VERTEX_COUNT = 277,
    O_COLOR_FACE_COUNT = 281,
    O_TEXTURE_VERTEX_COUNT = 285,
    O_TEXTURE_FACE_COUNT = 289,
    O_HAS_TEXTURE = 293,
    O_MATERIAL_INDEX = 294,
    O_HAS_FACE_COLOR = 298,
};
static_assert(H_TARGET_KEYS + 4 == SCENE_HEADER_BYTES && O_HAS_FACE_COLOR + 1 == OBJECT_HEADER_BYTES,
              "header sizes");

} // namespace

// Ends the read with error. Not inlined, so that the address it records lies in the reading step
// that failed.
[[noreturn]] __attribute__((noinline)) static void failRead(RunError error, int systemError = 0) {
    throw ReadFailure{error, systemError, __builtin_return_address(0)};
}

static void readBytes(SceneSource& source, void* destination, uint64_t count) {
    if (count == 0) return;
    if (count > source.left) failRead(RunError::ReadPastEnd);
    if (source.file == nullptr) {
        std::memcpy(destination, source.data, count);
        source.data += count;
    } else {
        size_t got = std::fread(destination, 1, count, source.file);
        if (got != count) {
            if (std::ferror(source.file)) failRead(RunError::System, errno);
            failRead(RunError::ReadPastEnd);
        }
    }
    source.left -= count;
}

template <typename T>
static void resizeArray(std::vector<T>& array, size_t size) {
    try {
        array.resize(size);
    } catch (const std::bad_alloc&) {
        failRead(RunError::OutOfMemory);
    }
}

// Fresh memory for a large array is prepared before it is first touched: taking its pages one
// fault at a time costs more than reading the file (on virtual machines several times more).
// Arrays of a few megabytes ask for huge pages, and every large array has its pages mapped in one
// call. Both are hints: a kernel that does not know them changes nothing.
static void prepareArrayMemory(const void* data, uint64_t bytes) {
    const uintptr_t PAGE = 4096, HUGE_PAGE = uintptr_t(2) << 20;
    uintptr_t first = reinterpret_cast<uintptr_t>(data);
    uintptr_t last = first + bytes;
#ifdef MADV_HUGEPAGE
    if (bytes >= 2 * HUGE_PAGE) {
        uintptr_t begin = (first + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1), end = last & ~(HUGE_PAGE - 1);
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
    const int POPULATE_WRITE = 23; // MADV_POPULATE_WRITE, Linux 5.14; older kernels refuse it
    if (bytes >= 16 * PAGE) {
        uintptr_t begin = (first + PAGE - 1) & ~(PAGE - 1), end = last & ~(PAGE - 1);
        madvise(reinterpret_cast<void*>(begin), end - begin, POPULATE_WRITE);
    }
}

// Creates array with count elements and reads them as one block. A count larger than the bytes
// left is refused before anything is allocated for it.
template <typename T>
static void readArray(SceneSource& source, std::vector<T>& array, int32_t count) {
    if (count < 0) failRead(RunError::InvalidPointer);
    uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
    std::vector<T>().swap(array);
    if (bytes > source.left) failRead(RunError::ReadPastEnd);
    try {
        array.reserve(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        failRead(RunError::OutOfMemory);
    }
    prepareArrayMemory(array.data(), bytes);
    resizeArray(array, static_cast<size_t>(count));
    readBytes(source, array.data(), bytes);
}

template <typename T>
static T field(const uint8_t* bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

static void readObject(SceneSource& source, SceneObject& object) {
    uint8_t header[OBJECT_HEADER_BYTES];
    readBytes(source, header, sizeof(header));
    std::memcpy(&object.name, header + O_NAME, sizeof(object.name));
    object.visible = header[O_VISIBLE];
    object.center = field<Vec3>(header, O_CENTER);
    object.vertexCount = field<int32_t>(header, O_VERTEX_COUNT);
    object.faceCount = field<int32_t>(header, O_FACE_COUNT);
    object.colorVertexCount = field<int32_t>(header, O_COLOR_VERTEX_COUNT);
    object.colorFaceCount = field<int32_t>(header, O_COLOR_FACE_COUNT);
    object.textureVertexCount = field<int32_t>(header, O_TEXTURE_VERTEX_COUNT);
    object.textureFaceCount = field<int32_t>(header, O_TEXTURE_FACE_COUNT);
    object.hasTexture = header[O_HAS_TEXTURE];
    object.materialIndex = field<int32_t>(header, O_MATERIAL_INDEX);
    object.hasFaceColor = header[O_HAS_FACE_COLOR];

    // The colour arrays come first, although the texture flag precedes the colour flag.
    readArray(source, object.vertices, object.vertexCount);
    readArray(source, object.faces, object.faceCount);
    if (object.hasFaceColor) {
        readArray(source, object.colorVertices, object.colorVertexCount);
        readArray(source, object.colorFaces, object.colorFaceCount);
    }
    if (object.hasTexture) {
        readArray(source, object.textureVertices, object.textureVertexCount);
        readArray(source, object.textureFaces, object.textureFaceCount);
    }
}

static void readSceneData(SceneSource& source, Scene& scene) {
    uint8_t header[SCENE_HEADER_BYTES];
    readBytes(source, header, sizeof(header));
    scene.versionMajor = header[H_VERSION_MAJOR];
    scene.versionMinor = header[H_VERSION_MINOR];
    std::memcpy(&scene.name, header + H_NAME, sizeof(scene.name));
    std::memcpy(scene.reserved1, header + H_RESERVED1, sizeof(scene.reserved1));
    scene.frameCount = field<int32_t>(header, H_FRAME_COUNT);
    scene.frameDivisor = field<int32_t>(header, H_FRAME_DIVISOR);
    std::memcpy(scene.reserved2, header + H_RESERVED2, sizeof(scene.reserved2));
    scene.backgroundColor = field<Vec3>(header, H_BACKGROUND);
    std::memcpy(scene.reserved3, header + H_RESERVED3, sizeof(scene.reserved3));
    scene.hasMaterials = header[H_HAS_MATERIALS];
    scene.objectCount = field<int32_t>(header, H_OBJECT_COUNT);
    scene.materialCount = field<int32_t>(header, H_MATERIAL_COUNT);
    scene.fieldOfView = field<float>(header, H_FIELD_OF_VIEW);
    scene.nearPlane = field<float>(header, H_NEAR);
    scene.farPlane = field<float>(header, H_FAR);
    scene.positionKeyCount = field<int32_t>(header, H_POSITION_KEYS);
    scene.targetKeyCount = field<int32_t>(header, H_TARGET_KEYS);

    // Every object needs at least its header, so a count the rest of the file cannot hold is
    // refused before the object array exists.
    if (scene.objectCount < 0) failRead(RunError::InvalidPointer);
    uint64_t objectCount = static_cast<uint64_t>(scene.objectCount);
    if (objectCount * OBJECT_HEADER_BYTES > source.left) failRead(RunError::ReadPastEnd);
    resizeArray(scene.objects, objectCount);
    if (scene.hasMaterials) readArray(source, scene.materials, scene.materialCount);
    for (uint64_t i = 0; i < objectCount; i++) readObject(source, scene.objects[i]);
    readArray(source, scene.positionKeys, scene.positionKeyCount);
    readArray(source, scene.targetKeys, scene.targetKeyCount);

    resizeArray(scene.positionTangents, static_cast<size_t>(scene.positionKeyCount));
    resizeArray(scene.targetTangents, static_cast<size_t>(scene.targetKeyCount));
    if (scene.positionKeyCount > 0 && scene.targetKeyCount > 0) prepareCameraTracks(scene);
}

// Reads into a fresh record and moves it into scene only when the whole file was read, so a failed
// read leaves scene untouched.
static bool readScene(Scene& scene, SceneSource& source, SceneReadError& error) {
    try {
        Scene loaded{};
        readSceneData(source, loaded);
        loaded.cameraPosition = scene.cameraPosition;
        loaded.cameraTarget = scene.cameraTarget;
        scene = std::move(loaded);
        return true;
    } catch (const ReadFailure& failure) {
        error = SceneReadError{failure.error, failure.systemError, failure.codeAddress};
    } catch (const std::bad_alloc&) {
        error = SceneReadError{RunError::OutOfMemory, 0, __builtin_return_address(0)};
    }
    return false;
}

bool readSceneFromMemory(Scene& scene, const void* data, size_t size, SceneReadError& error) {
    SceneSource source{nullptr, static_cast<const uint8_t*>(data), size};
    return readScene(scene, source, error);
}

// Opens fileName as a regular file and learns its size; failures are recorded in error. The open
// never waits: a FIFO, a device or a folder is refused at once (errno EINVAL, EISDIR for a folder).
static FILE* openSceneFile(const char* fileName, SceneSource& source, SceneReadError& error) {
    try {
        struct stat status;
        int fd = openRegularFile(fileName, &status);
        if (fd < 0) {
            int code = errno;
            failRead(code == ENOENT ? RunError::FileNotFound : RunError::System, code);
        }
        FILE* file = fdopen(fd, "rb");
        if (file == nullptr) {
            int code = errno;
            close(fd);
            failRead(RunError::System, code);
        }
        source = SceneSource{file, nullptr, static_cast<uint64_t>(status.st_size)};
        return file;
    } catch (const ReadFailure& failure) {
        error = SceneReadError{failure.error, failure.systemError, failure.codeAddress};
        return nullptr;
    }
}

bool readSceneFile(Scene& scene, const char* fileName, SceneReadError& error) {
    SceneSource source{};
    FILE* file = openSceneFile(fileName, source, error);
    if (file == nullptr) return false;
    bool read = readScene(scene, source, error);
    std::fclose(file);
    return read;
}

void loadScene(Scene& scene, const char* fileName) {
    SceneReadError error{};
    if (!readSceneFile(scene, fileName, error))
        raiseRunError(error.error, error.codeAddress, error.systemError);
}

void freeScene(Scene& scene) {
    std::vector<Material>().swap(scene.materials);
    for (SceneObject& object : scene.objects) {
        std::vector<Vec3>().swap(object.vertices);
        std::vector<Face>().swap(object.faces);
        std::vector<Vec3>().swap(object.colorVertices);
        std::vector<Face>().swap(object.colorFaces);
        std::vector<TexCoord>().swap(object.textureVertices);
        std::vector<Face>().swap(object.textureFaces);
    }
    std::vector<SceneObject>().swap(scene.objects);
}

// ---- Writing ----

namespace {

// Where written bytes go: a file or a growing block of memory.
struct SceneSink {
    FILE* file;                  // null for memory
    std::vector<uint8_t>* bytes; // memory only
    bool failed;                 // a write to the file came up short; errno tells why
};

} // namespace

static void writeBytes(SceneSink& sink, const void* data, size_t count) {
    if (count == 0 || sink.failed) return;
    if (sink.file == nullptr) {
        const uint8_t* first = static_cast<const uint8_t*>(data);
        sink.bytes->insert(sink.bytes->end(), first, first + count);
    } else if (std::fwrite(data, 1, count, sink.file) != count) {
        sink.failed = true;
    }
}

template <typename T>
static void writeArray(SceneSink& sink, const std::vector<T>& array, int32_t count) {
    writeBytes(sink, array.data(), static_cast<size_t>(count) * sizeof(T));
}

template <typename T>
static void putField(uint8_t* bytes, size_t offset, const T& value) {
    std::memcpy(bytes + offset, &value, sizeof(T));
}

// Every count whose array is written is not negative and the array holds that many entries.
template <typename T>
static bool arrayWritable(const std::vector<T>& array, int32_t count) {
    return count >= 0 && array.size() >= static_cast<size_t>(count);
}

static bool sceneWritable(const Scene& scene) {
    if (!arrayWritable(scene.objects, scene.objectCount)) return false;
    if (scene.hasMaterials && !arrayWritable(scene.materials, scene.materialCount)) return false;
    for (int32_t i = 0; i < scene.objectCount; i++) {
        const SceneObject& object = scene.objects[i];
        if (!arrayWritable(object.vertices, object.vertexCount) ||
            !arrayWritable(object.faces, object.faceCount))
            return false;
        if (object.hasFaceColor && (!arrayWritable(object.colorVertices, object.colorVertexCount) ||
                                    !arrayWritable(object.colorFaces, object.colorFaceCount)))
            return false;
        if (object.hasTexture && (!arrayWritable(object.textureVertices, object.textureVertexCount) ||
                                  !arrayWritable(object.textureFaces, object.textureFaceCount)))
            return false;
    }
    return arrayWritable(scene.positionKeys, scene.positionKeyCount) &&
           arrayWritable(scene.targetKeys, scene.targetKeyCount);
}

static void writeObject(SceneSink& sink, const SceneObject& object) {
    uint8_t header[OBJECT_HEADER_BYTES];
    std::memcpy(header + O_NAME, &object.name, sizeof(object.name));
    header[O_VISIBLE] = object.visible;
    putField(header, O_CENTER, object.center);
    putField(header, O_VERTEX_COUNT, object.vertexCount);
    putField(header, O_FACE_COUNT, object.faceCount);
    putField(header, O_COLOR_VERTEX_COUNT, object.colorVertexCount);
    putField(header, O_COLOR_FACE_COUNT, object.colorFaceCount);
    putField(header, O_TEXTURE_VERTEX_COUNT, object.textureVertexCount);
    putField(header, O_TEXTURE_FACE_COUNT, object.textureFaceCount);
    header[O_HAS_TEXTURE] = object.hasTexture;
    putField(header, O_MATERIAL_INDEX, object.materialIndex);
    header[O_HAS_FACE_COLOR] = object.hasFaceColor;
    writeBytes(sink, header, sizeof(header));

    writeArray(sink, object.vertices, object.vertexCount);
    writeArray(sink, object.faces, object.faceCount);
    if (object.hasFaceColor) {
        writeArray(sink, object.colorVertices, object.colorVertexCount);
        writeArray(sink, object.colorFaces, object.colorFaceCount);
    }
    if (object.hasTexture) {
        writeArray(sink, object.textureVertices, object.textureVertexCount);
        writeArray(sink, object.textureFaces, object.textureFaceCount);
    }
}

// Writes a scene that sceneWritable accepted.
static void writeScene(SceneSink& sink, const Scene& scene) {
    uint8_t header[SCENE_HEADER_BYTES];
    header[H_VERSION_MAJOR] = scene.versionMajor;
    header[H_VERSION_MINOR] = scene.versionMinor;
    std::memcpy(header + H_NAME, &scene.name, sizeof(scene.name));
    std::memcpy(header + H_RESERVED1, scene.reserved1, sizeof(scene.reserved1));
    putField(header, H_FRAME_COUNT, scene.frameCount);
    putField(header, H_FRAME_DIVISOR, scene.frameDivisor);
    std::memcpy(header + H_RESERVED2, scene.reserved2, sizeof(scene.reserved2));
    putField(header, H_BACKGROUND, scene.backgroundColor);
    std::memcpy(header + H_RESERVED3, scene.reserved3, sizeof(scene.reserved3));
    header[H_HAS_MATERIALS] = scene.hasMaterials;
    putField(header, H_OBJECT_COUNT, scene.objectCount);
    putField(header, H_MATERIAL_COUNT, scene.materialCount);
    putField(header, H_FIELD_OF_VIEW, scene.fieldOfView);
    putField(header, H_NEAR, scene.nearPlane);
    putField(header, H_FAR, scene.farPlane);
    putField(header, H_POSITION_KEYS, scene.positionKeyCount);
    putField(header, H_TARGET_KEYS, scene.targetKeyCount);
    writeBytes(sink, header, sizeof(header));

    if (scene.hasMaterials) writeArray(sink, scene.materials, scene.materialCount);
    for (int32_t i = 0; i < scene.objectCount; i++) writeObject(sink, scene.objects[i]);
    writeArray(sink, scene.positionKeys, scene.positionKeyCount);
    writeArray(sink, scene.targetKeys, scene.targetKeyCount);
}

bool writeSceneToMemory(const Scene& scene, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (!sceneWritable(scene)) return false;
    SceneSink sink{nullptr, &bytes, false};
    writeScene(sink, scene);
    return true;
}

bool saveScene(const Scene& scene, const char* fileName) {
    if (!sceneWritable(scene)) {
        errno = EINVAL;
        return false;
    }
    FILE* file = std::fopen(fileName, "wb");
    if (file == nullptr) return false;
    SceneSink sink{file, nullptr, false};
    writeScene(sink, scene);
    int writeError = sink.failed ? errno : 0;
    if (std::fclose(file) != 0 && writeError == 0) writeError = errno;
    if (sink.failed && writeError == 0) writeError = EIO;
    if (writeError != 0) {
        errno = writeError;
        return false;
    }
    return true;
}

ObjectRange selectObjects(const Scene& scene, int32_t objectIndex) {
    size_t held = heldCount(scene.objectCount, scene.objects);
    if (objectIndex < 0) return {0, held};
    size_t index = static_cast<size_t>(objectIndex);
    return index < held ? ObjectRange{index, index + 1} : ObjectRange{0, 0};
}
