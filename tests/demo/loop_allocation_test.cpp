// The main loop allocates nothing: the whole demo run on the headless back-end with the program's
// own operator new calls on the main thread counted pass by pass (the GL driver's, which compiles
// code for each new combination of state the first time it is drawn, and the sound library's
// threads are left out), from the second pass on: the first pass begins where the start-up ends,
// with no buffer swap between them to tell the two apart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "demo/demoloop.h"
#include "demo/startup.h"
#include "platform/dialog.h"
#include "platform/headless/headless.h"
#include "tests/demo/content.h"
#include "tests/support/allocation_count.h"
#include "tests/support/process_support.h"

namespace {

const int FRAME_MS = 100; // 10 presented frames per virtual second

long presents = 0;         // buffer swaps so far; the first shows the loading picture
long lastCount = 0;        // the main thread's own allocations at the previous swap
long allocatingPasses = 0; // passes in which they grew
float allocatingFrames[8]; // the demo frames of the first of them

void countPass(void*) {
    long count = threadProgramAllocationCount();
    if (++presents > 2 && count != lastCount) {
        if (allocatingPasses < 8) allocatingFrames[allocatingPasses] = demoFrame;
        ++allocatingPasses;
    }
    lastCount = count;
    setHeadlessClock(static_cast<uint32_t>(presents * FRAME_MS));
}

void reportPasses() {
    std::fprintf(stderr, "passes %ld, allocating %ld,", presents - 1, allocatingPasses);
    for (long i = 0; i < allocatingPasses && i < 8; ++i)
        std::fprintf(stderr, " %.1f", static_cast<double>(allocatingFrames[i]));
    std::fprintf(stderr, "\n");
}

// Runs the whole demo in this process, at 64 x 36; it ends the process after its last frame.
void playWholeDemo() {
    std::string dir = testFolder();
    writeDemoContent(dir);
    if (chdir(dir.c_str()) != 0 || !freopen("/dev/null", "w", stdout)) std::abort();
    std::atexit(reportPasses);
    queueHeadlessDialogClick(1);
    setHeadlessPresentHook(countPass, nullptr);
    if (!runSetupDialog()) std::abort();
    displaySettings.width = 64; // the pixels are not what is counted
    displaySettings.height = 36;
    playDemo();
}

TEST(DemoLoopDeathTest, NoPassOfTheWholeDemoAllocates) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(playWholeDemo(), testing::ExitedWithCode(1), "passes 26[0-9][0-9], allocating 0,");
}

} // namespace
