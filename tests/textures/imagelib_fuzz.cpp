// libFuzzer target for the image library: any bytes give either no image with a decoding error, or
// a complete image whose every pixel can be read, with the flip option doing nothing but reversing
// the order of the rows.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "textures/imagelib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    txHFlip(0);
    TxImage* topDown = txLoadFromMemory(data, size);
    const int32_t code = txGetErrorCode();
    if (!topDown) {
        if (code != TX_ERROR_CORRUPT && code != TX_ERROR_UNKNOWN_FORMAT && code != TX_ERROR_OUT_OF_MEMORY)
            std::abort();
        return 0;
    }
    if (code != TX_OK || topDown->width <= 0 || topDown->height <= 0 || topDown->ownerFlag != 1 ||
        (topDown->alpha != 0 && topDown->alpha != 1) ||
        topDown->dataSize != uint32_t(topDown->width) * uint32_t(topDown->height) * 4u)
        std::abort();

    txHFlip(1);
    TxImage* bottomUp = txLoadFromMemory(data, size);
    if (!bottomUp || bottomUp->width != topDown->width || bottomUp->height != topDown->height) std::abort();
    const size_t rowBytes = size_t(topDown->width) * 4;
    for (int y = 0; y < topDown->height; ++y)
        if (std::memcmp(topDown->pixels + y * rowBytes,
                        bottomUp->pixels + (topDown->height - 1 - y) * rowBytes, rowBytes) != 0)
            std::abort();
    txFree(bottomUp);
    txFree(topDown);
    return 0;
}
