// kavrios-capture end to end: the whole demo run on content written by the test, its console text
// byte for byte, its exit codes, and its pictures at chosen demo frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/demo/content.h"
#include "tests/support/gl_support.h"
#include "tests/support/process_support.h"

namespace {

const char* const STARTUP_CONSOLE = "\x1b[2J\x1b[H"
                                    "Kavrios Demo Engine 1.2 (2003)\r\n"
                                    "\r\n"
                                    "BASS SYSTEM : DONE\r\n"
                                    "OPENGL INIT : DONE\r\n"
                                    "SCENE LOAD  : DONE\r\n"
                                    "TEXT LOAD   : DONE\r\n"
                                    "SCENE INIT  : DONE\r\n"
                                    "\r\n"
                                    "START DEMO\r\n";

// One run of kavrios-capture in a content folder of its own.
struct CaptureRun {
    int exitCode = -1;
    std::string console, messages, err, out;
    std::string shotsDir;
    bool shot(int frame, Png& png) const {
        return decodePng(shotsDir + "/" + std::to_string(frame) + ".png", png);
    }
};

CaptureRun runCapture(std::vector<std::string> args, const DemoContent& content = DemoContent{}) {
    std::string dir = testFolder();
    writeDemoContent(dir, content);
    CaptureRun run;
    run.shotsDir = dir + "/shots";
    args.insert(args.end(), {"--console", dir + "/console.txt", "--messages", dir + "/messages.txt",
                             "--shots-dir", run.shotsDir});
    char previous[4096];
    if (!getcwd(previous, sizeof previous) || chdir(dir.c_str()) != 0) return run;
    ProgramRun program = runProgram(KAVRIOS_CAPTURE_PATH, args);
    if (chdir(previous) != 0) ADD_FAILURE() << "cannot go back to " << previous;
    run.exitCode = program.exitCode;
    run.out = program.out;
    run.err = program.err;
    run.console = readFile(dir + "/console.txt");
    run.messages = readFile(dir + "/messages.txt");
    return run;
}

// The status lines of one pass: frame and rate as the main loop writes them.
std::string statusLines(double frame, double fps) {
    char text[128];
    std::snprintf(text, sizeof text, "\x1b[11;1HFRAME: %2.0f\r\n\x1b[12;1HFPS  : %2.3f\r\n", frame, fps);
    return text;
}

TEST(Capture, ConsoleAfterFullStartUpAndStatusLinesOfEveryPass) {
    // At 20 frames per second every pass moves the clock 50 ms: pass j shows demo frame 50 j / 33.5.
    // The clock reads 50 (j + 1) ms, so the first measurement of the rate falls in pass 20
    // (21 passes in 1050 ms), after its status lines: pass 21 is the first to show it. Escape is due at frame
    // 40, first reached by pass 27, whose pump ends the demo before it writes anything.
    CaptureRun run = runCapture({"--fps", "20", "--size", "160x90", "--input", "40:escape"});
    std::string expected = STARTUP_CONSOLE;
    for (int j = 0; j < 27; ++j) expected += statusLines(50.0 * j / 33.5, j < 21 ? 0.0 : 20.0);
    EXPECT_EQ(run.console, expected);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.messages, "");
}

TEST(Capture, ClockAccumulatesFrameTimesWithoutDrift) {
    // 1000 / 60 ms is not a whole number: pass j at 60 frames per second shows
    // floor((j + 1) * 1000 / 60) - 16 ms, so after 3 passes the clock has moved 50 ms, not 48.
    CaptureRun run = runCapture({"--size", "160x90", "--input", "30:escape"});
    std::string expected = STARTUP_CONSOLE;
    for (int j = 0;; ++j) {
        double frame = ((j + 1) * 1000 / 60 - 16) / 33.5;
        if (frame >= 30.0) break;
        expected += statusLines(frame, 0.0);
    }
    EXPECT_EQ(run.console, expected);
}

struct WayOut {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> omit;
    int exitCode;
    const char* consoleEnd; // a regular expression the end of the console's text matches
    bool fullStartUp;
    const char* messages; // a line the message log holds; "" for an empty log
};

