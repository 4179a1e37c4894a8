// Output files written as sets: hidden temporaries beside their targets, renamed when the whole
// set is written, originals kept on failure, temporaries removed on a signal.
#include "tools/common/outputfiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// ---- the signal handler's table of temporaries -------------------------------------------------

const int MAX_PENDING_OUTPUTS = 1024; // temporaries of one process that exist at the same time
const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

enum SlotState { SLOT_FREE, SLOT_FILLING, SLOT_ARMED, SLOT_COMMITTING };

// One temporary the handler removes: its folder's descriptor and its name in that folder. The
// state is written last when a slot is armed and first when it is released, so the handler only
// ever reads a complete entry.
struct CleanupSlot {
    std::atomic<int> state;
    int folder;
    pid_t owner; // a forked child inherits the table but must not remove its parent's files
    char name[NAME_MAX + 1];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' states");

CleanupSlot cleanupSlots[MAX_PENDING_OUTPUTS];
std::atomic<int> commitsUnderWay{0}; // commits of this process in progress, on any thread
std::atomic<int> deferredSignal{0};  // a signal that came during a commit, raised when it ends
std::once_flag handlersInstalled;

void removeTemporariesNow() {
    const pid_t self = getpid();
    for (CleanupSlot& slot : cleanupSlots)
        if (slot.state.load() == SLOT_ARMED && slot.owner == self) unlinkat(slot.folder, slot.name, 0);
}

void restoreDefaultAndRaise(int signalNumber) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
    raise(signalNumber); // delivered with the default action once the handler returns
}

void onCleanupSignal(int signalNumber) {
    if (commitsUnderWay.load() > 0) {
        deferredSignal.store(signalNumber);
        return;
    }
    const int savedErrno = errno;
    removeTemporariesNow();
    restoreDefaultAndRaise(signalNumber);
    errno = savedErrno;
}

void installCleanupHandlers() {
    for (int signalNumber : CLEANUP_SIGNALS) {
        struct sigaction old {};
        if (sigaction(signalNumber, nullptr, &old) != 0) continue;
        // A signal the program ignores or handles itself is left as it is.
        if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = onCleanupSignal;
        sigfillset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(signalNumber, &action, nullptr);
    }
}

// The cleanup signals blocked in this thread while a temporary is made and entered in the table.
struct SignalsBlocked {
    sigset_t old;
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int signalNumber : CLEANUP_SIGNALS) sigaddset(&set, signalNumber);
        pthread_sigmask(SIG_BLOCK, &set, &old);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

int claimSlot(int folder, const std::string& name) {
    for (int i = 0; i < MAX_PENDING_OUTPUTS; ++i) {
        int expected = SLOT_FREE;
        if (!cleanupSlots[i].state.compare_exchange_strong(expected, SLOT_FILLING)) continue;
        cleanupSlots[i].folder = folder;
        cleanupSlots[i].owner = getpid();
        std::memcpy(cleanupSlots[i].name, name.c_str(), name.size() + 1);
        return i;
    }
    return -1;
}

void setSlot(int slot, SlotState state) {
    if (slot >= 0) cleanupSlots[slot].state.store(state);
}

// ---- names -------------------------------------------------------------------------------------

uint64_t systemRandom() {
    uint64_t value = 0;
    if (getrandom(&value, sizeof value, 0) == sizeof value) return value;
    static std::atomic<uint64_t> counter{0};
    return (uint64_t(time(nullptr)) << 20) ^ (uint64_t(getpid()) << 40) ^ uint64_t(clock()) ^ ++counter;
}

// The first `limit` bytes of name, not cutting a UTF-8 character in two.
std::string cutName(const std::string& name, size_t limit) {
    if (name.size() <= limit) return name;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xc0) == 0x80) --end;
    return name.substr(0, end);
}

// ".NAME-XXXXXX": hidden, beside the target, and never longer than the longest file name.
std::string hiddenName(const std::string& fileName) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const int RANDOM_LETTERS = 6;
    std::string name = "." + cutName(fileName, NAME_MAX - 2 - RANDOM_LETTERS) + "-";
    uint64_t random = outputNameRandom();
    for (int i = 0; i < RANDOM_LETTERS; ++i, random /= 62) name += letters[random % 62];
    return name;
}

void splitPath(const std::string& path, std::string& folder, std::string& fileName) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        fileName = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        fileName = path.substr(slash + 1);
    }
}

