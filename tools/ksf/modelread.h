// Reading a model file with assimp into the model record (model.h): every file assimp opens goes
// through the model's files (modelfiles.h), so it reads regular files inside the model's folder
// only. readModel runs assimp in a child process under limits, so that a model that crashes assimp
// or exhausts its memory or time is a failure with a reason, never the end of ksf.
#pragma once

#include <string>

#include "tools/ksf/contained.h"
#include "tools/ksf/model.h"
#include "tools/ksf/modelfiles.h"

// What a model read may take by default: 4 GiB of address space, 5 minutes of processor time,
// 10 minutes in all, an 8 MiB stack.
const uint64_t MODEL_READ_MEMORY_BYTES = uint64_t{4} << 30;
const uint32_t MODEL_READ_CPU_SECONDS = 300;
const double MODEL_READ_WALL_SECONDS = 600;
const uint64_t MODEL_READ_STACK_BYTES = uint64_t{8} << 20;

ContainedLimits defaultModelReadLimits();

// Reads the model file at path (as the user gave it; it names a file of files, whose folder is the
// model's folder) with assimp in this process. False with assimp's reason in error.
bool readModelHere(const ModelFiles& files, const std::string& path, Model& model, std::string& error);

// readModelHere in a child process under limits, the model handed back as bytes and checked with
// decodeModel. False with a one-line reason in error: assimp's own, or "the model could not be
// read (assimp crashed: Segmentation fault)" and the like when the child did not finish; the
// warnings of a read that assimp refused are in model.warnings even then.
bool readModel(const ModelFiles& files, const std::string& path, const ContainedLimits& limits, Model& model,
               std::string& error);
