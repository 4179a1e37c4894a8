// Writes the seed corpora of the import fuzzers, all made by code: the tests' models (glTF with
// images and a camera animation, OBJ with its MTL and image, external buffers, a deep tree, a long
// animation) and a few small files of other formats, as model archives (FOLDER/model); the records
// assimp makes of them (FOLDER/record); command lines of every command (FOLDER/args).
//   import_fuzz_seeds FOLDER
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/fuzz/import_fuzz_support.h"
#include "tests/ksf/model_fixtures.h"
#include "tests/support/process_support.h"
#include "tools/ksf/model.h"
#include "tools/ksf/modelread.h"

namespace {

namespace fs = std::filesystem;

// An existing file is overwritten. The file is closed even after a short write, and a failing
// close counts as failure because buffered bytes may only be written then. main adds the result to
// its count as 0 or 1.
bool writeSeed(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// Every file under folder, by its path relative to it.
ModelArchiveFiles filesUnder(const std::string& folder) {
    ModelArchiveFiles files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            const std::string content = readFile(entry.path().string());
            // The keys are relative to folder, just as main makes the model's name, so
            // packModelArchive can find the model among them.
            files[fs::relative(entry.path(), folder).string()] =
                std::vector<uint8_t>(content.begin(), content.end());
        }
    return files;
}

// A model written into a folder of its own by write, which returns the model's path.
struct ModelSeed {
    // Used as the file name in both the model and the record corpus, so it must be unique among
    // the seeds.
    const char* name;
    std::function<std::string(const std::string& folder)> write;
};

std::string text(const std::string& folder, const std::string& name, const std::string& content) {
    // Nothing here catches the exception, so a failed write ends the program rather than packing
    // an incomplete seed.
    if (!writeFileAt(folder + "/" + name, bytesOf(content))) throw std::runtime_error("cannot write " + name);
    return folder + "/" + name;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: import_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string out = argv[1];
    // Missing parent folders are made too, and existing ones are accepted, so a second run
    // replaces the seeds of the same names.
    for (const char* corpus : {"model", "record", "args"}) fs::create_directories(out + "/" + corpus);
    // Each write function may leave several files in its folder, and all of them are packed. The
    // extension it gives the model matters, since it picks assimp's reader.
    const ModelSeed seeds[] = {
        {"gltf", writeTestGltf},
        {"obj", writeTestObj},
        {"texture", [](const std::string& f) { return writeOneTextureGltf(f, "textures/quadrants.png"); }},
        {"buffer",
         [](const std::string& f) {
             // The buffer has to lie beside the glTF that names it, so that both go into one
             // archive.
             writeFileAt(f + "/buffer.bin", triangleBuffer());
             return writeBufferGltf(f, "buffer.gltf", "buffer.bin");
         }},
        {"deep", [](const std::string& f) { return text(f, "deep.gltf", deepGltf(40)); }},
        {"long", [](const std::string& f) { return writeLongCameraGltf(f, 12); }},
        {"named", [](const std::string& f) { return writeNamedMeshGltf(f, "Cs\xC3\xA9sz\xC3\xA1r"); }},
        {"raw",
         [](const std::string& f) {
             // Two named groups of one triangle each. Of the twelve numbers on a line the first
             // three are the colour and the other nine the corners: Left is red with corners
             // (0,0,0), (2,0,0) and (0,2,0).
             return text(f, "groups.raw",
                         "Left\n1 0 0 0 0 0 2 0 0 0 2 0\n\nRight\n0 0 1 5 0 0 7 0 0 5 2 0\n");
         }},
        {"off",
         [](const std::string& f) {
             // The counts are four vertices, two faces and no edges: a unit square cut into two
             // triangles along its diagonal from vertex 0 to vertex 2.
             return text(f, "box.off", "OFF\n4 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n");
         }},
        {"ply",
         [](const std::string& f) {
             // The header's counts and properties must match the data: three vertices of six
             // values each, then one face, whose leading 3 is the number of its indices.
             return text(f, "tri.ply",
                         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float "
                         "y\nproperty float z\n"
                         "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 1\n"
                         "property list uchar int vertex_indices\nend_header\n0 0 0 255 0 0\n1 0 0 0 255 0\n"
                         "0 1 0 0 0 255\n3 0 1 2\n");
         }},
        {"stl",
         [](const std::string& f) {
             return text(f, "tri.stl",
                         "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                         "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n");
         }},
    };
    int written = 0;
    for (const ModelSeed& seed : seeds) {
        // A new folder for each seed keeps the files of one model out of the next one's archive.
        TempFolder folder;
        const std::string model = fs::relative(seed.write(folder.path), folder.path).string();
        const ModelArchiveFiles files = filesUnder(folder.path);
        written += writeSeed(out + "/model/" + seed.name, packModelArchive(model, files));
        // What assimp makes of it, as the reading process hands it back.
        const ModelFiles memory{".", &files};
        Model read{};
        std::string error;
        // The model is read from the files in memory, not from the folder. A model that cannot be
        // read simply gets no record, and its archive stays in the corpus.
        if (readModelHere(memory, model, read, error)) {
            std::vector<uint8_t> bytes;
            encodeModel(read, bytes);
            written += writeSeed(out + "/record/" + seed.name, bytes);
        }
    }
    // The words of each command line, without a program name. They mix "--size 1280x720" with
    // "--style=2", give negative numbers as values, and put an option's name after "--".
    const std::vector<std::vector<std::string>> lines = {
        {"scene.ksf", "--object", "1", "--element", "-1", "--show", "vertices,faces,all"},
        {"scene.ksf", "0", "150.5", "-3"},
        {"scene.ksf", "10", "-o", "out.png", "--size", "1280x720", "--style=2", "--tint", "0.5", "--cull"},
        {"model.gltf", "-o", "out.ksf", "--texture-dir", "tex", "--fps", "24", "--frames=300", "--scale",
         "-2.5"},
        {"out.ksf", "--textures", "tex", "--", "-o"},
        {"scene.ksf", "-o", "out.glb", "--textures=tex", "--help"},
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<uint8_t> bytes;
        for (const std::string& word : lines[i]) {
            // The zero goes between words, with none at the end: the second line becomes 9 + 1 + 1
            // + 1 + 5 + 1 + 2 = 20 bytes. The test looks at bytes, not at the word's position, so
            // it relies on the first word not being empty.
            if (!bytes.empty()) bytes.push_back(0);
            bytes.insert(bytes.end(), word.begin(), word.end());
        }
        written += writeSeed(out + "/args/line-" + std::to_string(i), bytes);
    }
    // With everything written and read the count is 28: eleven archives, eleven records and six
    // command lines. A smaller number shows that some seed is missing, as the exit status stays 0.
    std::printf("%d seeds in %s\n", written, out.c_str());
    return 0;
}
