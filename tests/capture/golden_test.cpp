// Golden frames: a few frames of the generated demo content recorded at 320x180 and 10 frames per
// second, compared with the pictures kept in tests/capture/golden/ within a tolerance (llvmpipe's
// rounding can differ a little between processors), so that a change of the picture is noticed.
//
// A mismatch after a change of the demo's timing (frame length, end frame, how a pass's demo frame is
// computed, the capture's clock) is a fault of that change: the demo's moments must stay where
// they are, so fix the timing rather than the pictures. Only when the picture itself is meant to
// look different (new content, a renderer change) record them anew:
//   KAVRIOS_UPDATE_GOLDEN=1 build/tests/capture/capture_golden_tests
// then look at the new tests/capture/golden/*.png and commit them with the change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/gl_support.h"
#include "tests/support/process_support.h"

namespace {

const int GOLDEN_FRAMES[] = {300, 1500, 2300, 3400, 5600, 7100, 7700}; // demo frames
const int WIDTH = 320, HEIGHT = 180;

// Records the first frame at or after demo frame `frame` as a PNG; the path, or "" on failure.
std::string recordFrame(int frame, std::string& err) {
    std::string out = testFolder() + "/frames";
    char previous[4096];
    if (!getcwd(previous, sizeof previous) || chdir(KAVRIOS_CONTENT_DIR) != 0) return "";
    ProgramRun run = runProgram(KAVRIOS_CAPTURE_PATH,
                                {"--png", out, "--size", "320x180", "--fps", "10", "--from",
                                 std::to_string(frame), "--to", std::to_string(frame + 3), "--jobs", "1"});
    if (chdir(previous) != 0) return "";
    err = run.err;
    return run.exitCode == 0 ? out + "/frame-000000.png" : "";
}

TEST(GoldenFrames, TheGeneratedDemoLooksAsItDid) {
    bool update = std::getenv("KAVRIOS_UPDATE_GOLDEN") != nullptr;
    for (int frame : GOLDEN_FRAMES) {
        SCOPED_TRACE("demo frame " + std::to_string(frame));
        std::string err;
        std::string recorded = recordFrame(frame, err);
        ASSERT_FALSE(recorded.empty()) << err;
        std::string golden = std::string(KAVRIOS_GOLDEN_DIR) + "/frame-" + std::to_string(frame) + ".png";
        if (update) {
            std::string bytes = readFile(recorded);
            ASSERT_TRUE(writeFile(golden, std::vector<uint8_t>(bytes.begin(), bytes.end())));
            continue;
        }
        Png now, then;
        ASSERT_TRUE(decodePng(recorded, now));
        ASSERT_TRUE(decodePng(golden, then))
            << golden << " is missing: see how to record it at the top of " << __FILE__;
        ASSERT_EQ(now.width, WIDTH);
        ASSERT_EQ(then.width, WIDTH);
        ASSERT_EQ(then.height, HEIGHT);
        // Nearly every channel within a few steps, none far off on average.
        size_t off = 0;
        double total = 0;
        for (size_t i = 0; i < now.rgb.size(); ++i) {
            int d = std::abs(int(now.rgb[i]) - int(then.rgb[i]));
            total += d;
            off += d > 8;
        }
        bool alike = double(off) / now.rgb.size() < 0.005 && total / now.rgb.size() < 1.0;
        if (alike) continue;
        // The frame as it is now, beside the test binary, to look at.
        std::string kept = std::string(KAVRIOS_MISMATCH_DIR) + "/frame-" + std::to_string(frame) + ".png";
        std::string bytes = readFile(recorded);
        writeFile(kept, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        ADD_FAILURE() << double(off) / now.rgb.size() * 100
                      << "% of the channels more than 8 steps off, mean " << total / now.rgb.size()
                      << "; the frame now is " << kept << ". Compare it with " << golden
                      << ": the same picture at another moment means the demo's timing changed, "
                         "which is a fault to fix, not a reason to record the frames anew; see the "
                         "top of "
                      << __FILE__ << " for when recording them anew is right";
    }
}

} // namespace
