// Control of the null back-end (kavrios_platform_null): for programs and tests that show message
// boxes or read the timer but open no window. It implements platform/messagebox.h and
// platform/timer.h only; window, message and console functions are not there, so a program that
// needs them fails to link instead of running without a window.
// Depends on nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every message box is answered at once, recorded in nullMessageBoxes and written to standard
// error as one line "box|<caption>|<text>|<style>" (style as a decimal number), flushed at once so
// that a process that ends right after the box has written it.
struct NullMessageBox {
    std::string caption;
    std::string text;
    unsigned style; // MB_OK or MB_ICONERROR
};
extern std::vector<NullMessageBox> nullMessageBoxes; // in order shown; main thread

// The virtual clock that timeGetTime reads: starts at 0, moves only when told. Any thread.
void setNullClock(uint32_t ms);