void PrintTo(const WayOut& w, std::ostream* os) {
    *os << w.name;
}

class CaptureWayOut : public testing::TestWithParam<WayOut> {};

TEST_P(CaptureWayOut, EndsWithItsExitCode) {
    const WayOut& w = GetParam();
    DemoContent content;
    content.omit = w.omit;
    std::vector<std::string> args = {"--size", "160x90"};
    args.insert(args.end(), w.args.begin(), w.args.end());
    CaptureRun run = runCapture(args, content);
    EXPECT_EQ(run.exitCode, w.exitCode) << run.err;
    if (w.fullStartUp) {
        EXPECT_EQ(run.console.compare(0, std::string(STARTUP_CONSOLE).size(), STARTUP_CONSOLE), 0)
            << run.console;
    }
    EXPECT_TRUE(std::regex_search(run.console, std::regex(std::string(w.consoleEnd) + "$"))) << run.console;
    if (*w.messages)
        EXPECT_NE(run.messages.find(w.messages), std::string::npos) << run.messages;
    else
        EXPECT_EQ(run.messages, "");
}

INSTANTIATE_TEST_SUITE_P(
    Capture, CaptureWayOut,
    testing::Values(
        WayOut{"DialogExit", {"--dialog", "exit"}, {}, 0, "", false, ""},
        WayOut{"Escape", {"--input", "10:escape"}, {}, 1, "FPS  : 0\\.000\r\n", true, ""},
        WayOut{"Close", {"--input", "10:close"}, {}, 1, "FPS  : 0\\.000\r\n", true, ""},
        WayOut{"RightButton", {"--input", "10:rclick"}, {}, 1, "FPS  : 0\\.000\r\n", true, ""},
        // Input given while loading waits for the first pass's pump, which ends before drawing.
        WayOut{"RightButtonWhileLoading", {"--input", "0:rclick"}, {}, 1, "START DEMO\r\n", true, ""},
        // Other keys, mouse moves and the left button do not end the demo.
        WayOut{"OtherInputGoesOn",
               {"--input", "2:key,3:move,4:lclick,5:lclick,6:lclick,8:escape"},
               {},
               1,
               "FPS  : 0\\.000\r\n",
               true,
               ""},
        WayOut{"MissingFirstScene",
               {},
               {"scene/part1.ksf"},
               217,
               "OPENGL INIT : DONE\r\nSCENE LOAD  : An unhandled exception occurred at 0x[0-9A-F]{8} :\r\n"
               "EInOutError: File not found\r\n",
               false,
               ""},
        WayOut{"MissingSecondScene",
               {},
               {"scene/part4.ksf"},
               217,
               "\r\nEInOutError: File not found\r\n",
               false,
               ""},
        // A missing image is reported in message boxes and the demo goes on.
        WayOut{"MissingImage",
               {"--input", "5:escape"},
               {"texture/G3.tga"},
               1,
               "FPS  : 0\\.000\r\n",
               true,
               "[message box] Texture Loader Error Message: File not found : texture/G3.tga"},
        // Without its music the demo plays on the same clock.
        WayOut{"MissingMusic",
               {"--input", "5:escape"},
               {"music/Farroad.mp3"},
               1,
               "FPS  : 0\\.000\r\n",
               true,
               ""}),
    [](const testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

TEST(Capture, EndsInTheFirstPassAfterTheLastFrameWithoutPresentingIt) {
    // At 10 frames per second pass 2613 shows exactly 7800.0 and is presented; pass 2614
    // (7802.985) ends the demo before its buffer swap.
    CaptureRun run = runCapture({"--fps", "10", "--size", "64x36", "--shots", "7800,7801"});
    EXPECT_EQ(run.exitCode, 1);
    std::string last = statusLines(7800.0, 10.0) + statusLines(261400.0 / 33.5, 10.0);
    ASSERT_GE(run.console.size(), last.size());
    EXPECT_EQ(run.console.substr(run.console.size() - last.size()), last);
    Png png;
    EXPECT_TRUE(run.shot(7800, png));
    EXPECT_FALSE(run.shot(7801, png));
}

} // namespace
