// The console and message-box redirection of a capture run.
#include "tools/capture/redirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/headless/headless.h"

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
    return true;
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
