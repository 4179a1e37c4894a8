// Image loading for ksf export: the file, its decoded pixels through our image library, and for
// glTF a PNG of any image that is neither JPEG nor PNG.
#include "tools/ksf/export_images.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "textures/imagelib.h"
#include "tools/common/pngwrite.h"
#include "tools/ksf/interchange.h"

namespace {

// A PNG of decoded pixels (rows top-down), through the one PNG writer and a temporary file.
bool encodePngBytes(const TxImage& image, std::vector<uint8_t>& bytes) {
    char path[] = "/tmp/ksf-export-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return false;
    close(fd);
    std::string error;
    bool done = writePng(path, image.width, image.height, 4, image.pixels, false, &error) &&
                readFileWhole(path, bytes, error);
    std::remove(path);
    return done;
}

} // namespace

ExportImageResult loadExportImage(const std::string& path, bool forGltf, ExportImage& image,
                                  std::string& reason) {
    std::string error;
    std::vector<uint8_t> file;
    if (!readFileWhole(path, file, error)) {
        reason = "texture cannot be read: " + error;
        return EXPORT_IMAGE_UNUSABLE;
    }
    txHFlip(0); // rows top-down, as image files hold them
    TxImage* decoded = txLoadFromMemory(file.data(), file.size());
    if (!decoded) {
        reason = "texture is not an image that can be read";
        return EXPORT_IMAGE_UNUSABLE;
    }
    image.hasAlpha = decoded->alpha != 0;
    const bool isJpeg = file.size() > 2 && file[0] == 0xFF && file[1] == 0xD8;
    const bool isPng = file.size() > 8 && std::memcmp(file.data(), "\x89PNG", 4) == 0;
    ExportImageResult result = EXPORT_IMAGE_LOADED;
    if (!forGltf || isJpeg || isPng) {
        image.bytes = std::move(file);
        image.mimeType = isJpeg ? "image/jpeg" : "image/png";
    } else if (encodePngBytes(*decoded, image.bytes)) {
        image.mimeType = "image/png";
    } else {
        reason = "cannot convert the texture to PNG";
        result = EXPORT_IMAGE_NOT_CONVERTED;
    }
    txFree(decoded);
    return result;
}
