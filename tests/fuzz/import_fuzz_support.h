// What the import fuzzers share. A model archive, a model and the files beside it as one input of
// the import fuzzer: the first line is the model's file name (its extension picks assimp's reader),
// then its bytes; every further file follows the separator "\n%%%% " with its name on the rest of
// that line, then its bytes. And the check of every scene an import makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/ksf/modelimport.h"

using ModelArchiveFiles = std::map<std::string, std::vector<uint8_t>>;

// The files of an archive by their names in normal form (normalModelPath); names that are empty
// or climb out are dropped, a later file of a name already held too. modelName receives the
// model's ("model.gltf" when the archive names none).
void unpackModelArchive(const uint8_t* data, size_t size, std::string& modelName, ModelArchiveFiles& files);

// The archive of modelName (one of files) and every other file.
std::vector<uint8_t> packModelArchive(const std::string& modelName, const ModelArchiveFiles& files);

// Ends the fuzzer (abort) unless the scene of result writes, reads back and has camera tracks that
// evaluate: the importer never makes a scene the engine would not take.
void checkImportedScene(const ImportResult& result);
