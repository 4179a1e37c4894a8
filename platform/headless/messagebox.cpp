// Headless message boxes: answered at once; caption and text go to standard error.
#include "platform/messagebox.h"

#include <cstdio>

void showMessageBox(const char* caption, const char* text, unsigned style) {
    (void)style;
    std::fprintf(stderr, "[message box] %s: %s\n", caption, text);
    std::fflush(stderr);
}
