// Headless message boxes: answered at once and recorded; caption and text go to standard error,
// or to the log file named with setHeadlessMessageLog.
#include "platform/messagebox.h"

#include <cstdio>
#include <string>

#include "platform/headless/headless.h"

void showMessageBox(const char* caption, const char* text, unsigned style) {
    if (passMessageBoxToHandler(caption, text, style)) return;
    bool modeChanged = !headlessDisplayModeChanges.empty() && !headlessDisplayModeChanges.back().restored;
    headlessMessageBoxes.push_back(HeadlessMessageBox{caption, text, style, modeChanged});
    FILE* out = stderr;
    FILE* log = headlessMessageLogPath.empty() ? nullptr : std::fopen(headlessMessageLogPath.c_str(), "a");
    if (log) out = log;
    std::fprintf(out, "[message box] %s: %s\n", caption, text);
    if (log)
        std::fclose(log);
    else
        std::fflush(stderr);
}
