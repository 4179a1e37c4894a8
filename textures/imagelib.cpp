// The image library over stb_image: reads the whole file, lets stb_image decode it to RGBA, and adds
// what stb_image leaves out (truncated TGA data, right-to-left TGA origins, the error codes).
#include "textures/imagelib.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <vector>

// This file holds the only copy of stb_image in the program; static, so that it never meets the
// copy inside the system's libstb, which other libraries link.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include <stb_image.h>

static int32_t txErrorCode = TX_OK; // error of the last tx operation; main thread
static int32_t txFlipRows = 0;      // nonzero: decoded rows bottom-up; set by txHFlip

enum ImageFormat { FORMAT_TGA_OR_UNKNOWN, FORMAT_JPEG, FORMAT_PNG };

// JPEG and PNG carry a signature; TGA has none, so whatever else stb_image decodes is a TGA.
static ImageFormat formatFromSignature(const uint8_t* data, size_t size) {
    static const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (size >= 8 && std::memcmp(data, PNG_SIGNATURE, 8) == 0) return FORMAT_PNG;
    if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) return FORMAT_JPEG;
    return FORMAT_TGA_OR_UNKNOWN;
}

static unsigned readLe16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}

// True when the TGA file holds all the pixel data that its header promises. stb_image reads zeros
// past the end of the data, so without this a truncated TGA would come back as a complete image.
// Sets rightToLeft from the origin bits of the image descriptor.
static bool tgaDataComplete(const uint8_t* data, size_t size, bool& rightToLeft) {
    if (size < 18) return false;
    const unsigned idLength = data[0];
    const unsigned colorMapType = data[1];
    const unsigned imageType = data[2];
    const unsigned colorMapLength = readLe16(data + 5);
    const unsigned colorMapBits = data[7];
    const size_t width = readLe16(data + 12);
    const size_t height = readLe16(data + 14);
    const size_t pixelBytes = (data[16] + 7) / 8; // colour index bytes in a colour-mapped image
    rightToLeft = (data[17] & 0x10) != 0;

    size_t pos = 18 + idLength;
    if (colorMapType == 1) pos += colorMapLength * ((colorMapBits + 7) / 8);
    if (pos > size) return false;
    size_t pixelsLeft = width * height;
    if (imageType < 8) return pixelsLeft * pixelBytes <= size - pos;

    // Run-length encoded: a packet byte, then one pixel repeated or up to 128 literal pixels.
    while (pixelsLeft > 0) {
        if (pos >= size) return false;
        const uint8_t packet = data[pos++];
        size_t count = (packet & 0x7f) + 1u;
        if (count > pixelsLeft) count = pixelsLeft;
        const size_t bytes = (packet & 0x80) ? pixelBytes : count * pixelBytes;
        if (bytes > size - pos) return false;
        pos += bytes;
        pixelsLeft -= count;
    }
    return true;
}

static void mirrorRows(uint8_t* pixels, int width, int height) {
    for (int y = 0; y < height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(pixels) + size_t(y) * width;
        for (int left = 0, right = width - 1; left < right; ++left, --right) {
            const uint32_t pixel = row[left];
            row[left] = row[right];
            row[right] = pixel;
        }
    }
}

static int32_t errorFromStb(ImageFormat format) {
    const char* reason = stbi_failure_reason();
    if (reason && (std::strcmp(reason, "outofmem") == 0 || std::strcmp(reason, "too large") == 0))
        return TX_ERROR_OUT_OF_MEMORY;
    if (format != FORMAT_TGA_OR_UNKNOWN) return TX_ERROR_CORRUPT;
    // A file that passed none of the format tests; a TGA header that passed but broke later is corrupt.
    if (reason && std::strcmp(reason, "unknown image type") == 0) return TX_ERROR_UNKNOWN_FORMAT;
    return TX_ERROR_CORRUPT;
}

