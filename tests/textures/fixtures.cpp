// Image fixtures: TGA written byte by byte, PNG and JPEG through the tools' image encoder.
#include "fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tools/common/imagewrite.h"

// Makes small RGBA pictures with known pixels and encodes them as TGA, PNG and JPEG, so that a
// test can compare a decoder's result with the source. Picture rows run from the top with four
// bytes per pixel, and a uint32_t pixel is those bytes copied as they lie, so its numeric value
// depends on the machine's byte order. rowsBottomUp and opaque bring the source pixels into the
// form to compare with. The TGA and the progressive JPEG are assembled here by hand, while PNG and
// ordinary JPEG go through the image encoder, whose failure becomes an exception.
uint32_t pixelAt(const Picture& picture, int x, int yFromTop) {
    uint32_t pixel;
    std::memcpy(&pixel, &picture.rgba[(size_t(yFromTop) * picture.width + x) * 4], 4);
    return pixel;
}

static void setPixel(Picture& picture, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
}

Picture makeTestPicture() {
    // The width exceeds 128, the most pixels one TGA packet holds, so the single run in row 1
    // needs packets of 128 and 22, and the unequal pixels of row 0 need more than one literal
    // packet.
    Picture picture{150, 4, std::vector<uint8_t>(150 * 4 * 4)};
    for (int x = 0; x < picture.width; ++x) {
        setPixel(picture, x, 0, uint8_t(x), uint8_t(255 - x), 10, uint8_t(x * 7)); // no two alike
        setPixel(picture, x, 1, 200, 100, 50, 128);                                // one run of 150
        if (x < 75)
            setPixel(picture, x, 2, 1, 2, 3, 255); // run into literals
        else
            setPixel(picture, x, 2, uint8_t(x), 0, uint8_t(x / 2), uint8_t(x % 2 ? 0 : 255));
        setPixel(picture, x, 3, 0, uint8_t(x), uint8_t(x % 3 ? 40 : 41), uint8_t(255 - x)); // bottom row
    }
    return picture;
}

Picture makeQuadrantPicture(int width, int height, uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft,
                            uint32_t bottomRight) {
    Picture picture{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The halves are rounded down, so an odd middle row or column goes to the bottom or
            // right: a height of 5 gives 2 rows on top and 3 below.
            const bool top = y < height / 2, left = x < width / 2;
            const uint32_t pixel = top ? (left ? topLeft : topRight) : (left ? bottomLeft : bottomRight);
            std::memcpy(&picture.rgba[(size_t(y) * width + x) * 4], &pixel, 4);
        }
    return picture;
}

std::vector<uint8_t> rowsBottomUp(const Picture& picture) {
    std::vector<uint8_t> out;
    const size_t rowBytes = size_t(picture.width) * 4;
    // y is signed so that the loop can end by passing below 0.
    for (int y = picture.height - 1; y >= 0; --y)
        out.insert(out.end(), picture.rgba.begin() + y * rowBytes, picture.rgba.begin() + (y + 1) * rowBytes);
    return out;
}

std::vector<uint8_t> opaque(std::vector<uint8_t> rgba) {
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return rgba;
}

std::string describe(const TgaOptions& o) {
    return std::to_string(o.bits) + "-bit " + (o.rle ? "RLE" : "raw") + (o.topOrigin ? " top" : " bottom") +
           (o.rightToLeft ? "-right" : "-left") + " origin";
}

