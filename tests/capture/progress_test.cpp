// The capture's progress texts: durations, sizes, the bar within the terminal's width and the
// closing line.
#include <gtest/gtest.h>

#include "tools/capture/progress.h"

namespace {

// Checks the progress texts against fixed numbers, with no capture running. Clock times drop the
// fraction, media durations keep milliseconds, and sizes count in thousands, so 1500 bytes read
// 1.50 KB.
TEST(CaptureProgress, DurationsAndSizesReadAsPeopleWriteThem) {
    EXPECT_EQ(formatDuration(7.4), "0:07");
    EXPECT_EQ(formatDuration(245), "4:05");
    EXPECT_EQ(formatDuration(3723), "1:02:03");
    EXPECT_EQ(formatMediaDuration(261.3166), "4:21.317");
    EXPECT_EQ(formatSize(512), "512 B");
    EXPECT_EQ(formatSize(1500), "1.50 KB");
    EXPECT_EQ(formatSize(312400000), "312.4 MB");
}

TEST(CaptureProgress, TheBarFitsTheTerminalAndFillsWithTheFrames) {
    for (int columns : {40, 80, 200}) {
        std::string bar = formatProgressBar(7839, 15679, 87.25, columns);
        // Below 80 columns the bar may still take 80 characters.
        EXPECT_LE(int(bar.size()), std::max(columns, 80)) << bar;
        EXPECT_NE(bar.find("7839/15679 frames"), std::string::npos) << bar;
        EXPECT_NE(bar.find("87.2 fps"), std::string::npos) << bar;
        // 7840 frames remain at 87.25 fps, 89.9 s, shown rounded as 1:30.
        EXPECT_NE(bar.find("1:30 left"), std::string::npos) << bar;
        // Counts the cells before the bracket, taking the opening one as the first character.
        size_t hashes = std::count(bar.begin(), bar.end(), '#'), dots = bar.find(']') - 1 - hashes;
        EXPECT_NEAR(double(hashes) / (hashes + dots), 0.5, 0.1) << bar; // within a cell of the narrowest bar
    }
    // Without a rate there is no time to estimate.
    EXPECT_NE(formatProgressBar(0, 100, 0, 80).find("--:-- left"), std::string::npos);
    EXPECT_EQ(
        formatClosingLine("kavrios.mp4", 15679, 1280, 720, 60, 312400000, 185.2),
        "wrote kavrios.mp4: 4:21.317 (15679 frames of 1280x720 at 60 fps), 312.4 MB, in 3:05 (84.7 fps)");
}

} // namespace
