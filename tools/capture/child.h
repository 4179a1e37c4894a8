// Child processes of the capture tool (the ffmpeg encoder, segment renderers): started with
// posix_spawn from an argument vector, never through a shell, and waited for.
// Depends on: POSIX.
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
};

// Starts program (a path, not searched in PATH) with args (args[0] is the name it sees) and the
// parent's environment plus extraEnvironment ("NAME=value", replacing a variable of that name).
// False with the reason in error when it cannot be started.
bool spawnChild(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& extraEnvironment, const ChildStreams& streams, pid_t& pid,
                std::string& error);

// How a child ended, as waitChild reports it.
struct ChildExit {
    bool exited;       // ended by exit (false: by a signal, or not waited for)
    int code;          // exit code, or the signal's number
    double cpuSeconds; // user and system time of the child
};

// Waits for the child to end (retrying after signals). False when it cannot be waited for.
bool waitChild(pid_t pid, ChildExit& result);

// "exit code N" or "killed by signal N (name)".
std::string describeChildExit(const ChildExit& result);

// The first executable file called name in the folders of PATH, or "" when there is none. A name
// holding a slash is taken as a path and returned when it is executable.
std::string findInPath(const std::string& name);
