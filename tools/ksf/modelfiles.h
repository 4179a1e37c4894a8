// The files a model is made of: the model file and what it names beside it (buffers, material
// libraries, images), read only inside the model's folder and only as regular files, opened without
// waiting, so that a path in a model can neither reach outside its folder nor hang the reader on a
// FIFO or a device. The files come from the folder on disk or, for tests and fuzzing, from memory.
// Depends on nothing of the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Files larger than this are not read: nothing a model names needs more, and a bigger one is
// almost surely not what was meant.
const uint64_t MAX_MODEL_FILE_BYTES = uint64_t{4} << 30;

struct ModelFiles {
    std::string folder; // where the model is and its relative paths start ("." for the current one)
    // When set, the files themselves, by their path relative to folder in normal form
    // ("model.gltf", "sub/a.bin"); nothing on disk is read.
    const std::map<std::string, std::vector<uint8_t>>* memory = nullptr;
};

// A path in normal form: "\" read as "/", "." and empty parts dropped, ".." taking back the part
// before it; "" for the folder itself. Keeps a leading "/" and leading ".." parts
// ("a/../../b" gives "../b").
std::string normalModelPath(const std::string& path);

// Where a path that a model file names (relative to the model's folder) leads, as a path relative
// to the folder in normal form. A path that is absolute or climbs out of the folder is not
// followed: the file name alone is looked for beside the model instead. Returns false when there
// is no such file; warning, when not empty, says what was done ("'X' leads out of the model's
// folder; using 'Y' beside the model" or "...; not followed").
bool resolveModelPath(const ModelFiles& files, const std::string& path, std::string& relative,
                      std::string& warning);

// The same for a path that the reader builds from the model's own path (a path relative to the
// working directory, or absolute, as given on the command line and joined with what the file
// names): first expressed relative to the folder, then as above, except that an absolute path
// inside the folder is fine.
bool resolveReaderPath(const ModelFiles& files, const std::string& path, std::string& relative,
                       std::string& warning);

// Whether relative (as resolveModelPath gives it) is a regular file inside the folder; when not,
// checkModelFile says why in error, as readModelFile would.
bool checkModelFile(const ModelFiles& files, const std::string& relative, std::string& error);
bool modelFileExists(const ModelFiles& files, const std::string& relative);

// The whole file at relative (as resolveModelPath gives it): a regular file inside the folder,
// reached without leaving it through a symbolic link, at most limit bytes. False with the reason
// (strerror's text, or "not a regular file", "larger than N bytes") in error.
bool readModelFile(const ModelFiles& files, const std::string& relative, std::vector<uint8_t>& bytes,
                   std::string& error, uint64_t limit = MAX_MODEL_FILE_BYTES);
