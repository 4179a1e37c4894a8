// The image library over stb_image (textures/stbimpl.h): reads the whole file, lets stb_image decode
// it to RGBA, and adds what stb_image leaves out (truncated TGA data, right-to-left TGA origins,
// damaged JPEG tables, the error codes).
#include "textures/imagelib.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/files.h"
#include "textures/stbimpl.h"

static int32_t txErrorCode = TX_OK; // error of the last tx operation; main thread
static int32_t txFlipRows = 0;      // nonzero: decoded rows bottom-up; set by txHFlip

enum ImageFormat { FORMAT_TGA_OR_UNKNOWN, FORMAT_JPEG, FORMAT_PNG };

// JPEG and PNG carry a signature; TGA has none, so whatever else stb_image decodes is a TGA.
// Recognises them exactly as the decoder does.
static ImageFormat formatFromSignature(const uint8_t* data, size_t size) {
    static const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (size >= 8 && std::memcmp(data, PNG_SIGNATURE, 8) == 0) return FORMAT_PNG;
    // The decoder takes any run of 0xff bytes before the start-of-image code.
    size_t pos = 0;
    while (pos < size && data[pos] == 0xff) ++pos;
    if (pos > 0 && pos < size && data[pos] == 0xd8) return FORMAT_JPEG;
    return FORMAT_TGA_OR_UNKNOWN;
}

// The little-endian 16-bit value at p.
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

