// Test pieces around processes and files: run a program and capture what it prints and how it
// ends, temporary folders, whole files written and read.
#pragma once

#include <atomic>
#include <condition_variable>
#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ProgramRun {
    int exitCode; // -1 when the program did not start or did not exit normally
    std::string out, err;
};

// Runs program with args (argv[0] is program) and waits for it. Standard output and standard error
// are captured, or standard output goes to stdoutPath when given (e.g. /dev/full) and out stays
// empty. A program that cannot start gives exitCode -1 and says so in err.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const char* stdoutPath = nullptr);

// Starts program with args (argv[0] is program), its standard output and error going to
// /dev/null, and returns at once with its process id; -1 when it cannot start.
pid_t startProgram(const std::string& program, const std::vector<std::string>& args);
// Waits up to `seconds` for the process started by startProgram to end and gives its wait status
// (see waitpid); one still running then is killed and -1 is returned, so a test fails rather than
// hangs.
int waitForProgram(pid_t pid, double seconds);

// The system's temporary folder with name appended, made unique to this process by its id.
std::string processTempPath(const std::string& name);

// A fresh folder under the system's temporary folder; removeTempDir removes it with all it holds.
std::string makeTempDir();
void removeTempDir(const std::string& dir);

// A fresh folder made by makeTempDir, removed with its files on destruction.
struct TempFolder {
    std::string path;
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // Writes a file into the folder and returns its full path; throws std::runtime_error when it
    // cannot be written, so that the test fails there.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;
};

// A fresh empty folder on every call, all under one folder per process that is removed when the
// process that made it exits (forked children leave it alone).
std::string testFolder();

// Writes bytes as the whole file at path; false, with a line on standard error, when it cannot be
// written completely.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
// The whole file at path; empty when it cannot be read.
std::string readFile(const std::string& path);

// A FIFO made at path (removed on destruction) for tests that a reader refuses it at once. Code
// that wrongly waits in open() for a writer would hang the test: after a few seconds the guard
// opens the FIFO for writing, which releases such a reader, and sets released so the test fails.
struct FifoGuard {
    std::string path;
    std::atomic<bool> released{false};
    explicit FifoGuard(std::string fifoPath);
    ~FifoGuard();
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

  private:
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread watchdog;
};

// The names in folder (hidden ones too, not "." and ".."), sorted; empty when it cannot be read.
std::vector<std::string> namesIn(const std::string& folder);
// Waits up to `seconds` until a hidden name (a writer's temporary) is in folder; false if none came.
bool waitForHiddenName(const std::string& folder, double seconds);

// While it lives, this process and the children it starts cannot make a file larger than `bytes`:
// a write past it fails as on a full disk (EFBIG rather than ENOSPC; SIGXFSZ is ignored meanwhile).
struct FileSizeLimit {
    rlimit old{};
    void (*oldHandler)(int);
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};
