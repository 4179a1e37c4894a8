// PNG writing over stb_image_write.
#include "tools/common/pngwrite.h"

#include <stb/stb_image_write.h>

#include <cstring>
#include <vector>

// stb_image_write holds the filtered image (a filter byte before each row) and its deflate output
// in int-sized buffers, and grows the output buffer to at most about 1.6 GB; deflate can add an
// eighth. Up to 1 GiB of filtered bytes fits; beyond that its sizes overflow and it writes past
// what it allocated.
static const size_t MAX_FILTERED_BYTES = size_t{1} << 30;

bool writePng(const char* fileName, int width, int height, int channels, const uint8_t* pixels,
              bool bottomUp) {
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) || !pixels) return false;
    const size_t rowBytes = static_cast<size_t>(width) * channels;
    if ((rowBytes + 1) * static_cast<size_t>(height) > MAX_FILTERED_BYTES) return false;
    if (!bottomUp)
        return stbi_write_png(fileName, width, height, channels, pixels, static_cast<int>(rowBytes)) != 0;

    // Flipped into a copy: stb's own flip switch is one global shared by every caller.
    std::vector<uint8_t> flipped(rowBytes * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(&flipped[rowBytes * y], pixels + rowBytes * (height - 1 - y), rowBytes);
    return stbi_write_png(fileName, width, height, channels, flipped.data(), static_cast<int>(rowBytes)) != 0;
}
