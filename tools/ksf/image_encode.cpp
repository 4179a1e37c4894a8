// TGA and JPEG encoding for ksf import (declared in interchange.h), through stb_image_write. Its
// JPEG encoder shifts negative values, so sanitizer builds compile this file without the
// undefined-behaviour checks (tools/CMakeLists.txt).
#include <cstdint>
#include <vector>

#include "tools/ksf/interchange.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

static void appendBytes(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* begin = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
}

bool encodeTga(int width, int height, const uint8_t* rgba, std::vector<uint8_t>& bytes) {
    bytes.clear();
    return stbi_write_tga_to_func(appendBytes, &bytes, width, height, 4, rgba) != 0;
}

bool encodeJpeg(int width, int height, const uint8_t* rgba, std::vector<uint8_t>& bytes) {
    bytes.clear();
    return stbi_write_jpg_to_func(appendBytes, &bytes, width, height, 4, rgba, 95) != 0;
}
