// Image encoding to memory (PNG through libpng, TGA by hand, JPEG through Debian's stb_image_write)
// and image files written through the output writer.
#include "tools/common/imagewrite.h"

#include <png.h>
#include <stb/stb_image_write.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "tools/common/outputfiles.h"

namespace {

// No image of ours comes near this; a caller's wrong size would otherwise read far past its pixels.
const size_t MAX_IMAGE_BYTES = size_t{1} << 30;
const int MAX_SIDE = 65535; // TGA's and JPEG's sixteen-bit sides

bool fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

// Checks what every encoder needs; `extra` bytes a row count towards the size limit (PNG's
// filter byte).
bool usable(const PixelRows& rows, size_t extra, std::string* error) {
    if (rows.width <= 0 || rows.height <= 0 || rows.channels < 1 || rows.channels > 4 || !rows.pixels)
        return fail(error, "no image to write");
    const size_t rowBytes = size_t(rows.width) * size_t(rows.channels);
    if ((rowBytes + extra) * size_t(rows.height) > MAX_IMAGE_BYTES)
        return fail(error, "image too large to write (over 1 GiB)");
    return true;
}

const uint8_t* rowFromTop(const PixelRows& rows, int y) {
    const size_t rowBytes = size_t(rows.width) * size_t(rows.channels);
    return rows.pixels + rowBytes * size_t(rows.bottomUp ? rows.height - 1 - y : y);
}

// ---- PNG ---------------------------------------------------------------------------------------

// libpng's output: the bytes, and libpng's own reason for a failure of its own.
struct PngOutput {
    std::vector<uint8_t>* bytes;
    char message[128];
};

void appendPngData(png_structp png, png_bytep data, size_t length) {
    PngOutput& out = *static_cast<PngOutput*>(png_get_io_ptr(png));
    out.bytes->insert(out.bytes->end(), data, data + length);
}

void flushPngData(png_structp) {}

// libpng's failures: the reason is kept and libpng unwinds to the setjmp in encodePng.
void onPngError(png_structp png, png_const_charp message) {
    PngOutput& out = *static_cast<PngOutput*>(png_get_error_ptr(png));
    if (!out.message[0]) std::snprintf(out.message, sizeof out.message, "%s", message);
}
void onPngWarning(png_structp, png_const_charp) {}

const int PNG_COLOR_TYPES[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                               PNG_COLOR_TYPE_RGB_ALPHA};

// Encodes into out; false with out.message set on failure. Nothing with a destructor lives here:
// libpng unwinds with longjmp.
bool encodePngRows(const PixelRows& rows, PngOutput& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, onPngError, onPngWarning);
    if (!png) {
        std::snprintf(out.message, sizeof out.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (!out.message[0]) std::snprintf(out.message, sizeof out.message, "out of memory");
        return false;
    }
    png_set_write_fn(png, &out, appendPngData, flushPngData);
    png_set_IHDR(png, info, png_uint_32(rows.width), png_uint_32(rows.height), 8,
                 PNG_COLOR_TYPES[rows.channels - 1], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < rows.height; ++y) png_write_row(png, const_cast<png_bytep>(rowFromTop(rows, y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- TGA ---------------------------------------------------------------------------------------

// One row's pixels as the file stores them: blue, green, red (, alpha).
void appendTgaPixels(std::vector<uint8_t>& out, const uint8_t* row, int count, int channels) {
    for (int x = 0; x < count; ++x, row += channels) {
        out.insert(out.end(), {row[2], row[1], row[0]});
        if (channels == 4) out.push_back(row[3]);
    }
}

// A row as run-length packets: runs of two or more equal pixels become run packets, the rest
// literal packets, each of up to 128 pixels.
void appendTgaPackets(std::vector<uint8_t>& out, const uint8_t* row, int width, int channels) {
    auto same = [&](int a, int b) {
        return std::memcmp(row + a * channels, row + b * channels, channels) == 0;
    };
    int x = 0;
    while (x < width) {
        int run = 1;
        while (x + run < width && run < 128 && same(x, x + run)) ++run;
        if (run >= 2) {
            out.push_back(uint8_t(0x80 | (run - 1)));
            appendTgaPixels(out, row + x * channels, 1, channels);
            x += run;
            continue;
        }
        int literal = 1;
        while (x + literal < width && literal < 128 &&
               !(x + literal + 1 < width && same(x + literal, x + literal + 1)))
            ++literal;
        out.push_back(uint8_t(literal - 1));
        appendTgaPixels(out, row + x * channels, literal, channels);
        x += literal;
    }
}

// ---- JPEG --------------------------------------------------------------------------------------

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

bool writeImageFile(const std::string& fileName, const std::vector<uint8_t>& bytes, std::string* error) {
    std::string reason;
    if (writeOutputFile(fileName, bytes, reason)) return true;
    return fail(error, reason);
}

} // namespace

bool encodePng(const PixelRows& rows, std::vector<uint8_t>& bytes, std::string* error) {
    bytes.clear();
    if (!usable(rows, 1, error)) return false;
    PngOutput out{&bytes, {}};
    if (encodePngRows(rows, out)) return true;
    bytes.clear();
    return fail(error, out.message);
}

bool encodeTga(const PixelRows& rows, bool runLength, std::vector<uint8_t>& bytes, std::string* error) {
    bytes.clear();
    if (!usable(rows, 0, error)) return false;
    if (rows.channels < 3) return fail(error, "a TGA file is written from RGB or RGBA pixels");
    if (rows.width > MAX_SIDE || rows.height > MAX_SIDE) return fail(error, "image too large for a TGA file");
    bytes.assign(18, 0);
    bytes[2] = runLength ? 10 : 2; // true colour, run-length encoded or raw
    bytes[12] = uint8_t(rows.width & 0xff);
    bytes[13] = uint8_t(rows.width >> 8);
    bytes[14] = uint8_t(rows.height & 0xff);
    bytes[15] = uint8_t(rows.height >> 8);
    bytes[16] = uint8_t(rows.channels * 8);
    bytes[17] = rows.channels == 4 ? 8 : 0; // alpha bits; origin bottom left
    bytes.reserve(18 + size_t(rows.width) * rows.height * rows.channels);
    for (int y = rows.height - 1; y >= 0; --y) {
        if (runLength)
            appendTgaPackets(bytes, rowFromTop(rows, y), rows.width, rows.channels);
        else
            appendTgaPixels(bytes, rowFromTop(rows, y), rows.width, rows.channels);
    }
    return true;
}

bool encodeJpeg(const PixelRows& rows, int quality, std::vector<uint8_t>& bytes, std::string* error) {
    bytes.clear();
    if (!usable(rows, 0, error)) return false;
    if (rows.width > MAX_SIDE || rows.height > MAX_SIDE)
        return fail(error, "image too large for a JPEG file");
    if (quality < 1 || quality > 100) return fail(error, "JPEG quality must be from 1 to 100");
    const uint8_t* pixels = rows.pixels;
    std::vector<uint8_t> topDown;
    if (rows.bottomUp) {
        const size_t rowBytes = size_t(rows.width) * size_t(rows.channels);
        topDown.reserve(rowBytes * size_t(rows.height));
        for (int y = 0; y < rows.height; ++y)
            topDown.insert(topDown.end(), rowFromTop(rows, y), rowFromTop(rows, y) + rowBytes);
        pixels = topDown.data();
    }
    if (stbi_write_jpg_to_func(appendBytes, &bytes, rows.width, rows.height, rows.channels, pixels, quality))
        return true;
    bytes.clear();
    return fail(error, "the JPEG encoder refused the image");
}

bool writeTga(const std::string& fileName, const PixelRows& rows, bool runLength, std::string* error) {
    std::vector<uint8_t> bytes;
    return encodeTga(rows, runLength, bytes, error) && writeImageFile(fileName, bytes, error);
}

bool writeJpeg(const std::string& fileName, const PixelRows& rows, int quality, std::string* error) {
    std::vector<uint8_t> bytes;
    return encodeJpeg(rows, quality, bytes, error) && writeImageFile(fileName, bytes, error);
}

bool writePng(const char* fileName, int width, int height, int channels, const uint8_t* pixels, bool bottomUp,
              std::string* error) {
    if (!fileName || !*fileName) return fail(error, "no file name");
    std::vector<uint8_t> bytes;
    return encodePng(PixelRows{width, height, channels, pixels, bottomUp}, bytes, error) &&
           writeImageFile(fileName, bytes, error);
}
