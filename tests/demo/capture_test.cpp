// kavrios-capture end to end: the whole demo run on content written by the test, its console text
// byte for byte, its exit codes, and its pictures at chosen demo frames.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "demo/demoloop.h"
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
    for (int j = 0; j < 27; ++j) expected += statusLines(50.0 * j / DEMO_FRAME_MS, j < 21 ? 0.0 : 20.0);
    EXPECT_EQ(run.console, expected);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.messages, "");
}

TEST(Capture, ARecordingWritesTheDemosConsoleWithTheDefaultProcesses) {
    // A recording in several processes would leave the console to none of them: with --console the
    // default is the one process that plays the demo from its start.
    CaptureRun run = runCapture({"--png", "frames", "--fps", "20", "--size", "160x90", "--to", "40"});
    std::string expected = STARTUP_CONSOLE + statusLines(0.0, 0.0) + statusLines(50.0 / DEMO_FRAME_MS, 0.0);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.console.compare(0, expected.size(), expected), 0) << run.console;
    // Asked for several processes as well, it says it cannot rather than leave the console empty.
    CaptureRun several = runCapture({"--png", "frames", "--size", "160x90", "--to", "40", "--jobs", "2"});
    EXPECT_EQ(several.exitCode, 2);
    EXPECT_NE(several.err.find("--jobs 1"), std::string::npos) << several.err;
    EXPECT_EQ(several.console, "");
}