// The descriptor of a name that stands for one the program has open: /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N; -1 for any other name.
int standardStreamOf(const std::string& name) {
    if (name == "/dev/stdout") return 1;
    if (name == "/dev/stderr") return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t length = std::strlen(prefix);
        if (name.compare(0, length, prefix) != 0 || name.size() == length || name.size() > length + 9)
            continue;
        int fd = 0;
        for (size_t i = length; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') return -1;
            fd = fd * 10 + (name[i] - '0');
        }
        return fd;
    }
    return -1;
}

// ---- sets --------------------------------------------------------------------------------------

bool fail(std::string& error, int errorNumber) {
    error = std::strerror(errorNumber);
    return false;
}

// The descriptor of folder `path`, shared by the outputs of a set that are written there.
int openFolder(OutputSet& set, const std::string& path, int& errorNumber) {
    const int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        errorNumber = errno;
        return -1;
    }
    struct stat opened {};
    fstat(fd, &opened);
    for (int known : set.folders) {
        struct stat info {};
        if (fstat(known, &info) == 0 && info.st_dev == opened.st_dev && info.st_ino == opened.st_ino) {
            close(fd);
            return known;
        }
    }
    set.folders.push_back(fd);
    return fd;
}

// Makes file's hidden temporary in its folder with O_EXCL (a name that exists, a planted link
// included, is never opened: another name is tried) and enters it in the signal handler's table.
bool createTemporary(OutputFile& file, const struct stat* replaced, std::string& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = hiddenName(file.fileName);
        SignalsBlocked blocked;
        const int slot = claimSlot(file.folder, name);
        if (slot < 0) {
            error = "too many files are being written at once";
            return false;
        }
        // A new file gets what a plain open gives (0666 less the umask); a replaced one gets its
        // predecessor's mode below, so it starts private.
        const int fd = openat(file.folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              replaced ? 0600 : 0666);
        if (fd < 0) {
            const int errorNumber = errno;
            setSlot(slot, SLOT_FREE);
            if (errorNumber == EEXIST) continue;
            return fail(error, errorNumber);
        }
        setSlot(slot, SLOT_ARMED);
        file.fd = fd;
        file.slot = slot;
        file.temporary = name;
        if (replaced) {
            if (replaced->st_uid != geteuid() || replaced->st_gid != getegid())
                (void)!fchown(fd, replaced->st_uid, replaced->st_gid); // as far as this user may
            fchmod(fd, replaced->st_mode & 01777);                     // never set-user or set-group-ID
        }
        return true;
    }
    return fail(error, EEXIST);
}

void removeTemporary(OutputFile& file) {
    if (file.temporary.empty()) return;
    unlinkat(file.folder, file.temporary.c_str(), 0);
    setSlot(file.slot, SLOT_FREE);
    file.slot = -1;
    file.temporary.clear();
}

void closeFolders(OutputSet& set) {
    for (int fd : set.folders) close(fd);
    set.folders.clear();
}

// Opens name for writing where it is (a device, a FIFO or a standard stream).
bool openDirect(OutputFile& file, const std::string& name, std::string& error) {
    file.direct = true;
    const int stream = standardStreamOf(name);
    if (stream >= 0) {
        if (stream == 1) std::fflush(stdout);
        if (stream == 2) std::fflush(stderr);
        file.fd = fcntl(stream, F_DUPFD_CLOEXEC, 3);
        return file.fd >= 0 || fail(error, errno);
    }
    // A FIFO waits here for its reader, as for any program that writes one.
    file.fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0) return fail(error, errno);
    struct stat info {};
    if (fstat(file.fd, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        // Swapped for a file since it was looked at: never written in place.
        close(file.fd);
        file.fd = -1;
        return fail(error, EAGAIN);
    }
    return true;
}

