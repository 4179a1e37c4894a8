// Writing the content folder and the compiled-in pictures.
#include "tools/content/content.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/common/pngwrite.h"
#include "tools/content/images.h"
#include "tools/content/scenes.h"
#include "tools/content/typeset.h"

namespace {

bool makeFolder(const std::string& path, std::string& error) {
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) {
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
        errno = ENOTDIR;
    }
    error = path + ": " + std::strerror(errno);
    return false;
}

bool writeScene(const Scene& scene, const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!writeSceneToMemory(scene, bytes)) {
        error = path + ": the scene is inconsistent";
        return false;
    }
    if (!writeFileAtomically(path, bytes.data(), bytes.size())) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool writeImage(const ContentImage& image, const std::string& folder, std::string& error) {
    const std::string path = folder + "/" + image.fileName;
    const bool jpeg =
        image.fileName.size() > 4 && image.fileName.compare(image.fileName.size() - 4, 4, ".jpg") == 0;
    if (jpeg ? writeJpeg(path, image.picture, 92) : writeTga(path, image.picture, image.channels))
        return true;
    error = path + ": " + std::strerror(errno);
    return false;
}

} // namespace

bool writeContentFolder(const std::string& outDir, const std::string& fontDir, std::string& error) {
    if (!openFonts(fontDir, error)) return false;
    const std::string sceneDir = outDir + "/scene", textureDir = outDir + "/texture";
    if (!makeFolder(outDir, error) || !makeFolder(sceneDir, error) || !makeFolder(textureDir, error))
        return false;

    const Scene part1 = makePart1Scene(), part4 = makePart4Scene();
    if (!writeScene(part1, sceneDir + "/part1.ksf", error) ||
        !writeScene(part4, sceneDir + "/part4.ksf", error))
        return false;

    for (const ContentImage& image : makeDemoImages())
        if (!writeImage(image, textureDir, error)) return false;
    for (const Scene* scene : {&part1, &part4})
        for (const std::string& name : materialTextureNames(*scene)) {
            ContentImage image;
            if (!makeMaterialTexture(name, image)) {
                error = name + ": no picture is made for this material texture";
                return false;
            }
            if (!writeImage(image, textureDir, error)) return false;
        }
    // The music (music/Farroad.mp3) is kavrios-music's: the build runs it beside this program.
    return true;
}

bool writeIconFolder(const std::string& outDir, const std::string& fontDir, std::string& error) {
    if (!openFonts(fontDir, error)) return false;
    std::string folder = outDir + "/hicolor";
    if (!makeFolder(outDir, error) || !makeFolder(folder, error)) return false;
    for (int size : ICON_SIZES) {
        const std::string sizeDir = folder + "/" + std::to_string(size) + "x" + std::to_string(size);
        const std::string appsDir = sizeDir + "/apps", path = appsDir + "/kavrios.png";
        if (!makeFolder(sizeDir, error) || !makeFolder(appsDir, error)) return false;
        const std::vector<uint8_t> pixels = pictureBytes(makeProgramIcon(size), 4);
        std::string reason;
        if (!writePng(path.c_str(), size, size, 4, pixels.data(), false, &reason)) {
            error = path + ": " + reason;
            return false;
        }
    }
    return true;
}

bool writeResourceSource(const std::string& path, const std::string& fontDir, std::string& error) {
    if (!openFonts(fontDir, error)) return false;
    std::string text = "// Made by kavrios-content: the setup dialog's title picture and the program icon.\n"
                       "#include \"platform/resources.h\"\n";
    auto array = [&](const char* declaration, const std::vector<uint8_t>& bytes) {
        text += declaration;
        text += " = {";
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i % 24 == 0) text += "\n   ";
            char number[8];
            std::snprintf(number, sizeof number, " %u,", bytes[i]);
            text += number;
        }
        text += "\n};\n";
    };
    array("const uint8_t dialogTitlePicture[256 * 64 * 3]", pictureBytes(makeDialogTitlePicture(), 3));
    array("const uint8_t programIcon[32 * 32 * 4]", pictureBytes(makeProgramIcon(), 4));
    if (writeFileAtomically(path, text.data(), text.size())) return true;
    error = path + ": " + std::strerror(errno);
    return false;
}
