// runContained: work in a child process whose every way of going wrong comes back as a reason,
// and a stop signal that ends the child with the caller.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process_support.h"
#include "tools/ksf/contained.h"

namespace {

// Limits that the cases below reach soon; the wall clock far from the processor time, so that a
// busy machine does not make one look like the other.
ContainedLimits testLimits(double wallSeconds = 60) {
    ContainedLimits limits{};
    limits.memoryBytes = uint64_t{256} << 20;
    limits.cpuSeconds = 1;
    limits.stackBytes = uint64_t{1} << 20;
    limits.wallSeconds = wallSeconds;
    limits.resultBytes = uint64_t{1} << 20;
    return limits;
}

// Recursion that the compiler cannot turn into a loop.
int deeper(volatile int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    return depth > 100000000 ? frame[0] : deeper(depth + 1) + frame[0];
}

TEST(RunContained, EveryEndOfTheWorkIsAnOutcome) {
    using Work = std::function<bool(std::vector<uint8_t>&, std::string&)>;
    const struct {
        const char* what;
        Work work;
        ContainedOutcome outcome;
        const char* reason;              // what the reason starts with ("" for none)
        const char* sanitized = nullptr; // the same under a sanitizer, where memory is watched
        double wallSeconds = 60;
    } cases[] = {
        {"done",
         [](std::vector<uint8_t>& r, std::string&) {
             return r = {1, 2, 3}, true;
         },
         CONTAINED_DONE, ""},
        {"a large result", [](std::vector<uint8_t>& r, std::string&) { return r.assign(900000, 7), true; },
         CONTAINED_DONE, ""},
        {"refused", [](std::vector<uint8_t>&, std::string& e) { return e = "no such thing", false; },
         CONTAINED_REFUSED, "no such thing"},
        {"an exception",
         [](std::vector<uint8_t>&, std::string&) -> bool { throw std::runtime_error("thrown"); },
         CONTAINED_REFUSED, "thrown"},
        {"out of memory",
         [](std::vector<uint8_t>&, std::string&) {
             std::vector<std::vector<uint8_t>> hoard;
             for (;;) hoard.emplace_back(size_t{1} << 20, 1);
             return true;
         },
         CONTAINED_REFUSED, "ran out of memory", "needed more than 256 MiB of memory"},
        {"a crash", [](std::vector<uint8_t>&, std::string&) { return raise(SIGSEGV), true; },
         CONTAINED_FAILED, "crashed: Segmentation fault"},
        {"an abort", [](std::vector<uint8_t>&, std::string&) { return std::abort(), true; }, CONTAINED_FAILED,
         "crashed: Aborted"},
        {"a stack overflow", [](std::vector<uint8_t>&, std::string&) { return deeper(0) > 0; },
         CONTAINED_FAILED, "crashed: Segmentation fault"},
        {"processor time",
         [](std::vector<uint8_t>&, std::string&) {
             for (volatile uint64_t i = 0;; ++i) {
             }
             return true;
         },
         CONTAINED_FAILED, "used more than 1 s of processor time"},
        {"wall time",
         [](std::vector<uint8_t>&, std::string&) {
             for (;;) pause();
             return true;
         },
         CONTAINED_FAILED, "took longer than 0.5 s", nullptr, 0.5},
        {"too large a result",
         [](std::vector<uint8_t>& r, std::string&) { return r.assign(size_t{3} << 20, 1), true; },
         CONTAINED_FAILED, "gave a result larger than 1 MiB"},
        {"an exit of its own", [](std::vector<uint8_t>&, std::string&) { return _exit(3), true; },
         CONTAINED_FAILED, "stopped with exit code 3"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> result;
        std::string reason;
        const auto start = std::chrono::steady_clock::now();
        const ContainedOutcome outcome = runContained(testLimits(c.wallSeconds), c.work, result, reason);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (c.sanitized && reason.rfind(c.sanitized, 0) == 0) {
            EXPECT_EQ(outcome, CONTAINED_FAILED) << c.what;
        } else {
            EXPECT_EQ(outcome, c.outcome) << c.what << ": " << reason;
            EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.what << ": " << reason;
        }
        EXPECT_LT(seconds, 30.0) << c.what;
        if (c.outcome == CONTAINED_DONE) {
            EXPECT_FALSE(result.empty()) << c.what;
        }
    }
}

// A process that runs contained work which sleeps, and writes the child's id to pidFile first.
pid_t startSleepingWork(const std::string& pidFile) {
    const pid_t runner = fork();
    if (runner == 0) {
        std::vector<uint8_t> result;
        std::string reason;
        ContainedLimits limits = testLimits();
        limits.wallSeconds = 60;
        runContained(
            limits,
            [&](std::vector<uint8_t>&, std::string&) {
                FILE* file = std::fopen(pidFile.c_str(), "w");
                std::fprintf(file, "%d\n", static_cast<int>(getpid()));
                std::fclose(file);
                for (;;) pause();
                return true;
            },
            result, reason);
        _exit(0); // not reached when the signal ends the runner
    }
    return runner;
}

// Whether pid has ended (a zombie waiting for init counts as ended), waiting up to two seconds.
bool processGone(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t name = stat.rfind(')');
        if (stat.empty() || (name != std::string::npos && stat.compare(name, 3, ") Z") == 0)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A stop signal to the caller ends the child at once and then the caller, by that signal; so
// does the caller's end for the child, even by SIGKILL.
TEST(RunContained, SignalsEndTheChildWithTheCaller) {
    TempFolder folder;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL}) {
        const std::string pidFile = folder.path + "/child-" + std::to_string(signal);
        const pid_t runner = startSleepingWork(pidFile);
        int child = 0;
        for (int i = 0; i < 500 && child == 0; ++i) {
            FILE* file = std::fopen(pidFile.c_str(), "r");
            if (file && std::fscanf(file, "%d", &child) != 1) child = 0;
            if (file) std::fclose(file);
            if (child == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GT(child, 0) << strsignal(signal);
        kill(runner, signal);
        const int status = waitForProgram(runner, 5);
        EXPECT_NE(status, -1) << strsignal(signal) << ": the runner did not end";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal) << ": " << status;
        EXPECT_TRUE(processGone(child)) << strsignal(signal) << ": the child lives on";
        if (!processGone(child)) kill(child, SIGKILL);
    }
}

} // namespace
