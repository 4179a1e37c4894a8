// PNG writing over libpng: rows go straight from the caller's pixels to a checked, buffered file
// writer; the file is made under a temporary name and renamed when complete.
#include "tools/common/pngwrite.h"

#include <png.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// No frame of ours comes near this; a caller's wrong size would otherwise read far past its pixels.
const size_t MAX_FILTERED_BYTES = size_t{1} << 30;
const size_t WRITE_BUFFER_BYTES = size_t{1} << 16;

// Where libpng's output goes: a buffer emptied into fd with every write checked. errorNumber
// keeps the first failure's errno; message keeps libpng's own reason for a failure of its own.
struct Output {
    int fd;
    std::vector<uint8_t> buffer;
    int errorNumber;
    char message[128];
};

// Writes all of bytes to fd; false with errno set on failure.
bool writeAll(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const ssize_t done = write(fd, bytes, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = EIO;
            return false;
        }
        bytes += done;
        size -= size_t(done);
    }
    return true;
}

bool flushOutput(Output& out) {
    if (out.errorNumber) return false;
    if (!writeAll(out.fd, out.buffer.data(), out.buffer.size())) {
        out.errorNumber = errno;
        return false;
    }
    out.buffer.clear();
    return true;
}

void writeData(png_structp png, png_bytep data, size_t length) {
    Output& out = *static_cast<Output*>(png_get_io_ptr(png));
    if (out.buffer.size() + length > WRITE_BUFFER_BYTES && !flushOutput(out)) png_error(png, "write failed");
    if (length >= WRITE_BUFFER_BYTES) {
        if (!writeAll(out.fd, data, length)) {
            out.errorNumber = errno;
            png_error(png, "write failed");
        }
        return;
    }
    out.buffer.insert(out.buffer.end(), data, data + length);
}

void flushData(png_structp) {} // the file is flushed once, after the last chunk

// libpng's failures: the reason is kept and libpng unwinds to the setjmp in encodePng.
void onError(png_structp png, png_const_charp message) {
    Output& out = *static_cast<Output*>(png_get_error_ptr(png));
    if (!out.message[0]) std::snprintf(out.message, sizeof out.message, "%s", message);
}
void onWarning(png_structp, png_const_charp) {}

// Encodes the image into out; false on any failure (out says why).
bool encodePng(Output& out, int width, int height, int channels, const uint8_t* pixels, bool bottomUp) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, onError, onWarning);
    if (!png) {
        std::snprintf(out.message, sizeof out.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Nothing with a destructor lives between here and the end of the encoding: libpng unwinds
    // with longjmp.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (!out.message[0]) std::snprintf(out.message, sizeof out.message, "out of memory");
        return false;
    }
    png_set_write_fn(png, &out, writeData, flushData);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    const size_t rowBytes = size_t(width) * size_t(channels);
    for (int y = 0; y < height; ++y) {
        const int source = bottomUp ? height - 1 - y : y;
        png_write_row(png, const_cast<png_bytep>(pixels + rowBytes * size_t(source)));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return flushOutput(out);
}

// A name beside fileName that no other writer uses: fileName.PID-N.tmp.
std::string temporaryName(const std::string& fileName) {
    static std::atomic<unsigned> counter{0};
    return fileName + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
}

bool fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

} // namespace

bool writePng(const char* fileName, int width, int height, int channels, const uint8_t* pixels, bool bottomUp,
              std::string* error) {
    if (!fileName || !*fileName) return fail(error, "no file name");
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) || !pixels)
        return fail(error, "no image to write");
    const size_t rowBytes = static_cast<size_t>(width) * channels;
    if ((rowBytes + 1) * static_cast<size_t>(height) > MAX_FILTERED_BYTES)
        return fail(error, "image too large to write (over 1 GiB)");

    // A device or FIFO is written to as it is: a rename would replace the node itself. Otherwise the
    // file replaced in the end is the one a link names, so that the link stays.
    struct stat existing {};
    const bool exists = stat(fileName, &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return fail(error, std::strerror(EISDIR));
    const bool direct = exists && !S_ISREG(existing.st_mode);
    std::string target = fileName;
    struct stat link {};
    if (exists && !direct && lstat(fileName, &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = realpath(fileName, nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    const std::string temporary = direct ? target : temporaryName(target);

    Output out{-1, {}, 0, {}};
    out.buffer.reserve(WRITE_BUFFER_BYTES);
    out.fd = direct ? open(temporary.c_str(), O_WRONLY | O_CLOEXEC | O_TRUNC)
                    : open(temporary.c_str(), O_WRONLY | O_CLOEXEC | O_CREAT | O_EXCL, 0666);
    if (out.fd < 0) return fail(error, std::strerror(errno));

    bool written = encodePng(out, width, height, channels, pixels, bottomUp);
    if (close(out.fd) != 0 && written) {
        out.errorNumber = errno;
        written = false;
    }
    if (written && !direct && rename(temporary.c_str(), target.c_str()) != 0) {
        out.errorNumber = errno;
        written = false;
    }
    if (written) return true;
    if (!direct) unlink(temporary.c_str());
    return fail(error, out.errorNumber ? std::strerror(out.errorNumber) : std::string(out.message));
}
