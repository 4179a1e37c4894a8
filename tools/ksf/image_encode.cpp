// TGA and JPEG encoding for ksf import (declared in interchange.h): the tools' one image encoder
// (tools/common/imagewrite.h) with the settings import writes textures with.
#include <cstdint>
#include <vector>

#include "tools/common/imagewrite.h"
#include "tools/ksf/interchange.h"

bool encodeTga(int width, int height, const uint8_t* rgba, std::vector<uint8_t>& bytes) {
    return encodeTga(PixelRows{width, height, 4, rgba, false}, true, bytes);
}

bool encodeJpeg(int width, int height, const uint8_t* rgba, std::vector<uint8_t>& bytes) {
    return encodeJpeg(PixelRows{width, height, 4, rgba, false}, 95, bytes);
}
