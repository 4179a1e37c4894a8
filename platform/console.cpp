// The console on standard output, with ANSI/VT sequences for clearing and cursor placement.
#include "platform/console.h"

#include <cstdio>

void clearConsole() {
    std::fputs("\x1b[2J\x1b[H", stdout);
    std::fflush(stdout);
}

void placeConsoleCursor(int column, int row) {
    std::printf("\x1b[%d;%dH", row, column);
    std::fflush(stdout);
}

void writeConsole(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void writeConsoleLine(const char* text) {
    std::fputs(text, stdout);
    std::fputs("\r\n", stdout);
    std::fflush(stdout);
}