// Sets up file for the target `name`: in place for devices, else a temporary beside the file
// that is finally replaced.
bool prepareOutput(OutputSet& set, OutputFile& file, const std::string& name, std::string& error) {
    if (name.empty()) return fail(error, ENOENT);
    if (standardStreamOf(name) >= 0) return openDirect(file, name, error);

    struct stat info {};
    std::string target = name;
    bool exists = lstat(name.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) return fail(error, errno);
    if (exists && S_ISLNK(info.st_mode)) {
        if (stat(name.c_str(), &info) != 0) {
            if (errno != ENOENT) return fail(error, errno);
            error = "the symbolic link names no file";
            return false;
        }
        if (S_ISREG(info.st_mode)) {
            char* resolved = realpath(name.c_str(), nullptr);
            if (!resolved) return fail(error, errno);
            target = resolved;
            std::free(resolved);
        }
    }
    if (exists && S_ISDIR(info.st_mode)) return fail(error, EISDIR);
    if (exists && !S_ISREG(info.st_mode)) return openDirect(file, name, error);
    if (!exists && name.back() == '/') return fail(error, ENOTDIR);
    // A file that a plain open could not write is not replaced either.
    if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return fail(error, errno);

    std::string folder;
    splitPath(target, folder, file.fileName);
    int errorNumber = 0;
    file.folder = openFolder(set, folder, errorNumber);
    if (file.folder < 0) return fail(error, errorNumber);
    file.replaces = exists;
    return createTemporary(file, exists ? &info : nullptr, error);
}

bool writeAll(int fd, const uint8_t* bytes, size_t size, int& errorNumber) {
    while (size > 0) {
        const ssize_t done = write(fd, bytes, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            errorNumber = done < 0 ? errno : EIO;
            return false;
        }
        bytes += done;
        size -= size_t(done);
    }
    return true;
}

// True when the file `fileName` in folder is a regular file holding exactly size bytes of data.
bool fileHolds(int folder, const std::string& fileName, const void* data, size_t size) {
    const int fd = openat(folder, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool same = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) == size;
    const uint8_t* expected = static_cast<const uint8_t*>(data);
    uint8_t buffer[65536];
    size_t at = 0;
    while (same && at < size) {
        const ssize_t got = read(fd, buffer, std::min(sizeof buffer, size - at));
        if (got < 0 && errno == EINTR) continue;
        same = got > 0 && std::memcmp(buffer, expected + at, size_t(got)) == 0;
        at += got > 0 ? size_t(got) : 0;
    }
    close(fd);
    return same;
}

// The n-th candidate of addUniqueOutputFile: "sky.jpg", then "sky-2.jpg", "sky-3.jpg", ...
std::string numberedName(const std::string& fileName, int n) {
    if (n == 1) return fileName;
    const size_t dot = fileName.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string extension = hasExtension ? fileName.substr(dot) : "";
    const std::string suffix = "-" + std::to_string(n) + extension;
    const std::string stem = hasExtension ? fileName.substr(0, dot) : fileName;
    return cutName(stem, NAME_MAX > suffix.size() ? NAME_MAX - suffix.size() : 0) + suffix;
}

// What findUniqueName found besides an output of the set.
const int NAME_FREE = -2;              // no file there: a new file goes there
const int NAME_HOLDS_THESE_BYTES = -3; // a regular file with exactly the bytes: nothing to write

// The first of fileName, NAME-2, NAME-3, ... in folder that is free or holds exactly size bytes of
// data, in chosen. Returns the index of an output of the set that writes these bytes there,
// NAME_FREE or NAME_HOLDS_THESE_BYTES; -1 when every name is taken (errorNumber 0) or a name
// cannot be looked at (errorNumber set).
int findUniqueName(const OutputSet& set, int folder, const std::string& fileName, const void* data,
                   size_t size, std::string& chosen, int& errorNumber) {
    struct stat folderInfo {};
    fstat(folder, &folderInfo);
    const int MAX_NUMBER = 9999;
    for (int n = 1; n <= MAX_NUMBER; ++n) {
        chosen = numberedName(fileName, n);
        // A name an earlier output of the set takes: the same bytes are that output again.
        int taken = -1;
        for (size_t i = 0; i < set.files.size() && taken < 0; ++i) {
            const OutputFile& other = set.files[i];
            struct stat info {};
            if (!other.direct && other.fileName == chosen && fstat(other.folder, &info) == 0 &&
                info.st_dev == folderInfo.st_dev && info.st_ino == folderInfo.st_ino)
                taken = int(i);
        }
        if (taken >= 0) {
            const OutputFile& other = set.files[size_t(taken)];
            if (other.size == size &&
                fileHolds(folder, other.unchanged ? other.fileName : other.temporary, data, size))
                return taken;
            continue;
        }
        struct stat info {};
        if (fstatat(folder, chosen.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return NAME_FREE;
            errorNumber = errno;
            return -1;
        }
        if (S_ISREG(info.st_mode) && uint64_t(info.st_size) == size && fileHolds(folder, chosen, data, size))
            return NAME_HOLDS_THESE_BYTES;
    }
    return -1;
}

// Renames from over to in folder unless a file is at `to` (EEXIST then).
int renameNoReplace(int folder, const char* from, const char* to) {
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link never replaces either.
    if (linkat(folder, from, folder, to, 0) != 0) return errno;
    unlinkat(folder, from, 0);
    return 0;
}

// How a commit undoes one rename: the original's hidden name, or none when there was none.
struct Undo {
    std::string original; // hidden name holding the file that was at the target; empty: none
    bool renamed = false;
};

// Keeps the file at file's target under a hidden name (a hard link, or, where the file system has
// none, the file itself moved aside just before the rename). Returns the errno of a failure.
int keepOriginal(const OutputFile& file, Undo& undo, bool& movedAside) {
    movedAside = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = hiddenName(file.fileName);
        if (linkat(file.folder, file.fileName.c_str(), file.folder, name.c_str(), 0) == 0) {
            undo.original = name;
            return 0;
        }
        if (errno == EEXIST) continue;
        if (errno == ENOENT) return 0; // nothing there to keep
        if (errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP) return errno;
        const int moved = renameNoReplace(file.folder, file.fileName.c_str(), name.c_str());
        if (moved == EEXIST) continue;
        if (moved == ENOENT) return 0;
        if (moved != 0) return moved;
        undo.original = name;
        movedAside = true;
        return 0;
    }
    return EEXIST;
}

