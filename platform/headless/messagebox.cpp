// Headless message boxes: answered at once and recorded; caption and text go to standard error,
// or to the log file named with setHeadlessMessageLog.
#include "platform/messagebox.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/headless/headless.h"

void showMessageBox(const char* caption, const char* text, unsigned style) {
    if (passMessageBoxToHandler(caption, text, style)) return;
    bool modeChanged = !headlessDisplayModeChanges.empty() && !headlessDisplayModeChanges.back().restored;
    headlessMessageBoxes.push_back(HeadlessMessageBox{caption, text, style, modeChanged});
    FILE* out = stderr;
    FILE* log = headlessMessageLogPath.empty() ? nullptr : std::fopen(headlessMessageLogPath.c_str(), "a");
    bool logFailed = !log && !headlessMessageLogPath.empty(); // the line goes to standard error then
    if (log) out = log;
    bool written = std::fprintf(out, "[message box] %s: %s\n", caption, text) >= 0;
    if (log)
        logFailed = std::fclose(log) != 0 || !written;
    else
        std::fflush(stderr);
    if (logFailed && headlessMessageLogError == 0) headlessMessageLogError = errno ? errno : EIO;
}
