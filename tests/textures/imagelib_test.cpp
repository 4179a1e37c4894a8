// The image library: every TGA variant, PNG and JPEG decode to the expected RGBA rows and alpha
// indication; missing, unreadable, corrupt and truncated files give no image and the right code.
#include "textures/imagelib.h"

#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>

#include "fixtures.h"
#include "tests/support/process_support.h"

namespace {

class ImageLib : public testing::Test {
  protected:
    void SetUp() override {
        dir = makeTempDir();
        txHFlip(1);
    }
    void TearDown() override { removeTempDir(dir); }

    std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    std::string dir;
};

std::vector<uint8_t> pixelsOf(const TxImage* image) {
    return std::vector<uint8_t>(image->pixels, image->pixels + image->dataSize);
}

std::vector<TgaOptions> allTgaVariants() {
    std::vector<TgaOptions> variants;
    for (int bits : {24, 32})
        for (bool rle : {false, true})
            for (bool top : {false, true})
                for (bool right : {false, true}) variants.push_back({bits, rle, top, right});
    return variants;
}

TEST_F(ImageLib, EveryTgaVariantGivesTheSameRowsBottomUp) {
    const Picture picture = makeTestPicture();
    const std::vector<uint8_t> expected = rowsBottomUp(picture);
    for (const TgaOptions& options : allTgaVariants()) {
        SCOPED_TRACE(describe(options));
        TxImage* image = txLoad(0, file("p.tga", encodeTga(picture, options)).c_str(), 0);
        ASSERT_NE(image, nullptr) << txGetErrorCode();
        EXPECT_EQ(txGetErrorCode(), TX_OK);
        EXPECT_EQ(image->width, picture.width);
        EXPECT_EQ(image->height, picture.height);
        EXPECT_EQ(image->dataSize, uint32_t(picture.width * picture.height * 4));
        EXPECT_EQ(image->ownerFlag, 1);
        EXPECT_EQ(image->alpha, options.bits == 32 ? 1 : 0);
        EXPECT_EQ(pixelsOf(image), options.bits == 32 ? expected : opaque(expected));
        txFree(image);
        EXPECT_EQ(txGetErrorCode(), TX_OK);
    }
}

TEST_F(ImageLib, FlipOffGivesRowsTopDown) {
    const Picture picture = makeTestPicture();
    txHFlip(0);
    for (const TgaOptions& options :
         {TgaOptions{32, false, false, false}, TgaOptions{32, true, true, false}}) {
        SCOPED_TRACE(describe(options));
        TxImage* image = txLoad(0, file("p.tga", encodeTga(picture, options)).c_str(), 0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(pixelsOf(image), picture.rgba);
        txFree(image);
    }
}

// A 5 x 3 TGA built byte by byte: the 18-byte header, the colour map (entries of entryBits, blue,
// green, red and alpha bytes), then the stored pixel bytes; rows stored bottom first, left to right.
std::vector<uint8_t> handMadeTga(uint8_t type, const std::vector<uint8_t>& colourMap, uint8_t entryBits,
                                 uint8_t pixelBits, const std::vector<uint8_t>& pixelBytes) {
    const unsigned entries = entryBits ? unsigned(colourMap.size() / ((entryBits + 7) / 8)) : 0;
    std::vector<uint8_t> b(18, 0);
    b[1] = colourMap.empty() ? 0 : 1; // colour map type
    b[2] = type;
    b[5] = uint8_t(entries), b[6] = uint8_t(entries >> 8);
    b[7] = entryBits;
    b[12] = 5, b[14] = 3; // width, height
    b[16] = pixelBits;
    b.insert(b.end(), colourMap.begin(), colourMap.end());
    b.insert(b.end(), pixelBytes.begin(), pixelBytes.end());
    return b;
}

// Colour-mapped and grey TGAs: the pixels come out as stored (bottom row first with the flip on),
// and every file cut short of its colour map or pixel data is refused, never filled with zeros.
TEST_F(ImageLib, ColourMappedAndGreyTgasDecodeAndTruncationsFail) {
    const std::vector<uint8_t> indexes = {0, 1, 2, 3, 1, 1, 1, 1, 1, 2, 3, 0, 0, 0, 2};
    std::vector<uint8_t> runs; // the same indexes as run-length packets
    for (const std::vector<uint8_t>& packet : std::vector<std::vector<uint8_t>>{
             {0x03, 0, 1, 2, 3}, {0x84, 1}, {0x02, 2, 3, 0}, {0x81, 0}, {0x00, 2}})
        runs.insert(runs.end(), packet.begin(), packet.end());
    const std::vector<uint8_t> bgr = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
    const std::vector<uint8_t> bgra = {255, 0, 0, 40, 0, 255, 0, 80, 0, 0, 255, 120, 10, 20, 30, 160};
    const uint8_t rgba[4][4] = {{0, 0, 255, 40}, {0, 255, 0, 80}, {255, 0, 0, 120}, {30, 20, 10, 160}};
    auto mapped = [&](bool withAlpha) {
        std::vector<uint8_t> out;
        for (uint8_t i : indexes)
            out.insert(out.end(),
                       {rgba[i][0], rgba[i][1], rgba[i][2], uint8_t(withAlpha ? rgba[i][3] : 255)});
        return out;
    };
    std::vector<uint8_t> grey, greyAlpha, greyOut, greyAlphaOut;
    for (int i = 0; i < 15; ++i) {
        const uint8_t v = uint8_t(i * 17), a = uint8_t(255 - i * 9);
        grey.push_back(v);
        greyAlpha.insert(greyAlpha.end(), {v, a});
        greyOut.insert(greyOut.end(), {v, v, v, 255});
        greyAlphaOut.insert(greyAlphaOut.end(), {v, v, v, a});
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> pixels;
        int alpha;
    };
    const Case cases[] = {
        {"colour-mapped, 24-bit entries", handMadeTga(1, bgr, 24, 8, indexes), mapped(false), 0},
        {"colour-mapped run-length, 32-bit entries", handMadeTga(9, bgra, 32, 8, runs), mapped(true), 1},
        {"grey", handMadeTga(3, {}, 0, 8, grey), greyOut, 0},
        {"grey with alpha", handMadeTga(3, {}, 0, 16, greyAlpha), greyAlphaOut, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TxImage* image = txLoadFromMemory(c.bytes.data(), c.bytes.size());
        ASSERT_NE(image, nullptr) << txGetErrorCode();
        EXPECT_EQ(image->width, 5);
        EXPECT_EQ(image->height, 3);
        EXPECT_EQ(image->alpha, c.alpha);
        EXPECT_EQ(pixelsOf(image), c.pixels);
        txFree(image);
        for (size_t length = 18; length < c.bytes.size(); ++length) {
            EXPECT_EQ(txLoadFromMemory(c.bytes.data(), length), nullptr)
                << "prefix of " << length << " bytes";
            EXPECT_EQ(txGetErrorCode(), TX_ERROR_CORRUPT) << length;
        }
    }
}

TEST_F(ImageLib, PngKeepsPixelsAndReportsAlphaByChannels) {
    const Picture picture = makeTestPicture();
    struct Case {
        int channels;
        int alpha;
    };
    for (const Case& c : {Case{4, 1}, Case{3, 0}, Case{2, 1}}) {
        SCOPED_TRACE("channels " + std::to_string(c.channels));
        TxImage* image = txLoad(0, file("p.png", encodePng(picture, c.channels)).c_str(), 0);
        ASSERT_NE(image, nullptr) << txGetErrorCode();
        EXPECT_EQ(image->alpha, c.alpha);
        ASSERT_EQ(image->width, picture.width);
        ASSERT_EQ(image->height, picture.height);
        std::vector<uint8_t> expected = rowsBottomUp(picture);
        if (c.channels == 3) expected = opaque(expected);
        if (c.channels == 2)
            for (size_t i = 0; i < expected.size(); i += 4) expected[i + 1] = expected[i + 2] = expected[i];
        EXPECT_EQ(pixelsOf(image), expected);
        txFree(image);
    }
}

// JPEG is lossy: flat quadrants, checked at their centres.
TEST_F(ImageLib, JpegIsOpaqueRgbaWithRowsBottomUp) {
    const uint32_t red = 0xff0000ff, green = 0xff00ff00, blue = 0xffff0000, white = 0xffffffff;
    const Picture picture = makeQuadrantPicture(64, 32, red, green, blue, white);
    TxImage* image = txLoad(0, file("q.jpg", encodeJpeg(picture, 95)).c_str(), 0);
    ASSERT_NE(image, nullptr) << txGetErrorCode();
    EXPECT_EQ(image->alpha, 0);
    ASSERT_EQ(image->width, 64);
    ASSERT_EQ(image->height, 32);
    auto near = [&](int x, int rowFromBottom, uint32_t want) {
        const uint8_t* p = image->pixels + (size_t(rowFromBottom) * 64 + x) * 4;
        const uint8_t* w = reinterpret_cast<const uint8_t*>(&want);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], w[k], 12) << "x " << x << " row " << rowFromBottom;
        EXPECT_EQ(p[3], 255);
    };
    near(16, 8, blue); // the first rows are the picture's bottom
    near(48, 8, white);
    near(16, 24, red);
    near(48, 24, green);
    txFree(image);
}

TEST_F(ImageLib, ProgressiveJpegDecodes) {
    TxImage* image = txLoad(0, file("p.jpg", encodeProgressiveGreyJpeg(200, 60)).c_str(), 0);
    ASSERT_NE(image, nullptr) << txGetErrorCode();
    EXPECT_EQ(image->alpha, 0);
    ASSERT_EQ(image->width, 8);
    ASSERT_EQ(image->height, 16);
    for (int row = 0; row < 16; ++row) {
        const int want = row < 8 ? 60 : 200; // bottom block first
        for (int x = 0; x < 8; ++x) {
            const uint8_t* p = image->pixels + (row * 8 + x) * 4;
            EXPECT_NEAR(p[0], want, 2) << "row " << row;
            EXPECT_EQ(p[1], p[0]);
            EXPECT_EQ(p[2], p[0]);
            EXPECT_EQ(p[3], 255);
        }
    }
    txFree(image);
}

// Offset of the first segment with this marker, walking from the start of the file to the first scan.
size_t findSegment(const std::vector<uint8_t>& jpeg, uint8_t marker) {
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xff) {
        if (jpeg[pos + 1] == marker) return pos;
        if (jpeg[pos + 1] == 0xda) break;
        pos += 2 + (jpeg[pos + 2] << 8 | jpeg[pos + 3]);
    }
    throw std::runtime_error("marker not found");
}

