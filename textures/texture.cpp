// Texture loading: decodes with the image library, uploads with gluBuild2DMipmaps, reports missing
// and unreadable files in boxes that only inform.
#include "textures/texture.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cstdlib>
#include <string>

#include "engine/text.h"
#include "platform/messagebox.h"

static const char* const TEXTURE_LOADER_CAPTION = "Texture Loader Error Message";
static const char* const SCENE_TEXTURE_CAPTION = "Figyelmeztetős Dialog Ablak a Textura Betőltés Hibájáról";

// Makes a new texture from image (null: nothing was loaded) and leaves it bound with texturing on.
// Wrap modes stay at GL_REPEAT, which scaled texture coordinates rely on. An empty texture gets one
// transparent black texel, so that it is complete and samples the same on every driver.
static TextureId makeTexture(const TxImage* image) {
    static const uint8_t EMPTY_TEXEL[4] = {0, 0, 0, 0};
    GLuint id = 0;
    glGenTextures(1, &id);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    if (image && image->pixels && image->width > 0 && image->height > 0)
        gluBuild2DMipmaps(GL_TEXTURE_2D, 4, image->width, image->height, GL_RGBA, GL_UNSIGNED_BYTE,
                          image->pixels);
    else
        gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, EMPTY_TEXEL);
    return id;
}

// True when name, joined to a folder, stays inside it: not absolute, and no ".." part that climbs
// above where it starts ("a/../b" stays, "../b" and "a/../../b" do not).
bool textureNameStaysInFolder(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    int depth = 0;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

// Decodes path with rows bottom-up; shows the two boxes of a failed load. With readable false the
// file is not opened at all and counts as one that cannot be read (only the second box).
static TxImage* loadImageReporting(const std::string& path, const char* caption,
                                   const std::string& notFoundText, const char* failedText,
                                   bool readable = true) {
    if (!readable) {
        showMessageBox(caption, failedText, MB_OK);
        return nullptr;
    }
    txHFlip(1);
    TxImage* image = txLoad(0, path.c_str(), 0);
    if (txGetErrorCode() == TX_ERROR_FILE_NOT_FOUND) showMessageBox(caption, notFoundText.c_str(), MB_OK);
    if (!image) showMessageBox(caption, failedText, MB_OK);
    return image;
}

TextureId loadTexture(const char* fileName) {
    const std::string name = fileName ? fileName : "";
    TxImage* image =
        loadImageReporting(name, TEXTURE_LOADER_CAPTION, "File not found : " + name, "Error occoured !");
    const TextureId id = makeTexture(image);
    freeImage(image);
    return id;
}

void loadSceneTextures(Scene& scene, const char* folder) {
    if (!scene.hasMaterials) return;
    const std::string folderName = folder ? folder : "";
    // materialCount is trusted, but never beyond the table that exists.
    for (size_t i = 0; i < heldCount(scene.materialCount, scene.materials); ++i) {
        Material& material = scene.materials[i];
        if (material.textureName.length == 0) continue;
        const std::string textureName = cp1250ToUtf8(nameToString(material.textureName));
        // A scene file comes from anywhere: its names may only reach files inside the folder.
        TxImage* image = loadImageReporting(folderName + "/" + textureName, SCENE_TEXTURE_CAPTION,
                                            "Nincs meg a  : " + textureName, "Nem sikerült a betőltés",
                                            textureNameStaysInFolder(textureName));
        material.textureId = makeTexture(image);
        material.hasAlpha = image ? uint8_t(image->alpha) : 0;
        freeImage(image);
    }
}

void freeImage(TxImage* image) {
    if (!image) return;
    if (image->ownerFlag == 1) {
        txFree(image);
        return;
    }
    std::free(image->pixels);
    *image = TxImage{};
}

bool imageHasAlpha(const TxImage* image) {
    return image && image->alpha != 0;
}
