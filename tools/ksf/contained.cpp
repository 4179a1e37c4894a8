// Contained work in a child process (see contained.h). The child writes one frame to the pipe: a
// status byte (0 done, 1 refused), the length of what follows as 8 bytes, then the result or the
// reason. The parent reads it while it watches the clock, the child's resident memory and its own
// stop signals.
#include "tools/ksf/contained.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CONTAINED_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CONTAINED_SANITIZED 1
#endif
#endif

// Sanitizers call this back before they end a process that they found a fault in; a fuzzer sets
// it to keep the input as a finding of its own. Declared weak: present only in sanitized programs.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int POLL_MILLISECONDS = 20; // how often the clock, the memory and the signals are looked at
const size_t HEADER_BYTES = 9;

volatile sig_atomic_t stopSignal = 0; // the first stop signal received while a child runs

void noteStopSignal(int signal) {
    if (!stopSignal) stopSignal = signal;
}

double secondsNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Writes all of size bytes; false when the pipe fails.
bool writeAll(int fd, const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void setLimit(int resource, uint64_t soft, uint64_t hard) {
    rlimit limit{static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
    setrlimit(resource, &limit);
}

// In the child: limits, signals, then the work and its frame. Never returns.
[[noreturn]] void runChild(int out, pid_t parent, const ContainedLimits& limits,
                           const std::function<bool(std::vector<uint8_t>&, std::string&)>& work) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127); // the parent ended before the line above
    // Every signal as it is by default: a crash ends the child here, whatever handler the parent
    // has, and a sanitizer's report ends it without the parent's callback (a sanitizer's or a
    // fuzzer's report belongs to the parent's own faults).
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP) std::signal(signal, SIG_DFL);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
    setLimit(RLIMIT_CORE, 0, 0);
#ifndef CONTAINED_SANITIZED
    // Sanitizers reserve far more address space than they use; the parent watches the resident
    // memory instead.
    if (limits.memoryBytes) setLimit(RLIMIT_AS, limits.memoryBytes, limits.memoryBytes);
#endif
    if (limits.cpuSeconds) setLimit(RLIMIT_CPU, limits.cpuSeconds, uint64_t{limits.cpuSeconds} + 1);
    if (limits.stackBytes) setLimit(RLIMIT_STACK, limits.stackBytes, limits.stackBytes);

    std::vector<uint8_t> result;
    std::string reason;
    bool done = false;
    try {
        done = work(result, reason);
    } catch (const std::bad_alloc&) {
        reason = "ran out of memory";
    } catch (const std::exception& failure) {
        reason = failure.what();
    } catch (...) {
        reason = "failed";
    }
    if (!done) result.assign(reason.begin(), reason.end());
    uint8_t header[HEADER_BYTES];
    header[0] = done ? 0 : 1;
    const uint64_t length = result.size();
    std::memcpy(header + 1, &length, sizeof length);
    const bool written = writeAll(out, header, sizeof header) && writeAll(out, result.data(), result.size());
    _exit(written ? 0 : 126);
}

// The child's resident memory in bytes, 0 when it cannot be read.
uint64_t residentBytes(pid_t child) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(child));
    FILE* file = std::fopen(path, "r");
    if (!file) return 0;
    unsigned long long size = 0, resident = 0;
    const bool read = std::fscanf(file, "%llu %llu", &size, &resident) == 2;
    std::fclose(file);
    return read ? resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

std::string mebibytes(uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", s);
    return text;
}

} // namespace