std::vector<uint8_t> encodeTga(const Picture& picture, const TgaOptions& o) {
    const char id[] = "fixture";
    // The header starts as zeros, which already means no colour map and an image origin of 0, 0.
    std::vector<uint8_t> out(18);
    out[0] = sizeof id - 1; // an image ID that the reader must skip
    out[2] = o.rle ? 10 : 2;
    // Sizes are stored low byte first: a width of 300 becomes 44, 1.
    out[12] = uint8_t(picture.width), out[13] = uint8_t(picture.width >> 8);
    out[14] = uint8_t(picture.height), out[15] = uint8_t(picture.height >> 8);
    out[16] = uint8_t(o.bits);
    // The low four bits give the alpha bits per pixel, 0x20 marks a top origin and 0x10 a
    // right-to-left one; 32 bits with a top left origin gives 0x28.
    out[17] = uint8_t((o.bits == 32 ? 8 : 0) | (o.topOrigin ? 0x20 : 0) | (o.rightToLeft ? 0x10 : 0));
    for (size_t i = 0; i + 1 < sizeof id; ++i) out.push_back(uint8_t(id[i]));

    // Pixels in file order, blue, green, red (, alpha).
    const int bytes = o.bits / 8;
    std::vector<std::vector<uint8_t>> stored;
    for (int row = 0; row < picture.height; ++row) {
        // The file begins at the origin corner: with a bottom origin and height 4, the first
        // stored row is y = 3.
        const int y = o.topOrigin ? row : picture.height - 1 - row;
        for (int column = 0; column < picture.width; ++column) {
            const int x = o.rightToLeft ? picture.width - 1 - column : column;
            const uint8_t* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
            std::vector<uint8_t> pixel = {p[2], p[1], p[0], p[3]};
            // At 24 bits this drops the alpha, so pixels that differ only in alpha count as equal
            // when runs are sought.
            pixel.resize(bytes);
            stored.push_back(pixel);
        }
    }
    if (!o.rle) {
        for (const auto& pixel : stored) out.insert(out.end(), pixel.begin(), pixel.end());
        return out;
    }
    // Runs of two or more equal pixels become run packets, the rest literal packets; packets may
    // cross rows, as the format allows.
    size_t i = 0;
    while (i < stored.size()) {
        size_t run = 1;
        while (i + run < stored.size() && run < 128 && stored[i + run] == stored[i]) ++run;
        if (run >= 2) {
            // The high bit marks a run and the low seven bits hold its length minus one, so 2
            // pixels give 0x81 and 128 give 0xff.
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), stored[i].begin(), stored[i].end());
            i += run;
            continue;
        }
        // Pixel i is known to differ from the next one or to be the last. The literal grows until
        // two equal pixels lie ahead, leaving them for a run packet: A B C C becomes a literal of
        // A B and a run of two C.
        size_t literal = 1;
        while (i + literal < stored.size() && literal < 128 &&
               !(i + literal + 1 < stored.size() && stored[i + literal] == stored[i + literal + 1]))
            ++literal;
        out.push_back(uint8_t(literal - 1));
        for (size_t k = 0; k < literal; ++k)
            out.insert(out.end(), stored[i + k].begin(), stored[i + k].end());
        i += literal;
    }
    return out;
}

// Picture's pixels with the given channel count: 4 as is, 3 without alpha, 2 grey (from red) + alpha.
static std::vector<uint8_t> withChannels(const Picture& picture, int channels) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        const uint8_t* p = &picture.rgba[i];
        if (channels == 2)
            out.insert(out.end(), {p[0], p[3]});
        else
            out.insert(out.end(), p, p + channels);
    }
    return out;
}

std::vector<uint8_t> encodePng(const Picture& picture, int channels) {
    std::vector<uint8_t> out;
    const std::vector<uint8_t> pixels = withChannels(picture, channels);
    // The PixelRows argument selects the encoder's overload, not this function again. The rows are
    // passed as a pointer into pixels, which has to outlive the call.
    if (!encodePng(PixelRows{picture.width, picture.height, channels, pixels.data(), false}, out))
        throw std::runtime_error("PNG fixture");
    return out;
}

std::vector<uint8_t> encodeJpeg(const Picture& picture, int quality) {
    std::vector<uint8_t> out;
    // JPEG has no alpha channel, and being lossy it gives back only approximate colours.
    const std::vector<uint8_t> pixels = withChannels(picture, 3);
    if (!encodeJpeg(PixelRows{picture.width, picture.height, 3, pixels.data(), false}, quality, out))
        throw std::runtime_error("JPEG fixture");
    return out;
}

// Entropy-coded bits, most significant first, with a 0 stuffed after every 0xff byte.
struct BitWriter {
    std::vector<uint8_t> bytes;
    unsigned current = 0;
    int count = 0;
    void put(unsigned value, int bits) {
        // Takes the low bits of value, highest first. With bits 0 nothing is written, as a
        // difference of category 0 requires.
        for (int i = bits - 1; i >= 0; --i) {
            current = current << 1 | ((value >> i) & 1u);
            if (++count == 8) flushByte();
        }
    }
    void flushByte() {
        bytes.push_back(uint8_t(current));
        if (current == 0xff) bytes.push_back(0);
        current = 0, count = 0;
    }
    std::vector<uint8_t> finish() { // pads with 1 bits
        while (count != 0) put(1, 1);
        return bytes;
    }
};

