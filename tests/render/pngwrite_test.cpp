// PNG writing: pixels come back as written (RGB and RGBA, bottom-up rows flipped), and sizes that
// cannot be written are refused before any pixel is read.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/process_support.h"
#include "tools/common/pngwrite.h"

namespace {

TEST(PngWrite, PixelsComeBackAsWritten) {
    const int width = 3, height = 2;
    for (int channels : {3, 4}) {
        for (bool bottomUp : {false, true}) {
            SCOPED_TRACE(std::to_string(channels) + " channels" + (bottomUp ? ", bottom up" : ""));
            std::vector<uint8_t> pixels(width * height * channels);
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 5);
            std::string path = processTempPath("pngwrite.png");
            ASSERT_TRUE(writePng(path.c_str(), width, height, channels, pixels.data(), bottomUp));

            int w = 0, h = 0, n = 0;
            unsigned char* read = stbi_load(path.c_str(), &w, &h, &n, 0);
            std::remove(path.c_str());
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(w, width);
            EXPECT_EQ(h, height);
            EXPECT_EQ(n, channels);
            const size_t row = static_cast<size_t>(width) * channels;
            for (int y = 0; y < height; ++y) {
                int source = bottomUp ? height - 1 - y : y; // the file's rows are top row first
                for (size_t i = 0; i < row; ++i)
                    EXPECT_EQ(read[y * row + i], pixels[source * row + i]) << "row " << y << ", byte " << i;
            }
            stbi_image_free(read);
        }
    }
}

TEST(PngWrite, RefusesWhatCannotBeWritten) {
    // The pixels are never read for a refused size: a few bytes stand in for the image.
    std::vector<uint8_t> few(64, 0);
    struct Case {
        const char* name;
        int width, height, channels;
        const uint8_t* pixels;
    } cases[] = {
        {"no width", 0, 4, 3, few.data()},
        {"negative height", 4, -1, 3, few.data()},
        {"two channels", 4, 4, 2, few.data()},
        {"no pixels", 4, 4, 3, nullptr},
        // The encoder keeps the filtered image and its compressed form in int-sized buffers.
        {"filtered size wraps to a small number", 16384, 65536, 4, few.data()},
        {"filtered size beyond what the compressor can hold", 20000, 20000, 3, few.data()},
    };
    std::string path = processTempPath("pngwrite_refused.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(path.c_str());
        for (bool bottomUp : {false, true})
            EXPECT_FALSE(writePng(path.c_str(), c.width, c.height, c.channels, c.pixels, bottomUp));
        FILE* left = std::fopen(path.c_str(), "rb");
        EXPECT_EQ(left, nullptr) << "no file is left";
        if (left) std::fclose(left);
    }
}

TEST(PngWrite, UnwritablePathFails) {
    const uint8_t pixel[3] = {1, 2, 3};
    EXPECT_FALSE(writePng("/nonexistent-folder/out.png", 1, 1, 3, pixel, false));
}

} // namespace
