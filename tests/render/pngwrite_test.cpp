// PNG writing: pixels come back as written (RGB and RGBA, bottom-up rows flipped), sizes that
// cannot be written are refused before any pixel is read, and a failed write leaves no file.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process_support.h"
#include "tools/common/imagewrite.h"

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
        {"five channels", 4, 4, 5, few.data()},
        {"no pixels", 4, 4, 3, nullptr},
        // The encoder keeps the filtered image and its compressed form in int-sized buffers.
        {"filtered size wraps to a small number", 16384, 65536, 4, few.data()},
        {"filtered size beyond what the compressor can hold", 20000, 20000, 3, few.data()},
    };
    std::string path = processTempPath("pngwrite_refused.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(path.c_str());
        for (bool bottomUp : {false, true}) {
            std::string reason;
            EXPECT_FALSE(writePng(path.c_str(), c.width, c.height, c.channels, c.pixels, bottomUp, &reason));
            EXPECT_FALSE(reason.empty());
        }
        FILE* left = std::fopen(path.c_str(), "rb");
        EXPECT_EQ(left, nullptr) << "no file is left";
        if (left) std::fclose(left);
    }
}

// Every failure names its reason, leaves no temporary file, and leaves a file already under the
// name as it was: the PNG appears complete or not at all.
TEST(PngWrite, FailuresLeaveNoFileAndSayWhy) {
    TempFolder folder;
    const std::string previous = folder.write("out.png", {'o', 'l', 'd'});
    mkdir((folder.path + "/folder.png").c_str(), 0755);
    // Noise, so that the compressed file is far larger than the limit below.
    std::vector<uint8_t> frame(256 * 256 * 3);
    uint32_t noise = 1;
    for (uint8_t& byte : frame) byte = uint8_t((noise = noise * 1664525u + 1013904223u) >> 24);
    struct Case {
        const char* what;
        std::string path;
        rlim_t sizeLimit; // 0: none
        const char* reason;
    } cases[] = {
        {"a full device", "/dev/full", 0, "No space left on device"},
        {"a missing folder", folder.path + "/missing/out.png", 0, "No such file or directory"},
        {"a folder", folder.path + "/folder.png", 0, "Is a directory"},
        {"the disk fills up midway", previous, 64 * 1024, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        bool written;
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.sizeLimit) limit = std::make_unique<FileSizeLimit>(c.sizeLimit);
            written = writePng(c.path.c_str(), 256, 256, 3, frame.data(), true, &reason);
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"folder.png", "out.png"}));
        EXPECT_EQ(readFile(previous), "old");
    }
    // Without the limit the same frame replaces the old file, and nothing else is left beside it.
    ASSERT_TRUE(writePng(previous.c_str(), 256, 256, 3, frame.data(), true));
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"folder.png", "out.png"}));
    EXPECT_EQ(readFile(previous).substr(1, 3), "PNG");
}

// A link is followed: the file it names gets the picture and the link stays a link.
TEST(PngWrite, ALinkKeepsPointingAtTheNewFile) {
    TempFolder folder;
    const std::string target = folder.write("target.png", {'o', 'l', 'd'});
    const std::string link = folder.path + "/link.png";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const uint8_t pixel[3] = {1, 2, 3};
    ASSERT_TRUE(writePng(link.c_str(), 1, 1, 3, pixel, false));
    struct stat info {};
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readFile(target).substr(1, 3), "PNG");
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"link.png", "target.png"}));
}

} // namespace