ContainedOutcome
runContained(const ContainedLimits& limits,
             const std::function<bool(std::vector<uint8_t>& result, std::string& reason)>& work,
             std::vector<uint8_t>& result, std::string& reason) {
    result.clear();
    reason.clear();
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) {
        reason = std::string("no pipe to a reading process: ") + std::strerror(errno);
        return CONTAINED_FAILED;
    }
    // Stop signals are noted, not acted on, while the child runs; they are blocked across the fork
    // so that the child starts with them set back to their default.
    // A signal that is ignored (SIGHUP under nohup) stays ignored.
    struct sigaction previous[sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0]];
    struct sigaction noting {};
    noting.sa_handler = noteStopSignal;
    sigemptyset(&noting.sa_mask);
    stopSignal = 0;
    for (size_t i = 0; i < sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0]; ++i) {
        sigaction(STOP_SIGNALS[i], nullptr, &previous[i]);
        if (previous[i].sa_handler != SIG_IGN) sigaction(STOP_SIGNALS[i], &noting, nullptr);
    }
    sigset_t stops, unblocked;
    sigemptyset(&stops);
    for (int signal : STOP_SIGNALS) sigaddset(&stops, signal);
    sigprocmask(SIG_BLOCK, &stops, &unblocked);

    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        for (int signal : STOP_SIGNALS) std::signal(signal, SIG_DFL);
        sigprocmask(SIG_SETMASK, &unblocked, nullptr);
        runChild(channel[1], parent, limits, work);
    }
    const int forkError = errno;
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    close(channel[1]);

    ContainedOutcome outcome = CONTAINED_FAILED;
    std::vector<uint8_t> received;
    std::string ended; // why the parent ended the child, when it did
    if (child < 0) {
        reason = std::string("no reading process: ") + std::strerror(forkError);
    } else {
        const double deadline = limits.wallSeconds > 0 ? secondsNow() + limits.wallSeconds : 0;
        bool open = true;
        int status = 0;
        bool reaped = false;
        rusage usage{};
        uint8_t buffer[1 << 16];
        while (!reaped) {
            if (stopSignal) {
                ended = std::string("was stopped: ") + strsignal(stopSignal);
                break;
            }
            if (deadline && secondsNow() > deadline) {
                ended = "took longer than " + seconds(limits.wallSeconds);
                break;
            }
            if (limits.memoryBytes && residentBytes(child) > limits.memoryBytes) {
                ended = "needed more than " + mebibytes(limits.memoryBytes) + " of memory";
                break;
            }
            if (open) {
                pollfd wait{channel[0], POLLIN, 0};
                const int ready = poll(&wait, 1, POLL_MILLISECONDS);
                if (ready < 0 && errno != EINTR) break;
                if (ready <= 0) continue;
                const ssize_t n = read(channel[0], buffer, sizeof buffer);
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                if (n <= 0) {
                    open = false;
                    continue;
                }
                if (limits.resultBytes &&
                    received.size() + static_cast<size_t>(n) > limits.resultBytes + HEADER_BYTES) {
                    ended = "gave a result larger than " + mebibytes(limits.resultBytes);
                    break;
                }
                received.insert(received.end(), buffer, buffer + n);
            } else {
                const pid_t done = wait4(child, &status, WNOHANG, &usage);
                if (done == child) {
                    reaped = true;
                } else if (done < 0 && errno != EINTR) {
                    break;
                } else {
                    poll(nullptr, 0, POLL_MILLISECONDS);
                }
            }
        }
        if (!reaped) {
            kill(child, SIGKILL);
            while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
            }
        }
        uint64_t length = 0;
        if (received.size() >= HEADER_BYTES) std::memcpy(&length, received.data() + 1, sizeof length);
        const bool framed = received.size() >= HEADER_BYTES && length == received.size() - HEADER_BYTES;
        if (!ended.empty()) {
            reason = ended;
        } else if (reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0 && framed) {
            outcome = received[0] == 0 ? CONTAINED_DONE : CONTAINED_REFUSED;
            if (outcome == CONTAINED_DONE)
                result.assign(received.begin() + HEADER_BYTES, received.end());
            else
                reason.assign(received.begin() + HEADER_BYTES, received.end());
        } else if (reaped && WIFSIGNALED(status) &&
                   (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL) && limits.cpuSeconds &&
                   usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1 >=
                       static_cast<time_t>(limits.cpuSeconds)) {
            reason = "used more than " + std::to_string(limits.cpuSeconds) + " s of processor time";
        } else if (reaped && WIFSIGNALED(status)) {
            reason = std::string("crashed: ") + strsignal(WTERMSIG(status));
        } else if (reaped && WIFEXITED(status)) {
            reason = "stopped with exit code " + std::to_string(WEXITSTATUS(status));
        } else {
            reason = "could not be waited for";
        }
    }
    close(channel[0]);

    const int signal = stopSignal;
    for (size_t i = 0; i < sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0]; ++i)
        sigaction(STOP_SIGNALS[i], &previous[i], nullptr);
    if (signal) raise(signal);
    return outcome;
}
