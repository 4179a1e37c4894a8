// Opening named files as regular files only (see files.h).
#include "engine/files.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <unistd.h>

// Opens and reads files on condition that they are regular ones, reporting failure as errno codes.
// openRegularFile returns a descriptor that the caller must close, or -1 with errno set.
// readRegularFile builds on it, closes the descriptor itself and returns 0 or the code.
int openRegularFile(const char* path, struct stat* info) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before its type could be checked.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat status;
    const bool statted = fstat(fd, &status) == 0;
    if (!statted || !S_ISREG(status.st_mode)) {
        // Kept in a local because close may overwrite errno.
        const int code = !statted ? errno : S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = code;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK); // a regular file reads the same either way
    if (info) *info = status;
    return fd;
}

int readRegularFile(const char* path, uint64_t offset, uint64_t maxBytes, std::vector<uint8_t>& bytes) {
    bytes.clear();
    struct stat info;
    const int fd = openRegularFile(path, &info);
    if (fd < 0) return errno;
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    // Size 100 and offset 30 leave 70 bytes; an offset at or past the end leaves 0, which succeeds
    // with an empty vector.
    const uint64_t wanted = offset < size ? size - offset : 0;
    int result = 0;
    if (wanted > maxBytes) {
        result = EFBIG;
    } else {
        try {
            bytes.resize(static_cast<size_t>(wanted));
        } catch (const std::bad_alloc&) {
            result = ENOMEM;
        }
    }
    size_t done = 0;
    // pread may deliver less than asked, so reading goes on from done until the vector is full.
    while (result == 0 && done < bytes.size()) {
        const ssize_t got =
            pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            result = errno;
        else if (got == 0)
            result = EIO; // the file shrank under us
        else
            done += static_cast<size_t>(got);
    }
    close(fd);
    // Swapping with an empty vector also frees the memory, which clear would keep, and no partial
    // data reaches the caller.
    if (result != 0) std::vector<uint8_t>().swap(bytes);
    return result;
}
