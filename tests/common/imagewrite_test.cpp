// The image encoders: every format and channel count decodes back to its pixels (JPEG within its
// loss), TGA files have the layout the demo's loader and other programs read, unusable images are
// refused before a pixel is read, and the file writers go through the output writer.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/process_support.h"
#include "tools/common/imagewrite.h"

namespace {

// width x height pixels of `channels` bytes: a gradient with runs of equal pixels in every row.
std::vector<uint8_t> testPixels(int width, int height, int channels) {
    std::vector<uint8_t> pixels(size_t(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const int run = x < width / 2 ? 0 : x; // the left half of each row is one run
                pixels[(size_t(y) * width + x) * channels + c] = uint8_t(run * 3 + y * 40 + c * 60);
            }
    return pixels;
}

struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // as many channels as were asked for
};

Decoded decode(const std::vector<uint8_t>& bytes, int channels) {
    Decoded out;
    int n = 0;
    uint8_t* pixels =
        stbi_load_from_memory(bytes.data(), int(bytes.size()), &out.width, &out.height, &n, channels);
    if (pixels) out.pixels.assign(pixels, pixels + size_t(out.width) * out.height * channels);
    stbi_image_free(pixels);
    return out;
}

// The rows of pixels in the other order.
std::vector<uint8_t> flipped(const std::vector<uint8_t>& pixels, int width, int height, int channels) {
    std::vector<uint8_t> out;
    const size_t row = size_t(width) * channels;
    for (int y = height - 1; y >= 0; --y)
        out.insert(out.end(), pixels.begin() + y * row, pixels.begin() + (y + 1) * row);
    return out;
}

TEST(ImageWrite, LosslessFormatsGiveBackEveryPixel) {
    enum Format { PNG, TGA, RLE_TGA };
    const int width = 150, height = 5; // rows longer than a run-length packet holds
    for (Format format : {PNG, TGA, RLE_TGA})
        for (int channels = 1; channels <= 4; ++channels)
            for (bool bottomUp : {false, true}) {
                if (format != PNG && channels < 3) continue;
                SCOPED_TRACE(std::string(format == PNG   ? "PNG"
                                         : format == TGA ? "TGA"
                                                         : "RLE TGA") +
                             ", " + std::to_string(channels) + " channels" + (bottomUp ? ", bottom up" : ""));
                const std::vector<uint8_t> pixels = testPixels(width, height, channels);
                std::vector<uint8_t> bytes;
                std::string error;
                const PixelRows rows{width, height, channels, pixels.data(), bottomUp};
                ASSERT_TRUE(format == PNG ? encodePng(rows, bytes, &error)
                                          : encodeTga(rows, format == RLE_TGA, bytes, &error))
                    << error;
                const Decoded back = decode(bytes, channels);
                EXPECT_EQ(back.width, width);
                EXPECT_EQ(back.height, height);
                EXPECT_TRUE(back.pixels == (bottomUp ? flipped(pixels, width, height, channels) : pixels));
            }
}

TEST(ImageWrite, JpegKeepsThePictureWithinItsLoss) {
    const int width = 64, height = 32;
    for (int channels : {1, 3, 4})
        for (bool bottomUp : {false, true}) {
            SCOPED_TRACE(std::to_string(channels) + " channels" + (bottomUp ? ", bottom up" : ""));
            // Smooth, so that quality 95 keeps every value within a few steps.
            std::vector<uint8_t> pixels(size_t(width) * height * channels);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < channels; ++c)
                        pixels[(size_t(y) * width + x) * channels + c] = uint8_t(40 + x * 2 + y * 3 + c * 10);
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(encodeJpeg(PixelRows{width, height, channels, pixels.data(), bottomUp}, 95, bytes));
            ASSERT_GE(bytes.size(), 2u);
            EXPECT_EQ(bytes[0], 0xff);
            EXPECT_EQ(bytes[1], 0xd8);
            const int colours = channels == 1 ? 1 : 3;
            const Decoded back = decode(bytes, colours);
            ASSERT_EQ(back.width, width);
            ASSERT_EQ(back.height, height);
            int worst = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < colours; ++c) {
                        const int source = bottomUp ? height - 1 - y : y;
                        const int expected = pixels[(size_t(source) * width + x) * channels + c];
                        worst = std::max(
                            worst, std::abs(back.pixels[(size_t(y) * width + x) * colours + c] - expected));
                    }
            EXPECT_LE(worst, 16); // rows in the wrong order would be off by up to 93
        }
}

