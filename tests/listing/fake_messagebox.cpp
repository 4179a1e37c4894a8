// Message boxes for the editing tests: each box is written to standard error in one fixed line
// ("box|caption|text|style") so that death tests can match the exact caption, text and style.
#include "platform/messagebox.h"

#include <cstdio>

void showMessageBox(const char* caption, const char* text, unsigned style) {
    std::fprintf(stderr, "box|%s|%s|%u\n", caption, text, style);
    std::fflush(stderr);
}
