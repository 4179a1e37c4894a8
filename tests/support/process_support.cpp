// Test pieces around processes and files: child programs, temporary folders, whole files.
#include "tests/support/process_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

// Runs child programs through posix_spawn, either to completion with their output captured in
// temporary files or in the background with a deadline, and gives tests folders, whole-file
// access, a guarded FIFO and a file size cap. Captures are ordinary files, so a child that prints
// a lot cannot block on a full pipe while the parent sits in waitpid. A pid from startProgram
// should go to waitForProgram, which reaps it. The folder, FIFO and limit types acquire in the
// constructor and undo in the destructor, while testFolder keeps one static folder and cleans it
// up through atexit.
extern char** environ;

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const char* stdoutPath) {
    static int serial = 0; // tells apart the capture files of one process's runs
    std::string capture = processTempPath("run" + std::to_string(++serial) + "_");
    std::string outPath = capture + "stdout", errPath = capture + "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens these files itself as descriptors 1 and 2, so the parent's own output is
    // untouched. With stdoutPath set, outPath is never created.
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath ? stdoutPath : outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    ProgramRun run{-1, "", ""};
    // posix_spawn returns the error number instead of setting errno, hence strerror(spawned)
    // below. It takes program as a path and does not search PATH.
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.err = "cannot start " + program + ": " + std::strerror(spawned);
        // The redirections may have created the files before the start failed; removing a missing
        // one does no harm.
        std::remove(errPath.c_str());
        std::remove(outPath.c_str());
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code, so exitCode keeps its initial -1.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (!stdoutPath) run.out = readFile(outPath);
    run.err = readFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return run;
}

pid_t startProgram(const std::string& program, const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

int waitForProgram(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        // With WNOHANG the result is 0 while the child still runs, and its pid once it has ended
        // and been reaped.
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        if (ended < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait is short; it reaps the child, which
            // would otherwise stay a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(2000);
    }
}

std::string processTempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("kavrios_" + std::to_string(getpid()) + "_" + name))
        .string();
}

std::string makeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavrios-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

void removeTempDir(const std::string& dir) {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which matters in a destructor and
    // an exit handler.
    std::filesystem::remove_all(dir, ignored);
}

TempFolder::TempFolder() : path(makeTempDir()) {}

TempFolder::~TempFolder() {
    removeTempDir(path);
}

std::string TempFolder::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string file = path + "/" + name;
    if (!writeFile(file, bytes)) throw std::runtime_error("cannot write " + file);
    return file;
}

static std::string removeAtExit; // the folder testFolder made; removed when the test process ends
static pid_t folderOwner = 0;    // the process that made it (forked children leave it alone)

std::string testFolder() {
    if (removeAtExit.empty()) {
        removeAtExit = makeTempDir();
        folderOwner = getpid();
        // A forked child inherits this handler and both statics; without the process id check its
        // exit would delete the folder under its parent.
        std::atexit([] {
            if (getpid() == folderOwner) removeTempDir(removeAtExit);
        });
    }
    static int serial = 0;
    std::string folder = removeAtExit + "/" + std::to_string(++serial);
    if (mkdir(folder.c_str(), 0700) != 0) std::abort();
    return folder;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr;
    if (file) {
        written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fclose flushes buffered bytes, so a full disk may show only here. It stands first in the
        // expression so that the file is closed even after a failed fwrite.
        written = std::fclose(file) == 0 && written;
    }
    if (!written) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return written;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

FifoGuard::FifoGuard(std::string fifoPath) : path(std::move(fifoPath)) {
    if (mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo " + path + ": " + std::strerror(errno));
    // Started last, so a throw from the mkfifo check leaves no thread to join.
    watchdog = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            // The predicate covers spurious wakeups and a stop set before the wait begins. After a
            // release the loop goes on, so a later stuck reader is freed too.
            if (wake.wait_for(lock, std::chrono::seconds(5), [this] { return stopping; })) break;
            // Succeeds only while a reader waits in open(); that reader then reads end of file.
            int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                released = true;
                close(fd);
            }
        }
    });
}

FifoGuard::~FifoGuard() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so the watchdog cannot test the flag, miss the notification and
        // sleep its full 5 seconds.
        stopping = true;
    }
    wake.notify_all();
    watchdog.join();
    unlink(path.c_str());
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code failed;
    // When folder cannot be opened this gives an end iterator, so the loop does not run.
    for (const auto& entry : std::filesystem::directory_iterator(folder, failed))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool waitForHiddenName(const std::string& folder, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : namesIn(folder))
            if (name[0] == '.') return true;
        usleep(1000);
    }
    return false;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process. It is ignored before the limit drops and restored after
    // the limit is lifted, so the two never meet.
    oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    // Only the soft limit changes: an unprivileged process could not raise a lowered hard limit
    // again in the destructor.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}
