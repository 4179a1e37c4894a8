// Every failing step of createGLWindow ends the program with its text in a box captioned
// "Error ..." and exit code 1, after the display mode has been restored.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/headless/headless.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "tests/support/process_support.h"

namespace {

// A log file in the temporary folder, named after the process that runs the test so that runs in
// parallel (other checkouts) never share one. The death tests' children run the test again from
// the start; they inherit the name through the environment.
std::string logPath(const std::string& name) {
    const char* owner = std::getenv("KAVRIOS_FATAL_TEST_OWNER");
    if (!owner) {
        setenv("KAVRIOS_FATAL_TEST_OWNER", std::to_string(getpid()).c_str(), 1);
        owner = std::getenv("KAVRIOS_FATAL_TEST_OWNER");
    }
    return ::testing::TempDir() + name + "_" + owner + ".log";
}

struct FatalCase {
    const char* step;
    const char* text;
    bool modeChangedBefore; // the step comes after the display-mode switch
};

const FatalCase fatalCases[] = {
    {"RegisterClass", "Fail: RegisterClass().", false},
    {"CreateWindowEx", "Fail: CreateWindowEx().", false},
    {"ChoosePixelFormat", "Fail: ChoosePixelFormat.", true},
    {"SetPixelFormat", "Fail: SetPixelFormat.", true},
    {"wglCreateContext", "Fail: wglCreateContext.", true},
    {"wglMakeCurrent", "Fail: wglMakeCurrent.", true},
};

TEST(FatalErrorDeathTest, EveryStepReportsItsTextAndExitsWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const FatalCase& c : fatalCases) {
        for (bool fullscreen : {false, true}) {
            SCOPED_TRACE(std::string(c.step) + (fullscreen ? " fullscreen" : " windowed"));
            std::string log =
                logPath(std::string("platform_fatal_") + c.step + (fullscreen ? "_full" : "_win"));
            std::remove(log.c_str());
            EXPECT_EXIT(
                {
                    setHeadlessMessageLog(log.c_str());
                    setHeadlessFailStep(c.step);
                    createGLWindow(1024, 768, 16, true, fullscreen);
                    std::exit(99); // not reached
                },
                ::testing::ExitedWithCode(1), "");
            std::string expected;
            if (fullscreen && c.modeChangedBefore)
                expected = "[display mode] set 1024x768x16\n[display mode] restored\n";
            expected += std::string("[message box] Error ...: ") + c.text + "\n";
            EXPECT_EQ(readFile(log), expected);
            std::remove(log.c_str());
        }
    }
}

TEST(FatalErrorDeathTest, WritesTheBoxToStandardErrorWithoutALog) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setHeadlessFailStep("wglMakeCurrent");
            createGLWindow(640, 480, 32, true, false);
        },
        ::testing::ExitedWithCode(1), "\\[message box\\] Error \\.\\.\\.: Fail: wglMakeCurrent\\.");
}

TEST(FatalErrorDeathTest, BeforeAnyWindowReleasesNothingAndExitsWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fatalError("Fail: something."), ::testing::ExitedWithCode(1),
                "\\[message box\\] Error \\.\\.\\.: Fail: something\\.");
}

TEST(ExitActionDeathTest, RestoresTheDisplayModeOnEveryWayOut) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string setAndRestored = "[display mode] set 800x600x32\n[display mode] restored\n";
    struct WayOut {
        const char* name;
        bool escapeFirst; // Escape through the pump destroys the window before the process ends
        int exitCode;
    };
    const WayOut waysOut[] = {
        {"quit flag, normal return", false, 0}, {"quit message", false, 1}, {"Escape", true, 1}};
    for (const WayOut& w : waysOut) {
        SCOPED_TRACE(w.name);
        std::string log =
            logPath("platform_exit_" + std::to_string(w.exitCode) + (w.escapeFirst ? "_escape" : ""));
        std::remove(log.c_str());
        EXPECT_EXIT(
            {
                setHeadlessMessageLog(log.c_str());
                createGLWindow(800, 600, 32, true, true);
                if (w.escapeFirst) {
                    queueHeadlessKey(VK_ESCAPE);
                    MSG msg;
                    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
                        if (!GetMessageA(&msg, nullptr, 0, 0)) break;
                        TranslateMessage(&msg);
                        DispatchMessageA(&msg);
                    }
                }
                std::exit(w.exitCode);
            },
            ::testing::ExitedWithCode(w.exitCode), "");
        EXPECT_EQ(readFile(log), setAndRestored); // restored once, whatever the number of calls
        std::remove(log.c_str());
    }
}

TEST(FatalErrorRecord, BoxIsRecordedWithItsStyleAndModeState) {
    // fatalError ends the process, so the record is read in a child that reports through its code.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            resetHeadlessRecords();
            setHeadlessMessageLog("/dev/null");
            std::atexit([] {
                const auto& boxes = headlessMessageBoxes;
                bool ok = boxes.size() == 1 && boxes[0].caption == "Error ..." &&
                          boxes[0].text == "Fail: wglCreateContext." && boxes[0].style == 0x10 &&
                          !boxes[0].displayModeChanged && headlessDisplayModeChanges.size() == 2 &&
                          headlessDisplayModeChanges[1].restored;
                std::_Exit(ok ? 3 : 4);
            });
            setHeadlessFailStep("wglCreateContext");
            createGLWindow(800, 600, 32, true, true);
        },
        ::testing::ExitedWithCode(3), "");
}

} // namespace
