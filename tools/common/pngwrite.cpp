// PNG writing over stb_image_write.
#include "tools/common/pngwrite.h"

#include <stb/stb_image_write.h>

#include <cstring>
#include <vector>

bool writePng(const char* fileName, int width, int height, int channels, const uint8_t* pixels,
              bool bottomUp) {
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) || !pixels) return false;
    const size_t rowBytes = static_cast<size_t>(width) * channels;
    if (rowBytes > static_cast<size_t>(INT32_MAX)) return false;
    if (!bottomUp)
        return stbi_write_png(fileName, width, height, channels, pixels, static_cast<int>(rowBytes)) != 0;

    // Flipped into a copy: stb's own flip switch is one global shared by every caller.
    std::vector<uint8_t> flipped(rowBytes * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(&flipped[rowBytes * y], pixels + rowBytes * (height - 1 - y), rowBytes);
    return stbi_write_png(fileName, width, height, channels, flipped.data(), static_cast<int>(rowBytes)) != 0;
}
