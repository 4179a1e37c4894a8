// The program's one copy of stb_image, for JPEG, PNG and TGA only. Static, so that it never meets
// the copy inside the system's libstb, which other libraries link.
#include "textures/stbimpl.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include <stb_image.h>

uint8_t* stbDecodeRgba(const uint8_t* data, int size, bool flipRows, int& width, int& height, int& channels) {
    stbi_set_flip_vertically_on_load_thread(flipRows ? 1 : 0);
    return stbi_load_from_memory(data, size, &width, &height, &channels, 4);
}

bool stbReadInfo(const uint8_t* data, int size, int& width, int& height, int& channels) {
    return stbi_info_from_memory(data, size, &width, &height, &channels) != 0;
}

void stbFreePixels(uint8_t* pixels) {
    stbi_image_free(pixels);
}

const char* stbFailureReason() {
    return stbi_failure_reason();
}
