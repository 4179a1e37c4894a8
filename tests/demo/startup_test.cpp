// The start of the demo clock, the state the main loop starts in and the ways the demo ends, seen
// through demo_startup_helper (startup_helper.cpp says what it logs): the order of calls that no
// console line shows.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/demo/content.h"
#include "tests/support/process_support.h"

namespace {

struct HelperRun {
    int exitCode = -1;
    std::string console;
    std::vector<std::string> log;
};

HelperRun runHelper(const char* mode) {
    std::string dir = testFolder();
    writeDemoContent(dir);
    std::string logPath = dir + "/log.txt";
    ProgramRun program = runProgram(STARTUP_HELPER_PATH, {dir, logPath, mode});
    HelperRun run;
    run.exitCode = program.exitCode;
    run.console = program.out;
    std::istringstream lines(readFile(logPath));
    for (std::string line; std::getline(lines, line);) run.log.push_back(line);
    return run;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The music start takes 5000 ms and the clock moves 1000 ms per presented frame. The clock starts
// when playMusicTrack has returned, so the first pass shows demo frame 0 (read before it, 149.254),
// and culling, which the render state switched on for the loading picture, is off. The quit flag set
// while pass 2 is presented is found at the loop test: the demo returns, exit code 0, with the sound
// not shut down; the window's exit action restores the display mode.
TEST(DemoStartUp, ClockStartsAfterTheMusicCullingIsOffAndTheQuitFlagReturns0) {
    HelperRun run = runHelper("quit");
    EXPECT_EQ(run.exitCode, 0) << run.console;
    EXPECT_EQ(joined(run.log), "[display mode] set 320x240x16\n"
                               "present 0.000 cull on\n"   // the loading picture
                               "present 0.000 cull off\n"  // pass 0
                               "present 29.851 cull off\n" // pass 1
                               "present 59.701 cull off\n" // pass 2: the quit flag
                               "[display mode] restored\n");
}

// The first pass past frame 7800 (pass 262, 7820.896) is not presented; the sound is shut down
// first, then the window restores the display mode, and the process ends with exit code 1.
TEST(DemoShutdown, EndOfTheTimelineShutsTheSoundThenTheDisplayModeWithoutPresenting) {
    HelperRun run = runHelper("end");
    EXPECT_EQ(run.exitCode, 1) << run.console;
    ASSERT_GE(run.log.size(), 4u);
    std::vector<std::string> last(run.log.end() - 3, run.log.end());
    EXPECT_EQ(last[0].substr(0, 17), "present 7791.045 ") << joined(last);
    EXPECT_EQ(joined({last.begin() + 1, last.end()}), "sound shut down\n"
                                                      "[display mode] restored\n");
    EXPECT_EQ(run.log.size(), 1 + 1 + 262 + 2) << "the mode switch, the loading picture, passes 0 to 261";
    const std::string finalStatus = "\x1b[11;1HFRAME: 7821\r\n";
    EXPECT_NE(run.console.find(finalStatus), std::string::npos);
}

// An audio library that is not version 1.5: the sound line ends in code 1 and the process ends with
// exit code 0 right after it, the window already open (its exit action restores the mode).
TEST(DemoStartUp, AudioLibraryOfAnotherVersionEndsAfterTheSoundLine) {
    HelperRun run = runHelper("oldbass");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.console, "\x1b[2J\x1b[H"
                           "Kavrios Demo Engine 1.2 (2003)\r\n"
                           "\r\n"
                           "BASS SYSTEM : BASS init error ( 1 )\r\n");
    EXPECT_EQ(joined(run.log), "[display mode] set 320x240x16\n"
                               "[display mode] restored\n");
}

} // namespace