static TxImage* decodeImage(const uint8_t* data, size_t size) {
    if (size == 0) {
        txErrorCode = TX_ERROR_UNKNOWN_FORMAT;
        return nullptr;
    }
    if (size > size_t(INT_MAX)) {
        txErrorCode = TX_ERROR_OUT_OF_MEMORY;
        return nullptr;
    }
    const ImageFormat format = formatFromSignature(data, size);
    int width = 0, height = 0, channels = 0;
    // A TGA header that stb_image accepts is checked against the data before decoding, so that a
    // damaged size field cannot make it fill a huge block from nothing.
    bool rightToLeft = false;
    if (format == FORMAT_TGA_OR_UNKNOWN &&
        stbi_info_from_memory(data, int(size), &width, &height, &channels) &&
        !tgaDataComplete(data, size, rightToLeft)) {
        txErrorCode = TX_ERROR_CORRUPT;
        return nullptr;
    }
    stbi_set_flip_vertically_on_load_thread(txFlipRows != 0);
    uint8_t* pixels = stbi_load_from_memory(data, int(size), &width, &height, &channels, 4);
    if (!pixels) {
        txErrorCode = errorFromStb(format);
        return nullptr;
    }
    if (rightToLeft) mirrorRows(pixels, width, height);
    TxImage* image = new (std::nothrow) TxImage{};
    if (!image) {
        stbi_image_free(pixels);
        txErrorCode = TX_ERROR_OUT_OF_MEMORY;
        return nullptr;
    }
    image->width = width;
    image->height = height;
    image->dataSize = uint32_t(width) * uint32_t(height) * 4u; // stb_image keeps this below INT_MAX
    image->pixels = pixels;
    image->alpha = (channels == 2 || channels == 4) ? 1 : 0; // grey or colour with alpha
    image->ownerFlag = 1;
    txErrorCode = TX_OK;
    return image;
}

// Reads a regular file whole into bytes; returns TX_OK or the error code.
static int32_t readWholeFile(const char* fileName, std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(fileName, "rb");
    if (!file) return (errno == ENOENT || errno == ENOTDIR) ? TX_ERROR_FILE_NOT_FOUND : TX_ERROR_CANNOT_READ;
    int32_t result = TX_OK;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        result = TX_ERROR_CANNOT_READ;
    } else if (uint64_t(info.st_size) > uint64_t(INT_MAX)) {
        result = TX_ERROR_OUT_OF_MEMORY;
    } else {
        try {
            bytes.resize(size_t(info.st_size));
        } catch (const std::bad_alloc&) {
            result = TX_ERROR_OUT_OF_MEMORY;
        }
        if (result == TX_OK && !bytes.empty() &&
            std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
            result = TX_ERROR_CANNOT_READ;
    }
    std::fclose(file);
    return result;
}

void txHFlip(int32_t flag) {
    txFlipRows = flag;
    txErrorCode = TX_OK;
}

TxImage* txLoad(int32_t fileType, const char* fileName, int32_t options) {
    if (fileType != 0 || options != 0 || !fileName) {
        txErrorCode = TX_ERROR_BAD_ARGUMENT;
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    const int32_t readResult = readWholeFile(fileName, bytes);
    if (readResult != TX_OK) {
        txErrorCode = readResult;
        return nullptr;
    }
    return decodeImage(bytes.data(), bytes.size());
}

TxImage* txLoadFromMemory(const void* data, size_t size) {
    if (!data && size > 0) {
        txErrorCode = TX_ERROR_BAD_ARGUMENT;
        return nullptr;
    }
    return decodeImage(static_cast<const uint8_t*>(data), size);
}

int32_t txGetErrorCode() {
    return txErrorCode;
}

void txFree(TxImage* image) {
    if (!image) {
        txErrorCode = TX_OK;
        return;
    }
    if (image->ownerFlag != 1) {
        txErrorCode = TX_ERROR_BAD_ARGUMENT;
        return;
    }
    stbi_image_free(image->pixels);
    delete image;
    txErrorCode = TX_OK;
}
