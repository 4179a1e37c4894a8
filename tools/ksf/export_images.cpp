// Image loading for ksf export: the file, its decoded pixels through our image library, and for
// glTF a PNG (encoded in memory) of any image that is neither JPEG nor PNG.
#include "tools/ksf/export_images.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/files.h"
#include "textures/imagelib.h"
#include "tools/common/imagewrite.h"

namespace {

// The whole image file at path: a regular file only, so that a FIFO or a device named as a
// texture never makes the export wait. False with the reason in error.
bool readImageFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    const int fd = openRegularFile(path.c_str());
    if (fd < 0) {
        error = errno == EINVAL ? "not a regular file" : std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = std::strerror(errno);
        if (n <= 0) {
            close(fd);
            return n == 0;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

} // namespace

ExportImageResult loadExportImage(const std::string& path, bool forGltf, ExportImage& image,
                                  std::string& reason) {
    std::string error;
    std::vector<uint8_t> file;
    if (!readImageFile(path, file, error)) {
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
    } else if (encodePng(PixelRows{decoded->width, decoded->height, 4, decoded->pixels, false}, image.bytes,
                         &error)) {
        image.mimeType = "image/png";
    } else {
        reason = error;
        result = EXPORT_IMAGE_NOT_CONVERTED;
    }
    txFree(decoded);
    return result;
}
