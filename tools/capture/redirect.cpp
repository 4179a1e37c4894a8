// The console and message-box redirection of a capture run.
#include "tools/capture/redirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/headless/headless.h"

namespace {

std::string consolePath; // the --console file being watched; "" when none
int consoleError = 0;    // errno of the first write into it that failed; main thread

// The console stream's writes: straight to standard output's descriptor, the first failure kept.
ssize_t writeConsoleFile(void*, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t written = write(STDOUT_FILENO, data + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (consoleError == 0) consoleError = written < 0 ? errno : ENOSPC;
            return -1;
        }
        done += static_cast<size_t>(written);
    }
    return static_cast<ssize_t>(size);
}

} // namespace

bool redirectConsole(const std::string& path, FILE*& report, std::string& error) {
    std::fflush(stdout);
    report = stdout;
    if (path == "-") return true;
    int target =
        open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (target < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    int saved = dup(STDOUT_FILENO);
    report = saved >= 0 ? fdopen(saved, "w") : nullptr;
    if (!report) report = stderr;
    dup2(target, STDOUT_FILENO);
    close(target);
    if (path.empty()) return true;
    // The demo writes through stdout; a stream of ours in its place sees every write fail.
    cookie_io_functions_t functions{};
    functions.write = writeConsoleFile;
    if (FILE* watched = fopencookie(nullptr, "w", functions)) {
        stdout = watched; // the stream it replaces is flushed and stays open, unused
        consolePath = path;
    }
    return true;
}

bool checkConsoleWritten(std::string& error) {
    if (consolePath.empty()) return true;
    std::fflush(stdout);
    if (consoleError == 0) return true;
    error = consolePath + ": " + std::strerror(consoleError);
    return false;
}

bool startMessageLog(const std::string& path, std::string& error) {
    // The log collects this run's boxes only.
    FILE* log = std::fopen(path.c_str(), "w");
    if (!log || std::fclose(log) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    setHeadlessMessageLog(path.c_str());
    return true;
}

bool checkMessageLogWritten(std::string& error) {
    if (headlessMessageLogError == 0) return true;
    error = headlessMessageLogPath + ": " + std::strerror(headlessMessageLogError);
    return false;
}