TEST(Capture, ClockAccumulatesFrameTimesWithoutDrift) {
    // 1000 / 60 ms is not a whole number: pass j at 60 frames per second shows
    // floor((j + 1) * 1000 / 60) - 16 ms, so after 3 passes the clock has moved 50 ms, not 48.
    CaptureRun run = runCapture({"--size", "160x90", "--input", "30:escape"});
    std::string expected = STARTUP_CONSOLE;
    for (int j = 0;; ++j) {
        double frame = ((j + 1) * 1000 / 60 - 16) / DEMO_FRAME_MS;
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
    const char* consoleEnd; // a regular expression the end of the console's text matches; null: the
                            // console stays empty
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
    if (w.consoleEnd)
        EXPECT_TRUE(std::regex_search(run.console, std::regex(std::string(w.consoleEnd) + "$")))
            << run.console;
    else
        EXPECT_EQ(run.console, "");
    if (*w.messages)
        EXPECT_NE(run.messages.find(w.messages), std::string::npos) << run.messages;
    else
        EXPECT_EQ(run.messages, "");
}

INSTANTIATE_TEST_SUITE_P(
    Capture, CaptureWayOut,
    testing::Values(
        WayOut{"DialogExit", {"--dialog", "exit"}, {}, 0, nullptr, false, ""},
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
    std::string last = statusLines(DEMO_END_FRAME, 10.0) + statusLines(261400.0 / DEMO_FRAME_MS, 10.0);
    ASSERT_GE(run.console.size(), last.size());
    EXPECT_EQ(run.console.substr(run.console.size() - last.size()), last);
    Png png;
    EXPECT_TRUE(run.shot(7800, png));
    EXPECT_FALSE(run.shot(7801, png));
    EXPECT_NE(run.err.find("kavrios-capture: no frame was presented at or after demo frame 7801\n"),
              std::string::npos)
        << run.err;
}

TEST(Capture, TheDialogsChoiceMakesTheWindow) {
    struct Case {
        std::vector<std::string> args;
        int width, height;
        const char* displayMode; // the mode switch the log records, or ""
    };
    const Case cases[] = {
        {{}, 640, 480, ""},
        {{"--dialog", "start:0"}, 320, 240, ""},
        {{"--dialog", "start:5:fullscreen"}, 1024, 768, "[display mode] set 1024x768x16\n"},
        {{"--dialog", "start:fullscreen"}, 640, 480, "[display mode] set 640x480x32\n"},
        {{"--dialog", "start:0", "--size", "200x100"}, 200, 100, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--shots", "0", "--input", "0:rclick"});
        CaptureRun run = runCapture(args);
        EXPECT_EQ(run.exitCode, 1);
        Png png;
        ASSERT_TRUE(run.shot(0, png));
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        EXPECT_EQ(run.messages.rfind(c.displayMode, 0), 0u) << run.messages;
    }
}

TEST(Capture, ABadCommandLineIsOneLineAndExitCode2) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--fps", "0"},
        {"--fps", "12.5"},
        {"--size", "640"},
        {"--size", "0x480"},
        {"--dialog", "start:12"},
        {"--dialog", "begin"},
        {"--dialog", "start:fullscreen:3"},
        {"--input", "5:jump"},
        {"--input", "-1:escape"},
        {"--input", "5escape"},
        {"--shots", "1.5"},
        {"--shots", "10,,20"},
        {"--shots-dir"},
        {"--benchmark=yes"},
        {"positional"},
        {"-o"},
        {"-o="},
        // What a message quotes stays on its line and cannot steer the terminal.
        {"-o", "two\nlines.avi"},
        {"--size", "1\x1b[2J"},
    };
    for (const std::vector<std::string>& args : cases) {
        ProgramRun run = runProgram(KAVRIOS_CAPTURE_PATH, args);
        EXPECT_EQ(run.exitCode, 2) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_EQ(run.err.rfind("kavrios-capture: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    }
}

TEST(Capture, AFileOfItsOwnThatCannotBeWrittenIsOneLineAndExitCode3) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--console", "/nonexistent-folder/console.txt"},
         "kavrios-capture: /nonexistent-folder/console.txt: No such file or directory\n"},
        // Every write into it fails as the demo runs, as on a full disk.
        {{"--console", "/dev/full", "--input", "20:escape"},
         "kavrios-capture: /dev/full: No space left on device\n"},
        // The display mode's line cannot be added to the log.
        {{"--messages", "/dev/full", "--dialog", "start:9:fullscreen", "--input", "20:escape"},
         "kavrios-capture: /dev/full: No space left on device\n"},
        {{"--messages", "/nonexistent-folder/m.txt"},
         "kavrios-capture: /nonexistent-folder/m.txt: No such file or directory\n"},
        {{"--shots", "0", "--shots-dir", "scene/part1.ksf"},
         "kavrios-capture: scene/part1.ksf: Not a directory\n"},
        // The first shot is written, the second finds a folder in its way: the run stops there.
        {{"--shots", "0,5", "--shots-dir", "shots", "--input", "20:escape"},
         "kavrios-capture: shots/5.png: Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::string dir = testFolder();
        writeDemoContent(dir);
        ASSERT_EQ(mkdir((dir + "/shots").c_str(), 0777), 0);
        ASSERT_EQ(mkdir((dir + "/shots/5.png").c_str(), 0777), 0);
        std::vector<std::string> args = {"--size", "64x36"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        char previous[4096];
        ASSERT_TRUE(getcwd(previous, sizeof previous) && chdir(dir.c_str()) == 0);
        ProgramRun run = runProgram(KAVRIOS_CAPTURE_PATH, args);
        ASSERT_EQ(chdir(previous), 0);
        EXPECT_EQ(run.exitCode, 3) << run.err;
        EXPECT_EQ(run.err, c.message);
    }
}

TEST(Capture, HelpAndVersion) {
    ProgramRun help = runProgram(KAVRIOS_CAPTURE_PATH, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--dialog", "--size", "--fps", "--input", "--shots", "--shots-dir",
                               "--console", "--messages", "--benchmark", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    ProgramRun version = runProgram(KAVRIOS_CAPTURE_PATH, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("kavrios-capture ", 0), 0u) << version.out;
}

// --- Pictures ---

bool near(const uint8_t* pixel, int r, int g, int b, int tolerance = 3) {
    return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
           std::abs(pixel[2] - b) <= tolerance;
}

std::string rgb(const uint8_t* pixel) {
    return "(" + std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]) +
           ")";
}

// The centre of first-scene object i in a 160 x 90 shot, as a row from the top.
const uint8_t* objectCentre(const Png& png, int object) {
    int x = 0, y = 0;
    firstSceneObjectPixel(object, png.width, png.height, x, y);
    return png.at(x, png.height - 1 - y);
}

// Pixels with any colour in columns [x0, x1) of the rows the first scene's quads cover.
int litInColumns(const Png& png, int x0, int x1) {
    int lit = 0;
    for (int row = 30; row < 60; ++row)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = png.at(x, row);
            lit += (p[0] | p[1] | p[2]) != 0;
        }
    return lit;
}

TEST(CapturePictures, TheLoadingPictureIsTheFirstPresentedFrame) {
    // 160 x 120: the picture fills the centred 16:9 band (90 rows) between black bars.
    CaptureRun run = runCapture({"--size", "160x120", "--shots", "0", "--input", "1:escape"});
    Png png;
    ASSERT_TRUE(run.shot(0, png));
    ASSERT_EQ(png.width, 160);
    ASSERT_EQ(png.height, 120);
    ImageColour loading = demoImageColour("texture/loading.jpg");
    for (int row : {15, 60, 104}) {
        EXPECT_TRUE(near(png.at(80, row), loading.red, loading.green, loading.blue, 6))
            << row << rgb(png.at(80, row));
        EXPECT_TRUE(near(png.at(0, row), loading.red, loading.green, loading.blue, 6)) << row;
    }
    for (int row : {0, 14, 105, 119})
        EXPECT_TRUE(near(png.at(80, row), 0, 0, 0, 0)) << row << rgb(png.at(80, row));
}

TEST(CapturePictures, TimelineMomentsDrawWhatTheirWindowsSay) {
    // At 20 frames per second pass j shows demo frame 50 j / 33.5: 2000 and 5400 are passes of
    // their own (1340 and 3618); 1998 is shot at 1998.5, 50 at 50.7.
    CaptureRun run = runCapture({"--fps", "20", "--size", "160x90", "--shots",
                                 "50,1200,1500,1998,2000,5400,7150", "--input", "7151:escape"});
    EXPECT_EQ(run.exitCode, 1);
    Png png;

    // The first scene filled at the tint of start-up (0.5), the logo band above it, the clear
    // colour black although the scene's background is red.
    ASSERT_TRUE(run.shot(50, png));
    for (int object = 0; object < 8; ++object)
        EXPECT_TRUE(near(objectCentre(png, object), 128, 128, 128))
            << object << rgb(objectCentre(png, object));
    ImageColour logo = demoImageColour("texture/kavrios.tga");
    double fade = (50.0 * 34 / DEMO_FRAME_MS) / 200.0;
    EXPECT_TRUE(near(png.at(80, 16), logo.red * fade, logo.green * fade, logo.blue * fade))
        << rgb(png.at(80, 16));
    EXPECT_TRUE(near(png.at(2, 88), 0, 0, 0, 0)) << rgb(png.at(2, 88));

    // The banner, unblended: its own colour over the right half, the dim scene left of it.
    ASSERT_TRUE(run.shot(1200, png));
    ImageColour banner = demoImageColour("texture/WELCOME.tga");
    EXPECT_TRUE(near(png.at(120, 35), banner.red, banner.green, banner.blue, 0)) << rgb(png.at(120, 35));
    EXPECT_TRUE(near(objectCentre(png, 1), 20, 20, 20)) << rgb(objectCentre(png, 1));

    // The wireframe copy at 0.2 with object 3 hidden; the filled scene is below 0, black.
    ASSERT_TRUE(run.shot(1500, png));
    EXPECT_GT(litInColumns(png, 48, 63), 0); // object 2's outline
    EXPECT_EQ(litInColumns(png, 66, 81), 0); // object 3
    EXPECT_TRUE(near(objectCentre(png, 2), 0, 0, 0, 0));

    // Just before 2000 the wireframe and the star sprites are there; at 2000 exactly nothing is.
    ASSERT_TRUE(run.shot(1998, png));
    EXPECT_GT(litInColumns(png, 0, 160), 100);
    ASSERT_TRUE(run.shot(2000, png));
    EXPECT_EQ(litInColumns(png, 0, 160), 0);

    // The second scene fading in: 180 frames of 500 give 0.36.
    ASSERT_TRUE(run.shot(5400, png));
    EXPECT_TRUE(near(png.at(80, 45), 92, 92, 92)) << rgb(png.at(80, 45));

    // The closing title image at full strength over the dark second scene.
    ASSERT_TRUE(run.shot(7150, png));
    ImageColour title = demoImageColour("texture/valdrion.jpg");
    EXPECT_TRUE(near(png.at(5, 5), title.red, title.green, title.blue, 6)) << rgb(png.at(5, 5));
}

TEST(CapturePictures, TheScenesEndAtTheirFrameCounts) {
    DemoContent content;
    content.firstSceneFrames = 80;
    content.secondSceneFrames = 100;
    CaptureRun run = runCapture(
        {"--fps", "20", "--size", "160x90", "--shots", "50,90,5300,5400", "--input", "5401:escape"}, content);
    Png png;
    ASSERT_TRUE(run.shot(50, png));
    EXPECT_TRUE(near(objectCentre(png, 0), 128, 128, 128)) << rgb(objectCentre(png, 0));
    ASSERT_TRUE(run.shot(90, png));
    EXPECT_TRUE(near(objectCentre(png, 0), 0, 0, 0, 0)) << rgb(objectCentre(png, 0));
    ASSERT_TRUE(run.shot(5300, png)); // 5300.7: inside 5220 + 100, tint 0.16
    EXPECT_TRUE(near(png.at(80, 45), 41, 41, 41)) << rgb(png.at(80, 45));
    ASSERT_TRUE(run.shot(5400, png));
    EXPECT_EQ(litInColumns(png, 0, 160), 0);
}

TEST(CapturePictures, TheLeftButtonShiftsTheDrawStyles) {
    // One press: the filled calls draw points, so the quads' insides stay black.
    CaptureRun run = runCapture({"--size", "160x90", "--shots", "50", "--input", "40:lclick,51:escape"});
    Png png;
    ASSERT_TRUE(run.shot(50, png));
    for (int object = 0; object < 8; ++object)
        EXPECT_TRUE(near(objectCentre(png, object), 0, 0, 0, 0)) << object << rgb(objectCentre(png, object));
}

} // namespace