void undoRename(const OutputFile& file, const Undo& undo) {
    if (!undo.original.empty())
        renameat(file.folder, undo.original.c_str(), file.folder, file.fileName.c_str());
    else if (undo.renamed)
        unlinkat(file.folder, file.fileName.c_str(), 0);
}

} // namespace

uint64_t (*outputNameRandom)() = systemRandom;

OutputSet::~OutputSet() {
    if (!done) discardOutputs(*this);
}

int openOutput(OutputSet& set, const std::string& name, std::string& error) {
    set.failed = -1;
    if (set.done) {
        error = "the outputs are already written";
        return -1;
    }
    std::call_once(handlersInstalled, installCleanupHandlers);
    OutputFile file;
    file.name = name;
    if (!prepareOutput(set, file, name, error)) {
        discardOutputs(set);
        set.failed = int(set.files.size());
        return -1;
    }
    set.files.push_back(file);
    return int(set.files.size()) - 1;
}

bool writeOutput(OutputSet& set, int index, const void* data, size_t size) {
    OutputFile& file = set.files[size_t(index)];
    if (file.errorNumber) return false;
    if (file.fd < 0) {
        file.errorNumber = EBADF;
        return false;
    }
    if (!writeAll(file.fd, static_cast<const uint8_t*>(data), size, file.errorNumber)) return false;
    file.size += size;
    return true;
}

bool closeOutput(OutputSet& set, int index, std::string& error) {
    OutputFile& file = set.files[size_t(index)];
    if (file.fd >= 0) {
        if (!file.errorNumber && file.replaces && fsync(file.fd) != 0) file.errorNumber = errno;
        if (close(file.fd) != 0 && !file.errorNumber) file.errorNumber = errno;
        file.fd = -1;
    }
    if (!file.errorNumber) return true;
    const int errorNumber = file.errorNumber;
    discardOutputs(set);
    set.failed = index;
    return fail(error, errorNumber);
}

int addOutputFile(OutputSet& set, const std::string& name, const void* data, size_t size,
                  std::string& error) {
    const int index = openOutput(set, name, error);
    if (index < 0) return -1;
    writeOutput(set, index, data, size);
    return closeOutput(set, index, error) ? index : -1;
}

