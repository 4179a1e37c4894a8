// The content folder: the two scene files, the demo's single images and the scenes' material
// textures, written from code, the program icon at a desktop's sizes, and the source file that
// compiles the setup dialog's title picture and the program icon into the demo.
// Depends on: tools/content/scenes.h, tools/content/images.h, tools/content/typeset.h,
// tools/common/outputfiles.h, tools/common/imagewrite.h.
#pragma once

#include <string>

// Writes OUTDIR/scene/part1.ksf, OUTDIR/scene/part4.ksf and every image under OUTDIR/texture,
// making the folders it needs (OUTDIR/music is the synthesizer's). The same bytes on every run.
// The files are one set of the output writer (tools/common/outputfiles.h): written under hidden
// temporary names and renamed together once all are complete, so a failed or interrupted run
// leaves the folder's files as they were. Returns false with a one-line reason (the file and what
// went wrong) on the first failure.
bool writeContentFolder(const std::string& outDir, const std::string& fontDir, std::string& error);

// The sizes of the program icon a desktop menu picks from, in pixels a side.
const int ICON_SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Writes the program icon as OUTDIR/hicolor/NxN/apps/kavrios.png (RGBA) for every size of
// ICON_SIZES, the layout of a desktop's icon theme folder (share/icons), making the folders it
// needs. The pictures are one set of the output writer, like the content folder's files. Returns
// false with a one-line reason on the first failure.
bool writeIconFolder(const std::string& outDir, const std::string& fontDir, std::string& error);

// Writes a C++ source that defines dialogTitlePicture (256 x 64 RGB) and programIcon (32 x 32
// RGBA), top row first, as platform/resources.h declares them, through the output writer.
bool writeResourceSource(const std::string& path, const std::string& fontDir, std::string& error);
