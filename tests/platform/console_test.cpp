// The console's ANSI sequences and line ends on standard output.
#include <gtest/gtest.h>

#include "platform/console.h"

namespace {

// Runs each table entry's write function with standard output captured and compares the exact
// text, so a missing carriage return or swapped cursor coordinates fail the case.
TEST(Console, WritesSequencesAndLinesAsTheTerminalExpects) {
    struct Case {
        void (*write)();
        const char* expected;
    };
    const Case cases[] = {
        {[] { clearConsole(); }, "\x1b[2J\x1b[H"},
        {[] { placeConsoleCursor(1, 11); }, "\x1b[11;1H"}, // row first, both 1-based
        {[] { placeConsoleCursor(40, 2); }, "\x1b[2;40H"},
        {[] { writeConsole("FRAME:  7"); }, "FRAME:  7"},
        {[] { writeConsoleLine("DONE"); }, "DONE\r\n"},
        {[] { writeConsoleLine(""); }, "\r\n"},
        {[] { writeConsole("\xc3\xa1rv\xc3\xadzt\xc5\xb1r\xc5\x91"); },
         "\xc3\xa1rv\xc3\xadzt\xc5\xb1r\xc5\x91"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        c.write();
        // Fetching the text also ends the capture, which must happen before the next round starts
        // another.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expected);
    }
}

} // namespace