static void appendSegment(std::vector<uint8_t>& out, uint8_t marker, const std::vector<uint8_t>& body) {
    // The length counts its own two bytes but not the marker: the 65 byte quantiser body gives 0,
    // 67.
    out.insert(out.end(), {0xff, marker, uint8_t((body.size() + 2) >> 8), uint8_t(body.size() + 2)});
    out.insert(out.end(), body.begin(), body.end());
}

std::vector<uint8_t> encodeProgressiveGreyJpeg(uint8_t top, uint8_t bottom) {
    // A flat block decodes to 128 + DC / 8 with a quantiser of 1.
    const int dcTop = (int(top) - 128) * 8, dcBottom = (int(bottom) - 128) * 8;
    // DC values are coded as the difference from the previous block, starting from 0. Greys 100
    // and 200 give DC -224 and 576, so the differences are -224 and 800, in categories 8 and 10.
    const int diffs[2] = {dcTop, dcBottom - dcTop};
    auto category = [](int v) {
        int magnitude = v < 0 ? -v : v, bits = 0;
        while (magnitude) ++bits, magnitude >>= 1;
        return bits;
    };
    const int c0 = category(diffs[0]), c1 = category(diffs[1]);
    // The table below lists each category once with a code of its own. Greys 144 and 160 would
    // fail here, as both differences are 128.
    if (c0 == c1) throw std::runtime_error("progressive JPEG fixture needs two DC categories");

    std::vector<uint8_t> out = {0xff, 0xd8};
    std::vector<uint8_t> quant(65, 1);
    quant[0] = 0x00; // 8-bit table 0
    appendSegment(out, 0xdb, quant);
    // Marker 0xc2 means a progressive frame. At this size it holds two 8 x 8 blocks, one above the
    // other.
    appendSegment(out, 0xc2, {8, 0, 16, 0, 8, 1, 1, 0x11, 0}); // 16 high, 8 wide, one component
    // DC table 0: two codes of 2 bits (00, 01) for the two categories.
    std::vector<uint8_t> dcTable = {0x00, 0, 2};
    // After the table id come 16 counts, one per code length; this zeroes those for lengths 3 to
    // 16.
    dcTable.resize(17, 0);
    dcTable.insert(dcTable.end(), {uint8_t(c0), uint8_t(c1)});
    appendSegment(out, 0xc4, dcTable);
    // AC table 0: one code of 1 bit (0) for the end of block.
    std::vector<uint8_t> acTable = {0x10, 1};
    acTable.resize(17, 0);
    acTable.push_back(0x00);
    appendSegment(out, 0xc4, acTable);

    BitWriter dc;
    for (int block = 0; block < 2; ++block) {
        const int diff = diffs[block], bits = block == 0 ? c0 : c1;
        // Codes are assigned in table order, c0 getting 00 and c1 getting 01, so the block number
        // is itself the code.
        dc.put(unsigned(block), 2);
        // A negative difference is stored as diff + 2^bits - 1: -224 in 8 bits becomes 31, whose
        // leading 0 bit marks it as negative.
        dc.put(unsigned(diff >= 0 ? diff : diff + (1 << bits) - 1), bits);
    }
    appendSegment(out, 0xda, {1, 1, 0x00, 0, 0, 0x00}); // DC first scan
    const std::vector<uint8_t> dcBits = dc.finish();
    out.insert(out.end(), dcBits.begin(), dcBits.end());

    BitWriter ac;
    ac.put(0, 1), ac.put(0, 1);                          // each block ends at once
    appendSegment(out, 0xda, {1, 1, 0x00, 1, 63, 0x00}); // AC scan, coefficients 1..63
    // The two end-of-block bits are padded with ones to the single byte 0x3f.
    const std::vector<uint8_t> acBits = ac.finish();
    out.insert(out.end(), acBits.begin(), acBits.end());
    out.insert(out.end(), {0xff, 0xd9});
    return out;
}
