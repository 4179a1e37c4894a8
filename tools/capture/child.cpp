// Starting and waiting for the capture tool's child processes: fork and exec with the death signal
// set in between, and waits that look at the stop flag and at whether the child still works.
#include "tools/capture/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/capture/stop.h"

extern char** environ;

static bool sameVariable(const char* entry, const std::string& assignment) {
    size_t nameLength = assignment.find('=');
    if (nameLength == std::string::npos) return false;
    return std::strncmp(entry, assignment.c_str(), nameLength + 1) == 0;
}

// The child's side of spawnChild, between fork and exec: async-signal-safe calls only. Reports a
// failure by writing errno to report before it ends.
[[noreturn]] static void execChild(const char* program, char* const* argv, char* const* envp,
                                   const ChildStreams& streams, pid_t parent, int report) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127); // the parent ended before the death signal was set
    if (streams.ownGroup) setpgid(0, 0);
    // Every source moved above the targets first, so that no dup2 overwrites a source still to come.
    const int sources[4] = {streams.input, streams.output, streams.error, streams.extra};
    int moved[4] = {-1, -1, -1, -1};
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) {
        if (sources[i] >= 0)
            moved[i] = fcntl(sources[i], F_DUPFD_CLOEXEC, 10);
        else if (i < 3)
            moved[i] = open("/dev/null", (i == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        else
            continue;
        ok = moved[i] >= 0;
    }
    for (int i = 0; i < 4 && ok; ++i)
        if (moved[i] >= 0) ok = dup2(moved[i], i) == i; // dup2's copy stays open across exec
    // The parent ignores SIGPIPE for its own writes; exec gives the signals it handles their default
    // action, and ignored ones stay ignored (nohup). None is blocked.
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (ok) execve(program, argv, envp);
    int failure = ok ? errno : EBADF;
    ssize_t ignored = write(report, &failure, sizeof failure);
    (void)ignored;
    _exit(127);
}

bool spawnChild(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& extraEnvironment, const ChildStreams& streams, pid_t& pid,
                std::string& error) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        bool replaced = false;
        for (const std::string& extra : extraEnvironment) replaced = replaced || sameVariable(*e, extra);
        if (!replaced) envp.push_back(*e);
    }
    for (const std::string& extra : extraEnvironment) envp.push_back(const_cast<char*>(extra.c_str()));
    envp.push_back(nullptr);

    // The child reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = program + ": " + std::strerror(errno);
        pid = -1;
        return false;
    }
    pid_t parent = getpid();
    pid = fork();
    if (pid == 0) execChild(program.c_str(), argv.data(), envp.data(), streams, parent, report[1]);
    int forkError = errno;
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        error = program + ": " + std::strerror(forkError);
        return false;
    }
    keepChildForStop(pid);
    int failure = 0;
    ssize_t got;
    do {
        got = read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        ChildExit ignored{};
        waitChild(pid, ignored, 0);
        error = program + ": " + std::strerror(failure);
        pid = -1;
        return false;
    }
    return true;
}

bool readProcessTimes(pid_t pid, ProcessTimes& times) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[1024];
    ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return false;
    text[got] = '\0';
    // After the command's name in parentheses, which may hold anything: fields 3 (state) to 22.
    const char* at = std::strrchr(text, ')');
    unsigned long long user = 0, system = 0, start = 0;
    if (!at ||
        std::sscanf(at + 1,
                    " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %*d %*d %*d %*d %*d %*d %llu",
                    &user, &system, &start) != 3)
        return false;
    times.cpuTicks = static_cast<long long>(user + system);
    times.startTicks = static_cast<long long>(start);
    return true;
}

// The processor time the process has used, in clock ticks; -1 when it cannot be read.
static long long cpuTicks(pid_t pid) {
    ProcessTimes times{};
    return readProcessTimes(pid, times) ? times.cpuTicks : -1;
}

static double secondsNow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Reaps a child that has ended and fills result.
static void reapChild(pid_t pid, ChildExit& result) {
    result = ChildExit{false, 0, 0.0};
    int status = 0;
    struct rusage usage {};
    pid_t done;
    do {
        done = wait4(pid, &status, 0, &usage);
    } while (done < 0 && errno == EINTR);
    if (done != pid) return;
    result.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                        usage.ru_stime.tv_usec / 1e6;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.code = WTERMSIG(status);
    }
}

bool childHasEnded(pid_t pid) {
    siginfo_t info{};
    int seen;
    do {
        seen = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (seen < 0 && errno == EINTR);
    return seen < 0 || info.si_pid == pid;
}

ChildWait waitChild(pid_t pid, ChildExit& result, double idleSeconds) {
    result = ChildExit{false, 0, 0.0};
    long long lastTicks = cpuTicks(pid);
    double lastWork = secondsNow();
    for (int look = 0;; ++look) {
        // Seen ended without being reaped, so that its pid stays its own until it is forgotten.
        if (childHasEnded(pid)) {
            forgetChildForStop(pid);
            reapChild(pid, result); // leaves `result` as it is for one that cannot be waited for
            return CHILD_ENDED;
        }
        if (stopRequested()) return CHILD_STOP_REQUESTED;
        long long ticks = cpuTicks(pid);
        double now = secondsNow();
        if (ticks != lastTicks) {
            lastTicks = ticks;
            lastWork = now;
        } else if (idleSeconds > 0 && now - lastWork > idleSeconds) {
            return CHILD_IDLE;
        }
        // Quick looks first (most children asked to end do so at once), then every 20 ms.
        timespec pause{0, look < 20 ? 2000000L : 20000000L};
        nanosleep(&pause, nullptr);
    }
}

void killChild(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    ChildExit ignored{};
    waitChild(pid, ignored, 0);
}

std::string describeChildExit(const ChildExit& result) {
    if (result.exited) return "exit code " + std::to_string(result.code);
    if (result.code == 0) return "lost";
    return "killed by signal " + std::to_string(result.code) + " (" + strsignal(result.code) + ")";
}

static bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string findInPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : "";
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (folder.empty()) folder = "."; // an empty entry means the working directory
        std::string candidate = folder + "/" + name;
        if (isExecutableFile(candidate)) return candidate;
        start = end + 1;
    }
    return "";
}
