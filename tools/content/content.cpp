// Writing the content folder and the compiled-in pictures.
#include "tools/content/content.h"

#include <cstdio>
#include <vector>

#include "tools/common/imagewrite.h"
#include "tools/common/outputfiles.h"
#include "tools/content/images.h"
#include "tools/content/scenes.h"
#include "tools/content/typeset.h"

namespace {

// error = "FILE: REASON" for a failure of the set on output `index` (or of the name given).
bool failedOn(const OutputSet& set, const std::string& name, const std::string& reason, std::string& error) {
    // set.failed stays -1 until a call fails on an output, so the index is checked before use and
    // the caller's name serves when no output is to blame.
    const bool known = set.failed >= 0 && size_t(set.failed) < set.files.size();
    error = (known ? set.files[size_t(set.failed)].name : name) + ": " + reason;
    return false;
}

// The scene is serialized in memory first, so an inconsistent one is reported before any output is
// opened for it.
bool addScene(OutputSet& set, const Scene& scene, const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!writeSceneToMemory(scene, bytes)) {
        error = path + ": the scene is inconsistent";
        return false;
    }
    std::string reason;
    // Index 0 is a valid output, hence the test against 0 rather than for truth. failedOn always
    // returns false, so the chain fills error and fails in one expression.
    return addOutputFile(set, path, bytes, reason) >= 0 || failedOn(set, path, reason, error);
}

// A picture as the demo's file: JPEG (quality 92) for ".jpg" names, else uncompressed TGA with the
// image's channels.
bool addImage(OutputSet& set, const ContentImage& image, const std::string& folder, std::string& error) {
    const std::string path = folder + "/" + image.fileName;
    // The length test keeps size() - 4 from wrapping on short names. The match is case-sensitive
    // and needs a stem: "a.jpg" becomes a JPEG, while "a.JPG" or a bare ".jpg" becomes a TGA.
    const bool jpeg =
        image.fileName.size() > 4 && image.fileName.compare(image.fileName.size() - 4, 4, ".jpg") == 0;
    const int channels = jpeg ? 3 : image.channels;
    const std::vector<uint8_t> pixels = pictureBytes(image.picture, channels);
    // rows only points into pixels, so pixels must outlive the encoding, and both must use the
    // same channel count.
    const PixelRows rows{image.picture.width, image.picture.height, channels, pixels.data(), false};
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!(jpeg ? encodeJpeg(rows, 92, bytes, &reason) : encodeTga(rows, false, bytes, &reason))) {
        error = path + ": " + reason;
        return false;
    }
    return addOutputFile(set, path, bytes, reason) >= 0 || failedOn(set, path, reason, error);
}

} // namespace

// Fonts are opened before anything is created, so a font failure leaves no folders behind. Folders
// are not part of the set: those made before a later failure remain, while an early return lets
// the set's destructor discard the files.
bool writeContentFolder(const std::string& outDir, const std::string& fontDir, std::string& error) {
    if (!openFonts(fontDir, error)) return false;
    const std::string sceneDir = outDir + "/scene", textureDir = outDir + "/texture";
    std::string reason;
    for (const std::string& folder : {sceneDir, textureDir})
        if (!makeOutputFolder(folder, reason)) {
            error = folder + ": " + reason;
            return false;
        }

    // One set: the folder's files are replaced together once every one of them is written.
    OutputSet set;
    // Both scenes are kept in variables because their material texture names are needed again
    // after the demo images.
    const Scene part1 = makePart1Scene(), part4 = makePart4Scene();
    if (!addScene(set, part1, sceneDir + "/part1.ksf", error) ||
        !addScene(set, part4, sceneDir + "/part4.ksf", error))
        return false;
    for (const ContentImage& image : makeDemoImages())
        if (!addImage(set, image, textureDir, error)) return false;
    for (const Scene* scene : {&part1, &part4})
        for (const std::string& name : materialTextureNames(*scene)) {
            ContentImage image;
            // One name without a picture fails the whole run, and the outputs already added are
            // dropped with the set.
            if (!makeMaterialTexture(name, image)) {
                error = name + ": no picture is made for this material texture";
                return false;
            }
            if (!addImage(set, image, textureDir, error)) return false;
        }
    // The music (music/Farroad.mp3) is kavrios-music's: the build runs it beside this program.
    return commitOutputs(set, reason) || failedOn(set, outDir, reason, error);
}

bool writeIconFolder(const std::string& outDir, const std::string& fontDir, std::string& error) {
    if (!openFonts(fontDir, error)) return false;
    OutputSet set;
    std::string reason;
    for (int size : ICON_SIZES) {
        const std::string side = std::to_string(size);
        // A size of 32 gives outDir/hicolor/32x32/apps/kavrios.png.
        const std::string appsDir = outDir + "/hicolor/" + side + "x" + side + "/apps";
        if (!makeOutputFolder(appsDir, reason)) {
            error = appsDir + ": " + reason;
            return false;
        }
        const std::vector<uint8_t> pixels = pictureBytes(makeProgramIcon(size), 4);
        const std::string path = appsDir + "/kavrios.png";
        std::vector<uint8_t> bytes;
        // The || stops at a failed encoding, so no output is added for it; either step leaves its
        // cause in reason. Icons of earlier sizes are not renamed into place until the commit
        // after the loop.
        if (!encodePng(PixelRows{size, size, 4, pixels.data(), false}, bytes, &reason) ||
            addOutputFile(set, path, bytes, reason) < 0) {
            error = path + ": " + reason;
            return false;
        }
    }
    return commitOutputs(set, reason) || failedOn(set, outDir, reason, error);
}

bool writeResourceSource(const std::string& path, const std::string& fontDir, std::string& error) {
    if (!openFonts(fontDir, error)) return false;
    std::string text = "// Made by kavrios-content: the setup dialog's title picture and the program icon.\n"
                       "#include \"platform/resources.h\"\n";
    // Appends one array definition to text, which is captured by reference, so the calls below set
    // the order in the generated source.
    auto array = [&](const char* declaration, const std::vector<uint8_t>& bytes) {
        text += declaration;
        text += " = {";
        for (size_t i = 0; i < bytes.size(); ++i) {
            // A new line starts at bytes 0, 24, 48 and so on.
            if (i % 24 == 0) text += "\n   ";
            // The longest entry, " 255,", takes 5 characters and a terminator, which fits in 8.
            char number[8];
            std::snprintf(number, sizeof number, " %u,", bytes[i]);
            text += number;
        }
        text += "\n};\n";
    };
    // The bounds are part of the generated text: 256 * 64 * 3 is 49152 bytes. Surplus bytes would
    // stop the generated file from compiling, but missing ones would silently become zeros, so
    // picture sizes and bounds must change together.
    array("const uint8_t dialogTitlePicture[256 * 64 * 3]", pictureBytes(makeDialogTitlePicture(), 3));
    array("const uint8_t programIcon[32 * 32 * 4]", pictureBytes(makeProgramIcon(), 4));
    std::string reason;
    // A single file needs no OutputSet here, as writeOutputFile commits a set of its own.
    if (writeOutputFile(path, text.data(), text.size(), reason)) return true;
    error = path + ": " + reason;
    return false;
}