// Damage that the decoder would not notice by itself: it would write past its Huffman tables, hand
// back pixels that were never decoded, or work through a huge image made of nothing.
TEST_F(ImageLib, JpegWithDamagedTablesOrScansIsCorrupt) {
    const std::vector<uint8_t> jpeg = encodeJpeg(makeTestPicture(), 90);
    const std::vector<uint8_t> progressive = encodeProgressiveGreyJpeg(200, 60);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> b = jpeg;
        const size_t counts = findSegment(b, 0xc4) + 5; // lengths of the first table's codes
        b[counts + 14] = b[counts + 15] = 200;
        cases.push_back({"Huffman table of more than 256 codes", b});
    }
    {
        std::vector<uint8_t> b(jpeg.begin(), jpeg.begin() + findSegment(jpeg, 0xda));
        b.insert(b.end(), {0xff, 0xd9});
        cases.push_back({"no scan before the end", b});
    }
    {
        std::vector<uint8_t> b = jpeg;
        b[findSegment(b, 0xda) + 6] = 0x33; // first component's tables: DC 3, AC 3
        cases.push_back({"scan uses undefined Huffman tables", b});
    }
    {
        std::vector<uint8_t> b = jpeg;
        b[findSegment(b, 0xc0) + 12] = 3; // first component's quantisation table
        cases.push_back({"component uses an undefined quantisation table", b});
    }
    {
        std::vector<uint8_t> b = jpeg;
        const size_t frame = findSegment(b, 0xc0);
        b[frame + 5] = 0x30, b[frame + 7] = 0xd0; // 12288 x 53248 from a few hundred bytes
        cases.push_back({"frame far larger than its data", b});
    }
    {
        // Drop the DC scan: the AC scan alone leaves the blocks without first values.
        const size_t dcScan = findSegment(progressive, 0xda);
        size_t acScan = dcScan + 2;
        while (!(progressive[acScan] == 0xff && progressive[acScan + 1] == 0xda)) ++acScan;
        std::vector<uint8_t> b(progressive.begin(), progressive.begin() + dcScan);
        b.insert(b.end(), progressive.begin() + acScan, progressive.end());
        cases.push_back({"progressive image without a DC scan", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(txLoadFromMemory(c.bytes.data(), c.bytes.size()), nullptr);
        EXPECT_EQ(txGetErrorCode(), TX_ERROR_CORRUPT);
    }
}

TEST_F(ImageLib, FailuresGiveNoImageAndTheirCode) {
    const std::string plain = file("plain.tga", encodeTga(makeTestPicture(), {24, false, false, false}));
    mkdir((dir + "/folder.tga").c_str(), 0755);
    FifoGuard fifo(dir + "/fifo.tga"); // refused at once, never waited on for a writer
    struct Case {
        const char* what;
        std::string path;
        int32_t code;
    };
    const Case cases[] = {
        {"missing file", dir + "/missing.tga", TX_ERROR_FILE_NOT_FOUND},
        {"missing folder", dir + "/nowhere/missing.tga", TX_ERROR_FILE_NOT_FOUND},
        {"path through a file", plain + "/x.tga", TX_ERROR_FILE_NOT_FOUND},
        {"empty name", "", TX_ERROR_FILE_NOT_FOUND},
        {"a folder", dir + "/folder.tga", TX_ERROR_CANNOT_READ},
        {"a FIFO", fifo.path, TX_ERROR_CANNOT_READ},
        {"a device", "/dev/zero", TX_ERROR_CANNOT_READ},
        {"empty file", file("empty.tga", {}), TX_ERROR_UNKNOWN_FORMAT},
        {"text file", file("text.jpg", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}),
         TX_ERROR_UNKNOWN_FORMAT},
        {"JPEG signature, then garbage", file("bad.jpg", {0xff, 0xd8, 0xff, 0xe0, 0, 3, 1, 2, 3, 4, 5, 6}),
         TX_ERROR_CORRUPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TxImage* before = txLoad(0, plain.c_str(), 0); // a success first: no code left from earlier loads
        ASSERT_EQ(txGetErrorCode(), TX_OK);
        txFree(before);
        EXPECT_EQ(txLoad(0, c.path.c_str(), 0), nullptr);
        EXPECT_EQ(txGetErrorCode(), c.code);
    }
    EXPECT_FALSE(fifo.released) << "the load waited in open() on the FIFO";
}

uint32_t crc32Of(const uint8_t* bytes, size_t size) {
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBe32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void putChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    putBe32(png, uint32_t(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    putBe32(png, crc32Of(&png[start], png.size() - start));
}

// An RGB PNG whose header claims width x height over a few bytes of compressed zeros: what a
// decompression bomb looks like before it is decoded.
std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    std::vector<uint8_t> header;
    putBe32(header, width);
    putBe32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, filter 0, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", {0x78, 0x9c, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    putChunk(png, "IEND", {});
    return png;
}

// A raw 24-bit TGA header claiming width x height, followed by a few pixels.
std::vector<uint8_t> tgaClaiming(uint16_t width, uint16_t height) {
    std::vector<uint8_t> tga(18 + 30, 0);
    tga[2] = 2;
    tga[12] = uint8_t(width);
    tga[13] = uint8_t(width >> 8);
    tga[14] = uint8_t(height);
    tga[15] = uint8_t(height >> 8);
    tga[16] = 24;
    return tga;
}

// Whatever the data holds, a picture of more than 16384 pixels a side or 8192 x 8192 in all is
// refused from its header as too large; at the limits the decoder gets the file (and finds these
// ones damaged).
TEST_F(ImageLib, PicturesBeyondTheSizeLimitsAreRefusedFromTheirHeader) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t code;
    };
    const Case cases[] = {
        {"PNG 16000 x 16000", pngClaiming(16000, 16000), TX_ERROR_OUT_OF_MEMORY},
        {"PNG 16385 x 1", pngClaiming(16385, 1), TX_ERROR_OUT_OF_MEMORY},
        {"PNG 1 x 16385", pngClaiming(1, 16385), TX_ERROR_OUT_OF_MEMORY},
        {"PNG 8193 x 8192", pngClaiming(8193, 8192), TX_ERROR_OUT_OF_MEMORY},
        {"PNG 16384 x 4096, at both limits", pngClaiming(16384, 4096), TX_ERROR_CORRUPT},
        {"TGA 16385 x 1", tgaClaiming(16385, 1), TX_ERROR_OUT_OF_MEMORY},
        {"TGA 65535 x 65535", tgaClaiming(65535, 65535), TX_ERROR_OUT_OF_MEMORY},
        {"TGA 16384 x 1, at the side limit", tgaClaiming(16384, 1), TX_ERROR_CORRUPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(txLoadFromMemory(c.bytes.data(), c.bytes.size()), nullptr);
        EXPECT_EQ(txGetErrorCode(), c.code);
        EXPECT_EQ(txLoad(0, file("claim.img", c.bytes).c_str(), 0), nullptr);
        EXPECT_EQ(txGetErrorCode(), c.code);
    }
}

TEST_F(ImageLib, UnsupportedArgumentsAreRefused) {
    const std::string plain = file("plain.tga", encodeTga(makeTestPicture(), {24, false, false, false}));
    EXPECT_EQ(txLoad(1, plain.c_str(), 0), nullptr);
    EXPECT_EQ(txGetErrorCode(), TX_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(txLoad(0, plain.c_str(), 1), nullptr);
    EXPECT_EQ(txGetErrorCode(), TX_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(txLoad(0, nullptr, 0), nullptr);
    EXPECT_EQ(txGetErrorCode(), TX_ERROR_BAD_ARGUMENT);
}

// Every prefix of a file that stops inside the pixel data is a corrupt file, never a partly black
// image; prefixes too short for the header are no image either.
TEST_F(ImageLib, TruncatedFilesGiveNoImage) {
    const Picture picture = makeTestPicture();
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        size_t mustFailBelow; // every shorter prefix fails; PNG may lose its trailing end chunk
    };
    std::vector<Case> cases;
    for (const TgaOptions& options : allTgaVariants()) {
        std::vector<uint8_t> bytes = encodeTga(picture, options);
        cases.push_back({describe(options), bytes, bytes.size()});
    }
    const std::vector<uint8_t> png = encodePng(picture, 4), jpeg = encodeJpeg(picture, 90);
    cases.push_back({"PNG", png, png.size() - 12});
    cases.push_back({"JPEG", jpeg, jpeg.size()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t length = 0; length < c.mustFailBelow; ++length) {
            TxImage* image = txLoadFromMemory(c.bytes.data(), length);
            EXPECT_EQ(image, nullptr) << "prefix of " << length << " bytes";
            const int32_t code = txGetErrorCode();
            EXPECT_TRUE(code == TX_ERROR_CORRUPT || code == TX_ERROR_UNKNOWN_FORMAT)
                << length << ": " << code;
            if (length >= 26) {
                EXPECT_EQ(code, TX_ERROR_CORRUPT) << length;
            }
            txFree(image);
        }
        TxImage* whole = txLoadFromMemory(c.bytes.data(), c.bytes.size());
        EXPECT_NE(whole, nullptr);
        txFree(whole);
    }
}

// Damaged bytes anywhere: a result is either no image with a decoding error, or a complete image
// whose every pixel byte can be read (address sanitizer builds catch reads past the block).
TEST_F(ImageLib, DamagedFilesNeverBreakTheContract) {
    const Picture picture = makeTestPicture();
    std::vector<std::vector<uint8_t>> originals = {encodeTga(picture, {32, true, false, false}),
                                                   encodeTga(picture, {24, false, true, true}),
                                                   encodePng(picture, 4), encodeJpeg(picture, 80)};
    std::mt19937 random(12345);
    for (size_t f = 0; f < originals.size(); ++f) {
        SCOPED_TRACE("fixture " + std::to_string(f));
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> bytes = originals[f];
            const int changes = 1 + int(random() % 8);
            for (int k = 0; k < changes; ++k) {
                // Bias towards the headers, where a bad value does the most damage.
                const size_t limit = (random() % 2) ? std::min<size_t>(bytes.size(), 64) : bytes.size();
                bytes[random() % limit] = uint8_t(random());
            }
            TxImage* image = txLoadFromMemory(bytes.data(), bytes.size());
            const int32_t code = txGetErrorCode();
            if (!image) {
                EXPECT_TRUE(code == TX_ERROR_CORRUPT || code == TX_ERROR_UNKNOWN_FORMAT ||
                            code == TX_ERROR_OUT_OF_MEMORY)
                    << code;
                continue;
            }
            EXPECT_EQ(code, TX_OK);
            ASSERT_GT(image->width, 0);
            ASSERT_GT(image->height, 0);
            ASSERT_EQ(image->dataSize, uint32_t(image->width) * uint32_t(image->height) * 4u);
            unsigned sum = 0;
            for (uint32_t i = 0; i < image->dataSize; ++i) sum += image->pixels[i];
            EXPECT_GE(sum, 0u);
            EXPECT_TRUE(image->alpha == 0 || image->alpha == 1);
            txFree(image);
        }
    }
}

TEST_F(ImageLib, TxFreeLeavesRecordsItDidNotMake) {
    txFree(nullptr);
    EXPECT_EQ(txGetErrorCode(), TX_OK);
    uint8_t pixels[4] = {1, 2, 3, 4};
    TxImage mine{1, 1, 0, 4, pixels, 0, 0};
    txFree(&mine);
    EXPECT_EQ(txGetErrorCode(), TX_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(mine.pixels, pixels);
    EXPECT_EQ(mine.width, 1);
}

} // namespace