int addUniqueOutputFile(OutputSet& set, const std::string& name, const void* data, size_t size,
                        std::string& usedName, std::string& error) {
    set.failed = -1;
    if (set.done) {
        error = "the outputs are already written";
        return -1;
    }
    std::call_once(handlersInstalled, installCleanupHandlers);
    std::string folderPath, fileName;
    splitPath(name, folderPath, fileName);
    int errorNumber = fileName.empty() ? EISDIR : 0;
    OutputFile file;
    file.folder = errorNumber ? -1 : openFolder(set, folderPath, errorNumber);
    int found = -1;
    if (file.folder >= 0) {
        found = findUniqueName(set, file.folder, fileName, data, size, file.fileName, errorNumber);
        if (found == -1 && !errorNumber) error = "no free name up to " + file.fileName;
    }
    if (found == -1) {
        if (errorNumber) fail(error, errorNumber);
        discardOutputs(set);
        set.failed = int(set.files.size());
        return -1;
    }
    usedName = name.substr(0, name.size() - fileName.size()) + file.fileName;
    if (found >= 0) return found;
    file.name = usedName;
    if (found == NAME_HOLDS_THESE_BYTES) {
        file.unchanged = true;
        file.size = size;
        set.files.push_back(file);
        return int(set.files.size()) - 1;
    }
    file.noReplace = true;
    if (!createTemporary(file, nullptr, error)) {
        discardOutputs(set);
        set.failed = int(set.files.size());
        return -1;
    }
    set.files.push_back(file);
    const int index = int(set.files.size()) - 1;
    writeOutput(set, index, data, size);
    return closeOutput(set, index, error) ? index : -1;
}

bool commitOutputs(OutputSet& set, std::string& error) {
    set.failed = -1;
    if (set.done) {
        error = "the outputs are already written";
        return false;
    }
    for (size_t i = 0; i < set.files.size(); ++i)
        if (!closeOutput(set, int(i), error)) return false; // the set is discarded

    // From here to the end signals wait: the set is replaced whole or not at all.
    ++commitsUnderWay;
    for (OutputFile& file : set.files) setSlot(file.slot, SLOT_COMMITTING);
    int last = -1; // the last output renamed needs no copy of its original: nothing comes after it
    for (size_t i = 0; i < set.files.size(); ++i)
        if (!set.files[i].temporary.empty()) last = int(i);
    std::vector<Undo> undo(set.files.size());
    int failure = 0;
    for (size_t i = 0; i < set.files.size() && !failure; ++i) {
        OutputFile& file = set.files[i];
        if (file.temporary.empty()) continue;
        bool movedAside = false;
        if (!file.noReplace && int(i) != last) failure = keepOriginal(file, undo[i], movedAside);
        if (!failure)
            failure = file.noReplace
                          ? renameNoReplace(file.folder, file.temporary.c_str(), file.fileName.c_str())
                      : renameat(file.folder, file.temporary.c_str(), file.folder, file.fileName.c_str()) == 0
                          ? 0
                          : errno;
        if (failure) {
            if (movedAside) undoRename(file, undo[i]);
            undo[i] = Undo{};
            set.failed = int(i);
            break;
        }
        undo[i].renamed = true;
        setSlot(file.slot, SLOT_FREE);
        file.slot = -1;
        file.temporary.clear();
    }
    for (size_t i = undo.size(); i-- > 0;) {
        if (failure)
            undoRename(set.files[i], undo[i]);
        else if (!undo[i].original.empty())
            unlinkat(set.files[i].folder, undo[i].original.c_str(), 0);
    }
    if (failure) {
        for (OutputFile& file : set.files) removeTemporary(file);
        error = std::strerror(failure);
    }
    closeFolders(set);
    set.done = true;
    if (--commitsUnderWay == 0) {
        if (const int signalNumber = deferredSignal.exchange(0)) {
            removeTemporariesNow();
            restoreDefaultAndRaise(signalNumber);
        }
    }
    return !failure;
}

void discardOutputs(OutputSet& set) {
    for (OutputFile& file : set.files) {
        if (file.fd >= 0) close(file.fd);
        file.fd = -1;
        removeTemporary(file);
    }
    closeFolders(set);
    set.done = true;
}

bool writeOutputFile(const std::string& name, const void* data, size_t size, std::string& error) {
    OutputSet set;
    return addOutputFile(set, name, data, size, error) >= 0 && commitOutputs(set, error);
}

bool makeOutputFolder(const std::string& path, std::string& error) {
    if (path.empty()) return fail(error, ENOENT);
    size_t at = path.find_first_not_of('/');
    while (at != std::string::npos) {
        const size_t end = path.find('/', at);
        const std::string prefix = path.substr(0, end);
        if (mkdir(prefix.c_str(), 0777) != 0) {
            const int errorNumber = errno;
            struct stat info {};
            if (stat(prefix.c_str(), &info) != 0) return fail(error, errorNumber);
            if (!S_ISDIR(info.st_mode)) return fail(error, ENOTDIR);
        }
        at = end == std::string::npos ? end : path.find_first_not_of('/', end);
    }
    return true;
}

void removeOutputTemporaries() {
    removeTemporariesNow();
}
