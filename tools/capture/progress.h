// Progress of a capture on standard error: a bar redrawn in place on a terminal (frames done of the
// total, frames per second, time left), plain lines every few seconds otherwise, and the closing
// line with the file, its duration, size and the wall time.
// Depends on: POSIX (isatty, the terminal's width).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct Progress {
    FILE* stream = nullptr;
    bool terminal = false;     // a bar redrawn in place; otherwise plain lines
    int64_t total = 0;         // frames to do
    double startSeconds = 0.0; // monotonic clock at start
    double lastShown = -1e9;   // when the bar or a line was last written
    bool barShown = false;     // the bar is on screen and must be cleared before other text
    int64_t lastDone = -1;     // frames shown last
};

// "1:02:03", "4:05" or "0:07": whole seconds, hours only when there are some.
std::string formatDuration(double seconds);
// "4:21.317": minutes, seconds and milliseconds, for media lengths.
std::string formatMediaDuration(double seconds);
// "512 B", "1.5 KB", "312.4 MB", "2.03 GB" (powers of 1000).
std::string formatSize(uint64_t bytes);

// The bar for `done` of `total` frames at `fps`, fitting in `columns` characters:
// "[#####.....]  1234/15679 frames   87.3 fps   2:45 left".
std::string formatProgressBar(int64_t done, int64_t total, double fps, int columns);
// The plain line: "frame 1234 of 15679 (7.9%), 87.3 fps, 2:45 left".
std::string formatProgressLine(int64_t done, int64_t total, double fps);
// "wrote kavrios.mp4: 4:21.317 (15679 frames of 1280x720 at 60 fps), 312.4 MB, in 3:05 (84.7 fps)".
std::string formatClosingLine(const std::string& path, int64_t frames, int width, int height, int fps,
                              uint64_t bytes, double wallSeconds);

// Seconds on the monotonic clock.
double monotonicSeconds();

// Starts showing progress of total frames on stream (a bar when it is a terminal).
void startProgress(Progress& progress, int64_t total, FILE* stream);
// Shows done frames: the bar at most ten times a second, a plain line every five seconds.
void updateProgress(Progress& progress, int64_t done);
// Clears the bar before other text is written; it comes back at the next update.
void clearProgress(Progress& progress);
