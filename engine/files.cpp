// Opening named files as regular files only (see files.h).
#include "engine/files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int openRegularFile(const char* path, struct stat* info) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat status;
    const bool statted = fstat(fd, &status) == 0;
    if (!statted || !S_ISREG(status.st_mode)) {
        const int code = !statted ? errno : S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = code;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK); // a regular file reads the same either way
    if (info) *info = status;
    return fd;
}