// The layout other programs rely on, byte by byte: an 18-byte header without image ID, rows from
// the bottom, blue green red alpha, and run-length packets that never cross a row.
TEST(ImageWrite, TgaFilesHaveTheStandardLayout) {
    const uint8_t pixels[] = {1, 2, 3, 4, 1, 2,  3,  4,  1, 2, 3, 4,  // top row: one run of three
                              5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4}; // bottom row: three different
    std::vector<uint8_t> raw, packed, rgb;
    ASSERT_TRUE(encodeTga(PixelRows{3, 2, 4, pixels, false}, false, raw));
    ASSERT_TRUE(encodeTga(PixelRows{3, 2, 4, pixels, false}, true, packed));
    const std::vector<uint8_t> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 8};
    std::vector<uint8_t> expected = header;
    expected.insert(expected.end(),
                    {7, 6, 5, 8, 11, 10, 9, 12, 3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4});
    EXPECT_EQ(raw, expected);
    expected = header;
    expected[2] = 10;
    expected.insert(expected.end(), {2, 7, 6, 5, 8, 11, 10, 9, 12, 3, 2, 1, 4, 0x82, 3, 2, 1, 4});
    EXPECT_EQ(packed, expected);

    // 24 bits: no alpha bits in the descriptor, three bytes a pixel; 130 equal pixels take two runs.
    const std::vector<uint8_t> grey(130 * 3, 9);
    ASSERT_TRUE(encodeTga(PixelRows{130, 1, 3, grey.data(), false}, true, rgb));
    expected = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 130, 0, 1, 0, 24, 0, 0xff, 9, 9, 9, 0x81, 9, 9, 9};
    EXPECT_EQ(rgb, expected);
}

TEST(ImageWrite, UnusableImagesAreRefusedBeforeAPixelIsRead) {
    const uint8_t few[16] = {};
    enum Format { PNG, TGA, JPEG };
    struct Case {
        const char* what;
        Format format;
        PixelRows rows;
        int quality;
    } cases[] = {
        {"no width", PNG, {0, 4, 3, few, false}, 0},
        {"negative height", TGA, {4, -1, 3, few, false}, 0},
        {"no pixels", JPEG, {4, 4, 3, nullptr, false}, 90},
        {"five channels", PNG, {4, 4, 5, few, false}, 0},
        {"grey TGA", TGA, {2, 2, 1, few, false}, 0},
        {"TGA side beyond 16 bits", TGA, {70000, 1, 3, few, false}, 0},
        {"JPEG side beyond 16 bits", JPEG, {1, 70000, 3, few, false}, 90},
        {"JPEG quality 0", JPEG, {2, 2, 3, few, false}, 0},
        {"more than 1 GiB", PNG, {20000, 20000, 3, few, false}, 0},
        {"a size that wraps", TGA, {65535, 65535, 4, few, true}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = {1, 2, 3};
        std::string error;
        const bool encoded = c.format == PNG   ? encodePng(c.rows, bytes, &error)
                             : c.format == TGA ? encodeTga(c.rows, true, bytes, &error)
                                               : encodeJpeg(c.rows, c.quality, bytes, &error);
        EXPECT_FALSE(encoded);
        EXPECT_TRUE(bytes.empty());
        EXPECT_FALSE(error.empty());
    }
}

TEST(ImageWrite, FilesGoThroughTheOutputWriter) {
    TempFolder folder;
    const std::vector<uint8_t> pixels = testPixels(8, 8, 3);
    const PixelRows rows{8, 8, 3, pixels.data(), false};
    const std::string tga = folder.path + "/a.tga", jpeg = folder.path + "/b.jpg";
    std::string error;
    ASSERT_TRUE(writeTga(tga, rows, true, &error)) << error;
    ASSERT_TRUE(writeJpeg(jpeg, rows, 90, &error)) << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(encodeTga(rows, true, bytes));
    EXPECT_TRUE(readFile(tga) == std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(encodeJpeg(rows, 90, bytes));
    EXPECT_TRUE(readFile(jpeg) == std::string(bytes.begin(), bytes.end()));

    ASSERT_EQ(mkdir((folder.path + "/folder.jpg").c_str(), 0755), 0);
    EXPECT_FALSE(writeJpeg(folder.path + "/folder.jpg", rows, 90, &error));
    EXPECT_EQ(error, "Is a directory");
    EXPECT_FALSE(writeTga("/dev/full", rows, false, &error));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"a.tga", "b.jpg", "folder.jpg"}));
}

} // namespace