// Walks the marker segments of a JPEG file as stb_image reads them and refuses two kinds of damage
// that its decoder does not catch: a Huffman table of more than 256 codes (it writes past the
// table), and a scan that uses a Huffman or quantisation table that was never defined or an image
// in which some colour component gets no scan (it decodes memory that was never written). Scans
// with fewer bits than blocks are refused too: a damaged size would otherwise have the decoder
// fill a huge image from a few bytes. Anything else is left to the decoder; a file cut short is
// refused here as well, since it cannot decode.
static bool jpegTablesSound(const uint8_t* data, size_t size) {
    bool huffmanDefined[2][4] = {}; // [0 DC, 1 AC][table]
    bool quantDefined[4] = {};
    int componentIds[4] = {}, componentQuant[4] = {};
    uint64_t componentBlocks[4] = {}; // 8 x 8 blocks of each component at its sampling
    int components = 0;               // of the frame; 0 until its header has been read
    bool componentDecoded[4] = {};    // a scan has given the component its first values
    bool progressive = false;
    size_t pos = 0;
    while (pos < size && data[pos] == 0xff) ++pos;
    ++pos; // after the start-of-image code
    auto length16 = [&](size_t at) { return size_t(data[at] << 8 | data[at + 1]); };
    for (;;) {
        while (pos < size && data[pos] != 0xff) ++pos; // stray bytes between segments
        while (pos < size && data[pos] == 0xff) ++pos; // fill bytes
        if (pos >= size) return false;
        const uint8_t marker = data[pos++];
        if (marker == 0xd9) { // end of image: every component must have been decoded
            for (int i = 0; i < components; ++i)
                if (!componentDecoded[i]) return false;
            return components > 0;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue; // no length
        if (pos + 2 > size) return false;
        const size_t length = length16(pos);
        if (length < 2) return false;
        size_t at = pos + 2;
        const size_t segmentEnd = pos + length;
        if (marker == 0xc4) { // Huffman tables, read as the decoder does: table by table
            long left = long(length) - 2;
            while (left > 0) {
                if (at + 17 > size) return false;
                const int tableClass = data[at] >> 4, table = data[at] & 15;
                if (tableClass > 1 || table > 3) return false;
                size_t codes = 0;
                for (int i = 1; i <= 16; ++i) codes += data[at + i];
                if (codes > 256) return false;
                huffmanDefined[tableClass][table] = true;
                at += 17 + codes;
                left -= long(17 + codes);
            }
            if (left != 0) return false;
        } else if (marker == 0xdb) { // quantisation tables
            long left = long(length) - 2;
            while (left > 0) {
                if (at >= size) return false;
                const int precision = data[at] >> 4, table = data[at] & 15;
                if (precision > 1 || table > 3) return false;
                quantDefined[table] = true;
                const size_t bytes = precision ? 129 : 65;
                at += bytes;
                left -= long(bytes);
            }
            if (left != 0) return false;
        } else if (marker >= 0xc0 && marker <= 0xc2) { // frame header: baseline, extended, progressive
            if (components != 0 || segmentEnd > size || length < 8) return false;
            components = data[pos + 7];
            if (components < 1 || components > 4 || length != 8 + 3 * size_t(components)) return false;
            const uint64_t height = length16(pos + 3), width = length16(pos + 5);
            int maxH = 1, maxV = 1;
            for (int i = 0; i < components; ++i) {
                componentIds[i] = data[pos + 8 + 3 * i];
                maxH = std::max(maxH, data[pos + 9 + 3 * i] >> 4);
                maxV = std::max(maxV, data[pos + 9 + 3 * i] & 15);
                componentQuant[i] = data[pos + 10 + 3 * i];
                if (componentQuant[i] > 3) return false;
            }
            for (int i = 0; i < components; ++i) {
                const uint64_t h = data[pos + 9 + 3 * i] >> 4, v = data[pos + 9 + 3 * i] & 15;
                const uint64_t columns = (width * h + maxH - 1) / maxH, rows = (height * v + maxV - 1) / maxV;
                componentBlocks[i] = ((columns + 7) / 8) * ((rows + 7) / 8);
            }
            progressive = marker == 0xc2;
        } else if (marker == 0xda) { // scan header, then entropy-coded data up to the next marker
            if (components == 0 || segmentEnd > size || length < 6) return false;
            const int scanComponents = data[pos + 2];
            if (scanComponents < 1 || scanComponents > components || length != 6 + 2 * size_t(scanComponents))
                return false;
            const uint8_t spectralStart = data[segmentEnd - 3], approximation = data[segmentEnd - 1];
            const bool usesDc = !progressive || (spectralStart == 0 && (approximation >> 4) == 0);
            const bool usesAc = !progressive || spectralStart > 0;
            uint64_t blocks = 0; // coded one by one in this scan, each with a code of at least 1 bit
            for (int i = 0; i < scanComponents; ++i) {
                const int id = data[pos + 3 + 2 * i], tables = data[pos + 4 + 2 * i];
                int which = 0;
                while (which < components && componentIds[which] != id) ++which;
                if (which == components) return false;
                if ((tables >> 4) > 3 || (tables & 15) > 3 || !quantDefined[componentQuant[which]])
                    return false;
                if (usesDc && !huffmanDefined[0][tables >> 4]) return false;
                if (usesAc && !huffmanDefined[1][tables & 15]) return false;
                if (usesDc) componentDecoded[which] = true;
                if (usesDc) blocks += componentBlocks[which];
            }
            at = segmentEnd;
            // Entropy-coded bytes: 0xff is followed by 0 (a stuffed byte) or a restart marker.
            while (at + 1 < size && !(data[at] == 0xff && data[at + 1] != 0 &&
                                      !(data[at + 1] >= 0xd0 && data[at + 1] <= 0xd7)))
                ++at;
            // Far too few bits for the blocks: a damaged size, which would make the decoder work
            // through a huge image made of nothing.
            if (uint64_t(at - segmentEnd) * 8 < blocks) return false;
            pos = at;
            continue;
        } else {
            at = segmentEnd;
        }
        pos = at;
    }
}

// Reverses the order of the pixels within every row (a right-to-left TGA made left-to-right).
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

// The error code for stb_image's last failure on an image recognised as format.
static int32_t errorFromStb(ImageFormat format) {
    const char* reason = stbFailureReason();
    if (reason && (std::strcmp(reason, "outofmem") == 0 || std::strcmp(reason, "too large") == 0))
        return TX_ERROR_OUT_OF_MEMORY;
    if (format != FORMAT_TGA_OR_UNKNOWN) return TX_ERROR_CORRUPT;
    // A file that passed none of the format tests; a TGA header that passed but broke later is corrupt.
    if (reason && std::strcmp(reason, "unknown image type") == 0) return TX_ERROR_UNKNOWN_FORMAT;
    return TX_ERROR_CORRUPT;
}

// Decodes size bytes at data into a new record (owner flag 1) and sets the error code; null on
// failure, never a partly decoded image.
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
    // A JPEG's tables are checked first: stb_image's header reader builds them too.
    if (format == FORMAT_JPEG && !jpegTablesSound(data, size)) {
        txErrorCode = TX_ERROR_CORRUPT;
        return nullptr;
    }
    int width = 0, height = 0, channels = 0;
    const bool headerRead = stbReadInfo(data, int(size), width, height, channels);
    // The size in the header decides the memory the decoder takes, whatever the data holds: a small
    // compressed file may claim a huge picture.
    if (headerRead &&
        (width > TX_MAX_SIDE || height > TX_MAX_SIDE || int64_t(width) * int64_t(height) > TX_MAX_PIXELS)) {
        txErrorCode = TX_ERROR_OUT_OF_MEMORY;
        return nullptr;
    }
    // A TGA header that stb_image accepts is checked against the data before decoding, so that a
    // damaged size field cannot make it fill a huge block from nothing.
    bool rightToLeft = false;
    if (format == FORMAT_TGA_OR_UNKNOWN && headerRead && !tgaDataComplete(data, size, rightToLeft)) {
        txErrorCode = TX_ERROR_CORRUPT;
        return nullptr;
    }
    uint8_t* pixels = stbDecodeRgba(data, int(size), txFlipRows != 0, width, height, channels);
    if (!pixels) {
        txErrorCode = errorFromStb(format);
        return nullptr;
    }
    if (rightToLeft) mirrorRows(pixels, width, height);
    TxImage* image = new (std::nothrow) TxImage{};
    if (!image) {
        stbFreePixels(pixels);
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

// Reads a regular file whole into bytes; returns TX_OK or the error code. The open does not block,
// so a FIFO or a device is refused at once (as a file that cannot be read) instead of waiting for
// a writer.
static int32_t readWholeFile(const char* fileName, std::vector<uint8_t>& bytes) {
    struct stat info;
    const int fd = openRegularFile(fileName, &info);
    if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? TX_ERROR_FILE_NOT_FOUND : TX_ERROR_CANNOT_READ;
    int32_t result = TX_OK;
    if (uint64_t(info.st_size) > uint64_t(INT_MAX)) {
        result = TX_ERROR_OUT_OF_MEMORY;
    } else {
        try {
            bytes.resize(size_t(info.st_size));
        } catch (const std::bad_alloc&) {
            result = TX_ERROR_OUT_OF_MEMORY;
        }
        size_t done = 0;
        while (result == TX_OK && done < bytes.size()) {
            const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0)
                result = TX_ERROR_CANNOT_READ; // an error, or the file shrank under us
            else
                done += size_t(got);
        }
    }
    close(fd);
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
    stbFreePixels(image->pixels);
    delete image;
    txErrorCode = TX_OK;
}
