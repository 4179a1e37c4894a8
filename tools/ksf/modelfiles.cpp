// Model files confined to the model's folder (see modelfiles.h).
#include "tools/ksf/modelfiles.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A name given without a folder: what follows the last "/".
std::string bareName(const std::string& normal) {
    const size_t slash = normal.find_last_of('/');
    return slash == std::string::npos ? normal : normal.substr(slash + 1);
}

// "C:/x" and "//server/x" as Windows tools write them: absolute, whatever system reads them.
bool isAbsolute(const std::string& path) {
    const bool drive = path.size() >= 3 &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && path[2] == '/';
    return (!path.empty() && path[0] == '/') || drive;
}

bool climbsOut(const std::string& normal) {
    return normal == ".." || normal.rfind("../", 0) == 0;
}

std::string slashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// Opens relative below the folder without leaving it: the kernel resolves the path beneath the
// folder (no "..", absolute or symbolic link that leads out), or, where it cannot, the real path is
// checked to lie inside the folder's real path and is opened without following a last link. The
// open does not wait. -1 with errno set on failure.
int openBeneath(const std::string& folder, const std::string& relative) {
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const int directory = open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return -1;
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd = static_cast<int>(syscall(SYS_openat2, directory, relative.c_str(), &how, sizeof how));
    const int openError = errno;
    close(directory);
    if (fd >= 0 || (openError != ENOSYS && openError != EPERM)) {
        errno = openError;
        return fd;
    }
    // A kernel (or a sandbox) without openat2.
    char root[PATH_MAX], full[PATH_MAX];
    if (!realpath(folder.empty() ? "." : folder.c_str(), root)) return -1;
    const std::string joined = std::string(root) + "/" + relative;
    if (!realpath(joined.c_str(), full)) return -1;
    const std::string prefix = std::string(root) == "/" ? "/" : std::string(root) + "/";
    if (std::strncmp(full, prefix.c_str(), prefix.size()) != 0) {
        errno = EXDEV;
        return -1;
    }
    fd = open(full, flags | O_NOFOLLOW);
    return fd;
}

// The fallback for a path that leads out of the folder: its file name beside the model.
bool besideTheModel(const ModelFiles& files, const std::string& given, const std::string& normal,
                    std::string& relative, std::string& warning) {
    const std::string bare = bareName(normal);
    if (!bare.empty() && bare != ".." && modelFileExists(files, bare)) {
        relative = bare;
        warning = "'" + given + "' leads out of the model's folder; using '" + bare + "' beside the model";
        return true;
    }
    warning = "'" + given + "' leads out of the model's folder; not followed";
    return false;
}

// The working directory, for paths of which one is absolute and the other not. When it cannot be
// found, a stand-in that no real path starts with: relative paths still compare with each other.
std::string workingFolder() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/\x01");
}

} // namespace

std::string normalModelPath(const std::string& path) {
    const std::string given = slashes(path);
    const bool absolute = !given.empty() && given[0] == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= given.size()) {
        size_t end = given.find('/', start);
        if (end == std::string::npos) end = given.size();
        const std::string part = given.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string normal = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) normal += (i ? "/" : "") + parts[i];
    return normal;
}

bool resolveModelPath(const ModelFiles& files, const std::string& path, std::string& relative,
                      std::string& warning) {
    warning.clear();
    const std::string given = slashes(path);
    const std::string normal = normalModelPath(given);
    if (isAbsolute(given) || climbsOut(normal)) return besideTheModel(files, path, normal, relative, warning);
    relative = normal;
    return true;
}

bool resolveReaderPath(const ModelFiles& files, const std::string& path, std::string& relative,
                       std::string& warning) {
    warning.clear();
    const std::string given = slashes(path);
    std::string folder = slashes(files.folder.empty() ? "." : files.folder);
    std::string full = given;
    if (given.empty() || given[0] != '/' || folder[0] != '/') {
        const std::string here = files.memory ? std::string("/\x01") : workingFolder();
        if (given.empty() || given[0] != '/') full = here + "/" + given;
        if (folder[0] != '/') folder = here + "/" + folder;
    }
    full = normalModelPath(full);
    folder = normalModelPath(folder);
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    if (full.size() > prefix.size() && full.compare(0, prefix.size(), prefix) == 0) {
        relative = full.substr(prefix.size());
        return true;
    }
    return besideTheModel(files, path, full, relative, warning);
}

// Opens relative for reading as a regular file inside the folder; -1 with the reason in error.
static int openModelFile(const ModelFiles& files, const std::string& relative, struct stat& info,
                         std::string& error) {
    if (relative.empty()) {
        error = std::strerror(EISDIR);
        return -1;
    }
    const int fd = openBeneath(files.folder, relative);
    if (fd < 0) {
        error = errno == EXDEV || errno == ELOOP ? "leads out of the model's folder" : std::strerror(errno);
        return -1;
    }
    if (fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        close(fd);
        return -1;
    }
    return fd;
}

bool checkModelFile(const ModelFiles& files, const std::string& relative, std::string& error) {
    if (files.memory) {
        if (files.memory->count(relative)) return true;
        error = std::strerror(ENOENT);
        return false;
    }
    struct stat info;
    const int fd = openModelFile(files, relative, info, error);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool modelFileExists(const ModelFiles& files, const std::string& relative) {
    std::string unused;
    return checkModelFile(files, relative, unused);
}

bool readModelFile(const ModelFiles& files, const std::string& relative, std::vector<uint8_t>& bytes,
                   std::string& error, uint64_t limit) {
    bytes.clear();
    if (files.memory) {
        const auto found = files.memory->find(relative);
        if (found == files.memory->end()) {
            error = std::strerror(ENOENT);
            return false;
        }
        if (found->second.size() > limit) {
            error = "larger than " + std::to_string(limit) + " bytes";
            return false;
        }
        bytes = found->second;
        return true;
    }
    struct stat info;
    const int fd = openModelFile(files, relative, info, error);
    if (fd < 0) return false;
    if (static_cast<uint64_t>(info.st_size) > limit) {
        error = "larger than " + std::to_string(limit) + " bytes";
        close(fd);
        return false;
    }
    try {
        bytes.resize(static_cast<size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        error = std::strerror(ENOMEM);
        close(fd);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            error = got < 0 ? std::strerror(errno) : "the file shrank while it was read";
            close(fd);
            return false;
        }
        done += static_cast<size_t>(got);
    }
    close(fd);
    return true;
}
