// Child processes of the capture tool (the ffmpeg encoder, segment renderers): started from an
// argument vector, never through a shell; they die with their parent; waited for without hanging.
// Depends on: POSIX, Linux (prctl, /proc), tools/capture/stop.h.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Where a child's standard streams go: a descriptor of the parent (-1: /dev/null). The parent keeps
// its own copies; they are duplicated into the child only.
struct ChildStreams {
    int input = -1;
    int output = -1;
    int error = -1;
    int extra = -1;        // becomes the child's descriptor 3 (-1: none)
    bool ownGroup = false; // a process group of its own: the terminal's Ctrl-C and Ctrl-\ reach the
                           // parent only, which stops the child itself
};

// Starts program (a path, not searched in PATH) with args (args[0] is the name it sees) and the
// parent's environment plus extraEnvironment ("NAME=value", replacing a variable of that name),
// with the signals' default handling (those this process was started ignoring stay ignored, as
// nohup wants). The child dies with this process, however it ends
// (SIGKILL included): PR_SET_PDEATHSIG is set between fork and exec, and a child whose parent is
// already gone by then ends at once. It is kept for a stop (keepChildForStop) until it is waited
// for. False with the reason in error when it cannot be started.
bool spawnChild(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& extraEnvironment, const ChildStreams& streams, pid_t& pid,
                std::string& error);

// How a child ended, as waitChild reports it.
struct ChildExit {
    bool exited;       // ended by exit (false: by a signal, or not waited for)
    int code;          // exit code, or the signal's number
    double cpuSeconds; // user and system time of the child
};

enum ChildWait {
    CHILD_ENDED,          // result says how; the child is reaped
    CHILD_IDLE,           // it has used no processor time for idleSeconds and still runs
    CHILD_STOP_REQUESTED, // a stop signal arrived (stopRequested()); it still runs
};

// Waits for the child to end, looking at the stop flag every few milliseconds. idleSeconds > 0 gives
// up on a child that has used no processor time for that long (one stuck on something that never
// comes); 0 waits however long it works. A child that cannot be waited for counts as ended with
// result.exited false and result.code 0.
ChildWait waitChild(pid_t pid, ChildExit& result, double idleSeconds);

// Whether the child has ended, without reaping it (waitChild then says how). True for one that
// cannot be waited for.
bool childHasEnded(pid_t pid);

// Kills the child (SIGKILL) and reaps it.
void killChild(pid_t pid);

// What /proc says of a process: the processor time it has used and when it started, in clock
// ticks since boot. False when there is no such process.
struct ProcessTimes {
    long long cpuTicks;
    long long startTicks;
};
bool readProcessTimes(pid_t pid, ProcessTimes& times);

// "exit code N", "killed by signal N (name)" or "lost".
std::string describeChildExit(const ChildExit& result);

// The first executable file called name in the folders of PATH, or "" when there is none. A name
// holding a slash is taken as a path and returned when it is executable.
std::string findInPath(const std::string& name);
