// The image library: decodes TGA, JPEG and PNG files into 4-byte RGBA image records.
// Depends on stb_image (through textures/stbimpl.h), which no other module includes. Main thread only: the
// flip option and the error code are module state.
#pragma once

#include <cstddef>
#include <cstdint>

// A decoded image. Records made by txLoad have ownerFlag 1 and are released with txFree; a record
// that the program fills itself (ownerFlag 0) holds a pixel block from std::malloc, which
// freeImage releases. On 64-bit Linux the pointer is 8 bytes wide, so the alpha indication and
// the owner flag sit at 24 and 28; the field order is the library's interface and stays fixed.
struct TxImage {
    int32_t width;     // pixels, > 0 in a loaded image
    int32_t height;    // pixels, > 0 in a loaded image
    int32_t unused;    // never read; cleared by freeImage
    uint32_t dataSize; // bytes of the pixel block: width * height * 4
    uint8_t* pixels;   // width * height pixels of red, green, blue, alpha bytes, row by row
    int32_t alpha;     // 1 when the file has an alpha channel, 0 when not
    int32_t ownerFlag; // 1 when the library made the record (release it with txFree)
};
static_assert(offsetof(TxImage, width) == 0 && offsetof(TxImage, height) == 4 &&
                  offsetof(TxImage, unused) == 8 && offsetof(TxImage, dataSize) == 12 &&
                  offsetof(TxImage, pixels) == 16,
              "TxImage: fields up to the pixel pointer at their fixed offsets");
static_assert(sizeof(void*) != 8 || (offsetof(TxImage, alpha) == 24 && offsetof(TxImage, ownerFlag) == 28 &&
                                     sizeof(TxImage) == 32),
              "TxImage on 64-bit: alpha at 24, owner flag at 28, 32 bytes");
static_assert(sizeof(void*) != 4 || (offsetof(TxImage, alpha) == 20 && offsetof(TxImage, ownerFlag) == 24 &&
                                     sizeof(TxImage) == 28),
              "TxImage on 32-bit: alpha at 20, owner flag at 24, 28 bytes");

// Error codes of txGetErrorCode. Every operation sets one; 0 means it succeeded.
const int32_t TX_OK = 0;
const int32_t TX_ERROR_FILE_NOT_FOUND = -1000; // no file by that name (or a folder of the path is missing)
const int32_t TX_ERROR_CANNOT_READ = -1001;    // the file exists but cannot be opened or read (a folder,
                                               // a FIFO or device, no permission, an I/O error)
const int32_t TX_ERROR_UNKNOWN_FORMAT = -1002; // not a TGA, JPEG or PNG image (an empty file included)
const int32_t TX_ERROR_CORRUPT = -1003;        // a TGA, JPEG or PNG image that is damaged or truncated
const int32_t TX_ERROR_OUT_OF_MEMORY = -1004;  // too large to decode (see the limits below), or memory
                                               // ran out
const int32_t TX_ERROR_BAD_ARGUMENT = -1005;   // a null name or data pointer, an unsupported argument
                                               // value, or txFree given a record the library did not make

// The largest picture that is decoded: a side of at most TX_MAX_SIDE pixels and at most TX_MAX_PIXELS
// pixels in all (8192 x 8192, 256 MB of RGBA). Larger ones are refused from their header with
// TX_ERROR_OUT_OF_MEMORY before anything is decoded.
const int32_t TX_MAX_SIDE = 16384;
const int64_t TX_MAX_PIXELS = int64_t{8192} * 8192;

// Sets the flip option for the images loaded next: nonzero gives rows bottom-up (the first row of
// pixels is the picture's bottom row, as OpenGL takes them), 0 gives rows top-down. Starts at 0.
void txHFlip(int32_t flag);

// Decodes an image file: TGA (uncompressed or run-length encoded, true colour, colour-mapped or
// grey, any origin), JPEG (baseline or progressive) or PNG, recognised by its contents. fileType
// and options must be 0 (detect the type; no options). Returns a new record with ownerFlag 1, or
// null with a negative error code; a damaged file is never partly returned.
TxImage* txLoad(int32_t fileType, const char* fileName, int32_t options);

// The same for an image file held in memory (size bytes at data).
TxImage* txLoadFromMemory(const void* data, size_t size);

// The error of the last operation: TX_OK or one of the TX_ERROR codes.
int32_t txGetErrorCode();

// Releases a record made by txLoad and its pixels. Null does nothing; a record with an owner flag
// other than 1 is left alone (TX_ERROR_BAD_ARGUMENT).
void txFree(TxImage* image);
