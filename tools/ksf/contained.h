// Work run in a child process under limits, so that whatever goes wrong there (a crash, an abort,
// memory, processor time or wall time used up) is a failure that the caller reports, never the end
// of the caller. The child hands back bytes through a pipe. Depends on nothing of the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ContainedLimits {
    uint64_t memoryBytes; // the child's address space (and resident memory, watched); 0: no limit
    uint32_t cpuSeconds;  // processor time of the child; 0: no limit
    uint64_t stackBytes;  // the child's stack; 0: as it is
    double wallSeconds;   // the child is ended past this many seconds; 0: no limit
    uint64_t resultBytes; // the largest result taken back; 0: no limit
};

enum ContainedOutcome {
    CONTAINED_DONE,    // the work succeeded: result holds what it made
    CONTAINED_REFUSED, // the work returned false: reason holds its error
    CONTAINED_FAILED,  // the child did not finish: reason says how, as a verb phrase ("crashed:
                       // Segmentation fault", "needed more than 4096 MiB of memory", "took longer
                       // than 600 s", "used more than 300 s of processor time", "was stopped:
                       // Interrupt"), or that it could not start
};

// Runs work in a child process made with fork, with the limits above and no core dump, and waits
// for it. work fills its bytes, or returns false with a one-line reason; an exception it throws
// counts as such a reason. A SIGINT, SIGTERM, SIGHUP or SIGQUIT that this process receives
// meanwhile ends the child at once; then the signal's earlier disposition is restored and the
// signal raised again, so the caller ends as that signal says. The child also ends when this
// process does. The calling process should have no other threads that hold locks the work needs.
ContainedOutcome
runContained(const ContainedLimits& limits,
             const std::function<bool(std::vector<uint8_t>& result, std::string& reason)>& work,
             std::vector<uint8_t>& result, std::string& reason);
