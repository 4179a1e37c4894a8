// The H.264 frames' conversion: BT.709 limited-range values of the primaries and greys, the rows
// turned top first, and each chroma sample the mean of its 2x2 pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/capture/yuv.h"

namespace {

struct Colour {
    uint8_t r, g, b;
    uint8_t y, cb, cr; // BT.709, Y 16-235, chroma 16-240
};

// One flat 2x2 frame of c, BGRA.
std::vector<uint8_t> flatFrame(const Colour& c) {
    std::vector<uint8_t> bgra;
    for (int i = 0; i < 4; ++i) bgra.insert(bgra.end(), {c.b, c.g, c.r, 0x5a});
    return bgra;
}

} // namespace

TEST(Yuv420, FlatColoursGiveTheirBt709LimitedRangeValues) {
    const Colour COLOURS[] = {
        {0, 0, 0, 16, 128, 128},     {255, 255, 255, 235, 128, 128}, {128, 128, 128, 126, 128, 128},
        {255, 0, 0, 63, 102, 240},   {0, 255, 0, 173, 42, 26},       {0, 0, 255, 32, 240, 118},
        {255, 255, 0, 219, 16, 138}, {0, 255, 255, 188, 154, 16},    {255, 0, 255, 78, 214, 230},
    };
    for (const Colour& c : COLOURS) {
        std::vector<uint8_t> yuv(yuv420FrameSize(2, 2));
        ASSERT_EQ(yuv.size(), 6u);
        convertBgraToYuv420(flatFrame(c).data(), 2, 2, yuv.data());
        SCOPED_TRACE(testing::Message() << "RGB " << int(c.r) << "," << int(c.g) << "," << int(c.b));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(yuv[i], c.y);
        EXPECT_EQ(yuv[4], c.cb);
        EXPECT_EQ(yuv[5], c.cr);
    }
}

TEST(Yuv420, RowsComeOutTopFirstAndChromaIsTheMeanOfEachBlock) {
    // 4x2, bottom row first as read back: the bottom row black, the top row white on the left
    // block and pure blue on the right one.
    const uint8_t K[4] = {0, 0, 0, 255}, W[4] = {255, 255, 255, 255}, B[4] = {255, 0, 0, 255};
    std::vector<uint8_t> bgra;
    for (const uint8_t* p : {K, K, K, K, W, W, B, B}) bgra.insert(bgra.end(), p, p + 4);
    std::vector<uint8_t> yuv(yuv420FrameSize(4, 2));
    convertBgraToYuv420(bgra.data(), 4, 2, yuv.data());
    EXPECT_EQ(std::vector<uint8_t>(yuv.begin(), yuv.begin() + 8),
              (std::vector<uint8_t>{235, 235, 32, 32, 16, 16, 16, 16}));
    // Left block: half white, half black is a grey; right: half blue, half black.
    EXPECT_EQ(yuv[8], 128);
    EXPECT_EQ(yuv[10], 128);
    EXPECT_EQ(yuv[9], 184);  // 128 + 112 / 2
    EXPECT_EQ(yuv[11], 123); // 128 - 10.27 / 2
}

TEST(Yuv420, AWideFrameConvertsAsItsBlocksDoAlone) {
    // Wide rows go through the eight-pixel path and end in the one-block path; every 2x2 block
    // must come out as the block converts on its own. Extremes and noise in every channel, alpha
    // included (it must be ignored).
    for (int width : {8, 10, 30, 38}) {
        const int height = 4;
        std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
        uint32_t seed = 12345;
        for (uint8_t& byte : bgra) {
            seed = seed * 1103515245u + 12345u;
            uint8_t noise = static_cast<uint8_t>(seed >> 16);
            byte = noise % 4 == 0 ? 0 : noise % 4 == 1 ? 255 : noise;
        }
        std::vector<uint8_t> yuv(yuv420FrameSize(width, height));
        convertBgraToYuv420(bgra.data(), width, height, yuv.data());
        const int chromaWidth = width / 2;
        const uint8_t* cb = yuv.data() + width * height;
        const uint8_t* cr = cb + chromaWidth * (height / 2);
        for (int by = 0; by < height / 2; ++by)
            for (int bx = 0; bx < chromaWidth; ++bx) {
                // The block's two read-back rows, bottom first as the frame holds them.
                const int lowerRow = height - 2 - 2 * by;
                std::vector<uint8_t> block;
                for (int row : {lowerRow, lowerRow + 1}) {
                    const uint8_t* at = bgra.data() + (static_cast<size_t>(row) * width + 2 * bx) * 4;
                    block.insert(block.end(), at, at + 8);
                }
                uint8_t alone[6];
                convertBgraToYuv420(block.data(), 2, 2, alone);
                SCOPED_TRACE(testing::Message() << width << " wide, block " << bx << "," << by);
                EXPECT_EQ(yuv[(2 * by) * width + 2 * bx], alone[0]);
                EXPECT_EQ(yuv[(2 * by) * width + 2 * bx + 1], alone[1]);
                EXPECT_EQ(yuv[(2 * by + 1) * width + 2 * bx], alone[2]);
                EXPECT_EQ(yuv[(2 * by + 1) * width + 2 * bx + 1], alone[3]);
                EXPECT_EQ(cb[by * chromaWidth + bx], alone[4]);
                EXPECT_EQ(cr[by * chromaWidth + bx], alone[5]);
            }
    }
}
