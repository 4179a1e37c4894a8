// The capture's progress bar, progress lines and closing line.
#include "tools/capture/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

// Turns frame counts, rates and clock readings into text and writes it to a stream while a capture
// runs. The format functions keep no state; the others share a Progress, which startProgress must
// fill before updateProgress shows anything. Each update works out the average rate since the
// start, drops calls that come too soon, then redraws a bar or adds a line. clearProgress wipes a
// bar that is on screen.
std::string formatDuration(double seconds) {
    // Rounds before splitting into fields, so 59.6 becomes 60 and prints "1:00", not "0:60".
    // Negative input and NaN give 0.
    long long s = seconds > 0 ? static_cast<long long>(std::llround(seconds)) : 0;
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

std::string formatMediaDuration(double seconds) {
    // Minutes are not carried into hours: 3600 s prints "60:00.000".
    long long ms = seconds > 0 ? static_cast<long long>(std::llround(seconds * 1000.0)) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

std::string formatSize(uint64_t bytes) {
    char text[32];
    const char* units[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1000) {
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
        return text;
    }
    double value = static_cast<double>(bytes);
    // At least 1000 bytes reach this point, so the loop runs at least once and unit ends between 0
    // and 3: 2030000000 is divided three times, giving "2.03 GB".
    int unit = -1;
    while (value >= 1000.0 && unit < 3) value /= 1000.0, ++unit;
    std::snprintf(text, sizeof text, value < 10 ? "%.2f %s" : "%.1f %s", value, units[unit]);
    return text;
}

static std::string timeLeft(int64_t done, int64_t total, double fps) {
    // No estimate without a finished frame and a rate; this also keeps the division below from
    // dividing by zero.
    if (fps <= 0 || done <= 0) return "--:--";
    return formatDuration(static_cast<double>(total - done) / fps);
}

std::string formatProgressBar(int64_t done, int64_t total, double fps, int columns) {
    char tail[128];
    std::snprintf(tail, sizeof tail, " %lld/%lld frames %7.1f fps %8s left", static_cast<long long>(done),
                  static_cast<long long>(total), fps, timeLeft(done, total, fps).c_str());
    // The 3 covers the two brackets and one spare column. A 44-character tail on 80 columns leaves
    // a width of 33.
    int width = std::max(10, std::min(60, columns - 3 - static_cast<int>(std::string(tail).size())));
    int filled = total > 0 ? static_cast<int>(static_cast<double>(done) / total * width) : 0;
    // Keeps both repeat counts below from going negative when done exceeds total.
    filled = std::max(0, std::min(width, filled));
    return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]" + tail;
}

std::string formatProgressLine(int64_t done, int64_t total, double fps) {
    char text[160];
    std::snprintf(text, sizeof text, "frame %lld of %lld (%.1f%%), %.1f fps, %s left",
                  static_cast<long long>(done), static_cast<long long>(total),
                  total > 0 ? 100.0 * done / total : 100.0, fps, timeLeft(done, total, fps).c_str());
    return text;
}

std::string formatClosingLine(const std::string& path, int64_t frames, int width, int height, int fps,
                              uint64_t bytes, double wallSeconds) {
    // The path is joined outside this fixed buffer, so a long one is not cut off.
    char text[160];
    std::snprintf(text, sizeof text, ": %s (%lld frames of %dx%d at %d fps), %s, in %s (%.1f fps)",
                  formatMediaDuration(static_cast<double>(frames) / fps).c_str(),
                  static_cast<long long>(frames), width, height, fps, formatSize(bytes).c_str(),
                  formatDuration(wallSeconds).c_str(), wallSeconds > 0 ? frames / wallSeconds : 0.0);
    return "wrote " + path + text;
}

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void startProgress(Progress& progress, int64_t total, FILE* stream) {
    // The defaults let the first update through, even for 0 frames.
    progress = Progress{};
    progress.stream = stream;
    progress.terminal = isatty(fileno(stream)) != 0;
    progress.total = total;
    progress.startSeconds = monotonicSeconds();
}

static int terminalColumns(FILE* stream) {
    struct winsize size {};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void updateProgress(Progress& progress, int64_t done) {
    if (!progress.stream) return;
    double now = monotonicSeconds();
    bool last = done >= progress.total;
    // The final count skips the wait, but a repeated count is not shown again.
    if (done == progress.lastDone || (!last && now - progress.lastShown < (progress.terminal ? 0.1 : 5.0)))
        return;
    progress.lastDone = done;
    progress.lastShown = now;
    double elapsed = now - progress.startSeconds;
    double fps = elapsed > 0 ? done / elapsed : 0.0;
    if (progress.terminal) {
        std::string bar = formatProgressBar(done, progress.total, fps, terminalColumns(progress.stream));
        // Overwrites the old bar from column one, then erases what a longer one left behind.
        std::fprintf(progress.stream, "\r%s\033[K", bar.c_str());
        progress.barShown = true;
    } else if (done > 0) {
        std::fprintf(progress.stream, "%s\n", formatProgressLine(done, progress.total, fps).c_str());
    }
    std::fflush(progress.stream);
}

void clearProgress(Progress& progress) {
    // Makes repeated calls harmless, and calls before startProgress too, when stream is still
    // null.
    if (!progress.barShown) return;
    std::fprintf(progress.stream, "\r\033[K");
    std::fflush(progress.stream);
    progress.barShown = false;
}
