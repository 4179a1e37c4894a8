// The null back-end: message boxes answered at once and recorded, the virtual clock.
#include <gtest/gtest.h>

#include "platform/messagebox.h"
#include "platform/null/null.h"
#include "platform/timer.h"

namespace {

// The record list is global to the process, so it is emptied first and the count of 2 covers this
// test alone. Styles are written in decimal: MB_ICONERROR is 0x10 and appears as 16.
TEST(NullBackend, BoxesAreRecordedInOrderAndWrittenAsOneLineEach) {
    nullMessageBoxes.clear();
    testing::internal::CaptureStderr();
    showMessageBox("Első", "szöveg", MB_OK);
    showMessageBox("Error ...", "Fail: RegisterClass().", MB_ICONERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "box|Első|szöveg|0\nbox|Error ...|Fail: RegisterClass().|16\n");
    ASSERT_EQ(nullMessageBoxes.size(), 2u);
    EXPECT_EQ(nullMessageBoxes[0].caption, "Első");
    EXPECT_EQ(nullMessageBoxes[0].text, "szöveg");
    EXPECT_EQ(nullMessageBoxes[0].style, MB_OK);
    EXPECT_EQ(nullMessageBoxes[1].style, MB_ICONERROR);
}

// The clock is global too: it is put back to 0 because the first expectation needs it there.
TEST(NullBackend, ClockMovesOnlyWhenSet) {
    EXPECT_EQ(timeGetTime(), 0u);
    setNullClock(0xFFFFFFFFu);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFFFu);
    setNullClock(0);
}

} // namespace
