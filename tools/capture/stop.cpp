// The stop signals of a recording: the handler, the watchdog and the undoing of the work.
#include "tools/capture/stop.h"

#include <semaphore.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/capture/output.h"
#include "tools/common/outputfiles.h"

volatile sig_atomic_t stopSignal = 0;

namespace {

const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int MAX_CHILDREN = 128;

sem_t stopArrived;                         // posted by the handler: wakes the watchdog
std::atomic<pid_t> children[MAX_CHILDREN]; // 0: a free slot
std::atomic<bool> ending{false};           // someone is ending the process
std::mutex recordsMutex;                   // guards the two below
std::vector<std::string> temporaries;
std::vector<std::string> emptyFolders; // removed after the temporaries, when empty
std::string subject;

void onStopSignal(int signal) {
    removeOutputTemporaries(); // the output writer's (PNG frames being written): unlink only
    if (stopSignal == 0) {
        stopSignal = signal;
        sem_post(&stopArrived); // async-signal-safe
    }
}

// Kills and reaps every kept child, removes every kept temporary, says so and ends the process by
// the stop signal. Runs on whichever thread got `ending` first.
[[noreturn]] void undoAndEnd() {
    // Every child killed at once: a process with a GL context takes a while to be torn down, and
    // they are torn down side by side.
    std::vector<pid_t> killed;
    for (std::atomic<pid_t>& slot : children) {
        pid_t pid = slot.exchange(0);
        if (pid > 0 && kill(pid, SIGKILL) == 0) killed.push_back(pid);
    }
    std::string name;
    std::vector<std::string> undo, folders;
    {
        std::lock_guard<std::mutex> lock(recordsMutex);
        undo.swap(temporaries);
        folders.swap(emptyFolders);
        name = subject;
    }
    for (const std::string& t : undo) removeTemporary(t);
    // Reaped within a bound, then the temporaries once more, for anything written while they died.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (pid_t pid : killed) {
        while (waitpid(pid, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (const std::string& t : undo) removeTemporary(t);
    for (const std::string& f : folders) rmdir(f.c_str()); // only when empty
    int signal = stopSignal ? stopSignal : SIGTERM;
    // Written straight to the descriptor: standard error's stream may be held by the main thread.
    std::string line = std::string(isatty(STDERR_FILENO) ? "\r\x1b[K" : "") +
                       "kavrios-capture: " + (name.empty() ? "" : name + ": ") + "interrupted by SIG" +
                       sigabbrev_np(signal) + "; nothing was kept\n";
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    // Ended by the signal itself, with its default action (no core file for SIGQUIT).
    struct rlimit noCore {};
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(signal, SIG_DFL);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
    kill(getpid(), signal);
    _exit(128 + signal); // not reached: the signal ends the process
}

// The watchdog: gives the main thread STOP_GRACE_MS to stop on its own, then stops the run itself.
void watch() {
    while (sem_wait(&stopArrived) != 0) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(STOP_GRACE_MS));
    if (!ending.exchange(true)) undoAndEnd();
}

} // namespace

void installStopHandlers() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        sem_init(&stopArrived, 0, 0);
        // The watchdog takes no stop signal itself, so that the handler runs on the main thread,
        // where it interrupts the waits that look at the flag.
        sigset_t all, previous;
        sigemptyset(&all);
        for (int s : STOP_SIGNALS) sigaddset(&all, s);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        std::thread(watch).detach();
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        // A signal that this process was started ignoring (nohup, a background job's SIGINT) stays
        // ignored.
        struct sigaction action {
        }, previousAction{};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        for (int s : STOP_SIGNALS)
            if (sigaction(s, nullptr, &previousAction) == 0 && previousAction.sa_handler != SIG_IGN)
                sigaction(s, &action, nullptr);
    });
}

bool stopRequested() {
    return stopSignal != 0;
}

void keepChildForStop(pid_t pid) {
    for (std::atomic<pid_t>& slot : children) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, pid)) return;
    }
}

void forgetChildForStop(pid_t pid) {
    for (std::atomic<pid_t>& slot : children) {
        pid_t kept = pid;
        if (slot.compare_exchange_strong(kept, 0)) return;
    }
}

void keepTemporaryForStop(const std::string& path) {
    std::lock_guard<std::mutex> lock(recordsMutex);
    temporaries.push_back(path);
}

void forgetTemporaryForStop(const std::string& path) {
    std::lock_guard<std::mutex> lock(recordsMutex);
    temporaries.erase(std::remove(temporaries.begin(), temporaries.end(), path), temporaries.end());
}

void keepEmptyFolderForStop(const std::string& path) {
    std::lock_guard<std::mutex> lock(recordsMutex);
    emptyFolders.push_back(path);
}

void setStopSubject(const std::string& name) {
    std::lock_guard<std::mutex> lock(recordsMutex);
    subject = name;
}

void endStopped() {
    if (!ending.exchange(true)) undoAndEnd();
    for (;;) pause(); // the thread that got there first ends the process
}
