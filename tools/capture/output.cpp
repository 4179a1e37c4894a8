// Capture outputs: video files through ffmpeg, PNG folders, and their temporary names.
#include "tools/capture/output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "tools/capture/child.h"
#include "tools/capture/stop.h"
#include "tools/capture/yuv.h"
#include "tools/common/imagewrite.h"

// A dot counts only after the last slash: in "clips.v2/take" the dot at 5 lies before the slash at
// 8, so there is no extension. Just A to Z are lowered, whatever the locale, so "A.MP4" gives
// ".mp4".
static std::string lowerExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot);
    for (char& c : e) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return e;
}

// The result is the format name passed on in EncodeJob; "matroska" is what ffmpeg calls .mkv. An
// empty result means an unknown extension, which checkCaptureSettings turns into an error.
std::string containerForPath(const std::string& path) {
    std::string e = lowerExtension(path);
    if (e == ".mp4") return "mp4";
    if (e == ".mkv") return "matroska";
    return "";
}

// Called by the option parser, so that a bad combination is refused early, and again by
// openCaptureOutput before it touches the disk. The format and size tests are for video, while crf
// and fps are tested for PNG as well.
bool checkCaptureSettings(const CaptureSettings& s, std::string& error) {
    if (s.kind == OUTPUT_VIDEO) {
        std::string container = containerForPath(s.path);
        if (container.empty()) {
            error = s.path + ": unknown video format (use a .mp4 or .mkv file, or --png DIR)";
            return false;
        }
        if (s.lossless && container != "matroska") {
            error = s.path + ": --lossless writes FFV1 and FLAC, which need a .mkv file";
            return false;
        }
        // In 4:2:0 one pair of colour samples covers 2x2 pixels, so with a width of 641 the last
        // column would have no partner. FFV1 is given the BGRA pixels as they are and is exempt.
        if (!s.lossless && (s.width % 2 || s.height % 2)) {
            error = "--size " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                    ": H.264 needs an even width and height (or use --lossless with .mkv, or --png)";
            return false;
        }
    }
    if (s.crf < 0 || s.crf > 51) {
        error = "--crf " + std::to_string(s.crf) + ": must be from 0 to 51";
        return false;
    }
    if (s.fps < 1 || s.fps > 1000) {
        error = "--fps " + std::to_string(s.fps) + ": must be from 1 to 1000";
        return false;
    }
    return true;
}

std::string pngFrameName(int64_t number) {
    // %06 sets a minimum width: 42 gives frame-000042.png and 1000000 simply takes seven digits.
    // The longest 64-bit number makes 30 characters, which fits with its terminator.
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(number));
    return name;
}

// Splits off the last name after dropping trailing slashes: "out/take/" gives "out" with base
// "take", "take" gives "." and "/take" gives "/". For "/" itself the base is empty.
static std::string folderOf(const std::string& path, std::string& base) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) {
        base = p;
        return ".";
    }
    base = p.substr(slash + 1);
    return slash == 0 ? "/" : p.substr(0, slash);
}

std::string destinationFolder(const std::string& path) {
    std::string base;
    return folderOf(path, base);
}

// mkdtemp and mkostemp replace the six X, which have to come last. isAbandonedPartial compares the
// part before them, and reserveTemporary subtracts the whole length from the name limit, so a
// change here affects both.
static const char* const PARTIAL_SUFFIX = ".partial-XXXXXX";
static const char* const OWNER_FILE = ".owner"; // in a partial folder: "kavrios-capture PID START"

// When the process started, in clock ticks since boot; -1 when it does not run.
static long long processStartTicks(long long pid) {
    ProcessTimes times{};
    return readProcessTimes(static_cast<pid_t>(pid), times) ? times.startTicks : -1;
}

// Whether name is one that a partial folder of ours holds: frames, the soundtrack, segments and
// their lists, the owner record, and the temporaries of those.
static bool isPartialContent(const std::string& name) {
    // Names are matched by their beginning, with or without an extra dot in front. A new kind of
    // file written into a partial folder has to be added here, or isAbandonedPartial would take
    // the folder for someone else's and keep it.
    for (const char* prefix : {"frame-", "segment", "soundtrack", ".owner"}) {
        std::string p = prefix;
        if (name.compare(0, p.size(), p) == 0 || (name[0] == '.' && name.compare(1, p.size(), p) == 0))
            return true;
    }
    return false;
}

// The partial folder dir/name was left by a capture that has ended without cleaning up: it names
// an owner that no longer runs, and holds nothing a capture does not write.
static bool isAbandonedPartial(const std::string& dir, const std::string& name) {
    // A temporary (".NAME.partial-XXXXXX") or the partial folder of segments (".NAME.partial").
    size_t suffix = std::strlen(PARTIAL_SUFFIX);
    const std::string segments = ".partial";
    // In ".a.mp4.partial-Ab12Cd", 21 characters with a suffix of 15, the nine characters from
    // position 6 are compared with ".partial-". The last six are random and are not looked at.
    bool temporary = name.size() > suffix &&
                     name.compare(name.size() - suffix, suffix - 6, PARTIAL_SUFFIX, suffix - 6) == 0;
    bool segmentFolder = name.size() > segments.size() &&
                         name.compare(name.size() - segments.size(), segments.size(), segments) == 0;
    if (name[0] != '.' || !(temporary || segmentFolder)) return false;
    std::string folder = dir + "/" + name;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link with a fitting name is not taken for a
    // folder and stays.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // O_NOFOLLOW refuses a link in place of the record and O_NONBLOCK keeps open from waiting on a
    // named pipe. The fstat below then insists on a regular file.
    int fd = open((folder + "/" + OWNER_FILE).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // A folder without a record is kept. That also covers the moment in another capture between
    // mkdtemp and recordPartialOwner.
    if (fd < 0) return false;
    // At most 127 bytes are read into the zeroed buffer, so sscanf finds a terminator.
    char text[128] = {};
    ssize_t got = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, text, sizeof text - 1) : -1;
    close(fd);
    long long pid = 0, start = 0;
    if (got <= 0 || std::sscanf(text, "kavrios-capture %lld %lld", &pid, &start) != 2 || pid <= 0)
        return false;
    // Process numbers are reused, so the start time has to match too. For a record of 4321 and
    // 5000, a process 4321 started at 9000 is another one, and an ended process gives -1; both
    // count as gone.
    if (processStartTicks(pid) == start) return false; // its owner still runs
    bool ours = true;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // One foreign name is enough to keep the folder, since removing it would delete a file
            // that no capture wrote.
            if (n != "." && n != ".." && !isPartialContent(n)) ours = false;
        }
        closedir(d);
    }
    return ours;
}

void removeAbandonedPartials(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    // The names are gathered first and removed after closedir, so the listing does not change
    // while it is being read.
    std::vector<std::string> abandoned;
    while (dirent* e = readdir(d))
        if (isAbandonedPartial(dir, e->d_name)) abandoned.push_back(e->d_name);
    closedir(d);
    for (const std::string& name : abandoned) {
        std::string folder = dir + "/" + name;
        removeTemporary(folder);
        std::fprintf(
            stderr, "kavrios-capture: %s: removed, left behind by a capture that ended without cleaning up\n",
            folder.c_str());
    }
}

// Writes a line such as "kavrios-capture 4321 5000", which isAbandonedPartial reads back with
// sscanf, so the two formats have to stay the same.
bool recordPartialOwner(const std::string& folder, std::string& error) {
    std::string owner = "kavrios-capture " + std::to_string(getpid()) + " " +
                        std::to_string(processStartTicks(getpid())) + "\n";
    std::string path = folder + "/" + OWNER_FILE;
    // An older record goes first, because O_EXCL below insists on creating the file anew. When
    // there is none, unlink fails without effect.
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    bool written = fd >= 0 && write(fd, owner.data(), owner.size()) == static_cast<ssize_t>(owner.size());
    // close stands first in the test so that the file is closed even when the write fell short.
    // Its own failure counts too, since some file systems report write errors only then.
    if ((fd >= 0 && close(fd) != 0) || !written) {
        error = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void forgetPartialOwner(const std::string& folder) {
    // Without the record isAbandonedPartial returns false, so later runs leave the folder alone.
    unlink((folder + "/" + OWNER_FILE).c_str());
}

// On success an empty file or folder exists under temporary and is registered for a stop. It has
// to end in commitTemporary or removeTemporary, which both take it off again. On failure temporary
// keeps its old value.
bool reserveTemporary(const std::string& path, bool folder, std::string& temporary, std::string& error) {
    std::string base;
    std::string dir = folderOf(path, base);
    removeAbandonedPartials(dir);
    // Hidden, in the same folder (so the rename stays on one file system), named after the
    // destination, which tells anyone who finds it after a crash what it was; the destination's
    // name is cut (at a character's start) so that a name near the file system's limit still fits.
    size_t room = NAME_MAX - 1 - std::strlen(PARTIAL_SUFFIX);
    if (base.size() > room) {
        // This cuts by bytes and may split a UTF-8 character. Continuation bytes at the end are
        // dropped below, then the lead byte before them, so both a whole C3 A9 and a lone C3
        // disappear, while an ASCII ending stays.
        base.resize(room);
        while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80) base.pop_back();
        if (!base.empty() && static_cast<unsigned char>(base.back()) >= 0xC0) base.pop_back();
    }
    std::string pattern = dir + "/." + base + PARTIAL_SUFFIX;
    // mkdtemp and mkostemp write the random characters into the buffer they get, so it has to be
    // writable and end in a zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (folder) {
        if (!mkdtemp(name.data())) {
            error = path + ": cannot write: " + std::strerror(errno);
            return false;
        }
        // Who owns it, so that a later run can tell it from one a capture still writes.
        if (!recordPartialOwner(name.data(), error)) {
            error = path + ": " + error;
            removeTemporary(name.data());
            return false;
        }
    } else {
        int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            error = path + ": cannot write: " + std::strerror(errno);
            return false;
        }
        // Just the name is needed from here on: the encoder opens the file again by its path, and
        // the empty file keeps the name taken until then.
        close(fd);
    }
    // mkstemp and mkdtemp make them private; the capture gets the usual permissions.
    mode_t mask = umask(0);
    // Puts back the mask cleared on the line above: umask reports the old value only while setting
    // a new one.
    umask(mask);
    // With a mask of 022 a folder gets 0755 and a file 0644.
    chmod(name.data(), (folder ? 0777 : 0666) & ~mask);
    temporary = name.data();
    keepTemporaryForStop(temporary);
    return true;
}

// Takes a file or a folder and reports no failure. An empty path returns at once, so callers can
// pass a temporaryPath that was not set.
void removeTemporary(const std::string& temporary) {
    if (temporary.empty()) return;
    forgetTemporaryForStop(temporary);
    struct stat st {};
    if (lstat(temporary.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = opendir(temporary.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                // Goes one level deep, which suits a flat partial folder. A subfolder would make
                // this unlink and the later rmdir fail, and so would stay.
                if (n != "." && n != "..") unlink((temporary + "/" + n).c_str());
            }
            closedir(d);
        }
        rmdir(temporary.c_str());
    } else {
        unlink(temporary.c_str());
    }
}

bool commitTemporary(const std::string& temporary, const std::string& path, std::string& error) {
    // A folder is moved over an empty folder of that name only; a file over a file. A folder leaves
    // its owner record behind.
    unlink((temporary + "/" + OWNER_FILE).c_str());
    // The temporary lies in the destination's own folder, so rename swaps it in as one step and
    // the destination does not show a half-written state.
    if (rename(temporary.c_str(), path.c_str()) == 0) {
        forgetTemporaryForStop(temporary);
        return true;
    }
    // The message is built before removeTemporary, whose own system calls could change errno.
    error = path + ": cannot write: " + std::strerror(errno);
    removeTemporary(temporary);
    return false;
}

// A folder that cannot be opened counts as not empty, so checkDestination refuses it.
static bool folderIsEmpty(const std::string& path) {
    DIR* d = opendir(path.c_str());
    if (!d) return false;
    bool empty = true;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") empty = false;
    }
    closedir(d);
    return empty;
}

// Run before the capture starts, so that an unsuitable destination is found now and not at the
// final rename. An existing regular video file passes and is replaced by commitTemporary.
bool checkDestination(const CaptureSettings& s, std::string& error) {
    struct stat st {};
    if (stat(s.path.c_str(), &st) != 0) return true; // made new
    if (s.kind == OUTPUT_VIDEO && !S_ISREG(st.st_mode)) {
        error = s.path + ": exists and is not a regular file";
        return false;
    }
    // A PNG segment writes into a folder that other segments may have begun to fill, so it is
    // exempt from the test for emptiness.
    if (s.kind == OUTPUT_PNG && !s.segment && !(S_ISDIR(st.st_mode) && folderIsEmpty(s.path))) {
        error = s.path + ": exists and is not an empty folder";
        return false;
    }
    return true;
}

// The output carries the soundtrack: a whole capture with music (a segment is the picture only).
static bool hasSound(const CaptureSettings& s) {
    return !s.segment && s.soundFd >= 0;
}

static EncodeJob videoJob(const CaptureSettings& s, const std::string& outputPath) {
    EncodeJob job{};
    job.source = SOURCE_PIPE;
    job.codec = s.lossless ? VIDEO_FFV1 : VIDEO_H264;
    job.width = s.width;
    job.height = s.height;
    job.fps = s.fps;
    job.crf = s.crf;
    job.preset = s.preset;
    job.threads = s.threads;
    job.soundFd = hasSound(s) ? s.soundFd : -1;
    job.firstFrame = s.firstFrame;
    job.frameCount = s.frameCount;
    // Taken from the final path, because the temporary name ends in random characters and has no
    // usable extension.
    job.container = containerForPath(s.path);
    job.outputPath = outputPath;
    return job;
}

bool openCaptureOutput(CaptureOutput& output, const CaptureSettings& settings, const std::string& ffmpeg,
                       std::string& error) {
    // Resets the frame count, timings and temporary path of an earlier use, so an output still
    // open has to be closed or abandoned before this call.
    output = CaptureOutput{};
    output.settings = settings;
    output.ffmpeg = ffmpeg;
    if (!checkCaptureSettings(settings, error) || !checkDestination(settings, error)) return false;
    if (settings.kind == OUTPUT_PNG) {
        // temporaryPath stays empty here, which closeCaptureOutput and removeTemporary take to
        // mean that there is nothing to rename or delete.
        if (settings.segment) return true; // straight into the folder that the whole capture fills
        return reserveTemporary(settings.path, true, output.temporaryPath, error);
    }
    if (!reserveTemporary(settings.path, false, output.temporaryPath, error)) return false;
    // The encoder writes under the reserved name, so the reservation comes first. If it cannot
    // start, the empty file is removed and the path cleared.
    if (!startEncoder(output.encoder, ffmpeg, videoJob(settings, output.temporaryPath), error)) {
        removeTemporary(output.temporaryPath);
        output.temporaryPath.clear();
        return false;
    }
    return true;
}

static bool writePngFrame(CaptureOutput& output, const uint8_t* bgra, int width, int height,
                          std::string& error) {
    auto start = std::chrono::steady_clock::now();
    // BGRA bottom row first into RGB top row first, in one pass.
    output.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // With a height of 1080, y = 0 reads source row 1079, which is the top of the picture.
        const uint8_t* from = bgra + static_cast<size_t>(height - 1 - y) * width * 4;
        uint8_t* to = &output.rgb[static_cast<size_t>(y) * width * 3];
        for (int x = 0; x < width; ++x, from += 4, to += 3) {
            // Red and blue change places and the fourth byte is dropped, which is why from moves
            // by 4 and to by 3.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    const CaptureSettings& s = output.settings;
    std::string folder = s.segment ? s.path : output.temporaryPath;
    // In a whole capture firstFrame cancels out and numbering starts at 0. A segment from frame
    // 600 with numberBase 100 names its sixth frame 600 + 5 - 100 = 505, so segments can share one
    // folder.
    int64_t number = s.firstFrame + output.framesWritten - (s.segment ? s.numberBase : s.firstFrame);
    std::string file = folder + "/" + pngFrameName(number);
    std::string why;
    bool ok = writePng(file.c_str(), width, height, 3, output.rgb.data(), false, &why);
    output.pngSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) error = s.path + ": cannot write " + pngFrameName(number) + ": " + why;
    return ok;
}

// Hands one frame to the encoder: H.264 takes it converted, FFV1 as it is.
static bool writeVideoFrame(CaptureOutput& output, const uint8_t* bgra, int width, int height,
                            std::string& error) {
    if (output.settings.lossless)
        return writeEncoderFrame(output.encoder, bgra, static_cast<size_t>(width) * 4, height, error);
    auto start = std::chrono::steady_clock::now();
    // 4:2:0 takes one and a half bytes per pixel, 3110400 for 1920x1080.
    output.yuv.resize(yuv420FrameSize(width, height));
    convertBgraToYuv420(bgra, width, height, output.yuv.data());
    // The clock is read before the data is written, so time spent waiting for the encoder is not
    // counted as conversion.
    output.convertSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return writeEncoderData(output.encoder, output.yuv.data(), output.yuv.size(), error);
}

bool writeCaptureFrame(CaptureOutput& output, const uint8_t* bgra, int width, int height,
                       std::string& error) {
    const CaptureSettings& s = output.settings;
    // The encoder was started for one size and receives bare pixels, so a frame of another size
    // would shift the picture from there on.
    if (width != s.width || height != s.height) {
        error = "the frame is " + std::to_string(width) + "x" + std::to_string(height) + ", not the " +
                std::to_string(s.width) + "x" + std::to_string(s.height) + " asked for";
        return false;
    }
    // Returning true lets the caller go on presenting frames once the range is full.
    if (output.framesWritten >= s.frameCount) return true; // past the end: nothing more is kept
    if (s.kind == OUTPUT_PNG) {
        if (!writePngFrame(output, bgra, width, height, error)) return false;
    } else if (!writeVideoFrame(output, bgra, width, height, error)) {
        // After a requested stop failEncoder is left out, and error keeps the text of the failed
        // write.
        if (!stopRequested()) failEncoder(output.encoder, error); // how it ended and what it said
        error = s.path + ": " + error;
        return false;
    }
    // Raised after the write, because writePngFrame uses the count as the index of the current
    // frame.
    ++output.framesWritten;
    return true;
}

bool closeCaptureOutput(CaptureOutput& output, std::string& error) {
    const CaptureSettings& s = output.settings;
    bool ok = true;
    if (s.kind == OUTPUT_VIDEO) {
        // error becomes part of the message below, so text from an earlier call must not remain in
        // it.
        error.clear();
        // The order matters: the file is complete only when the encoder has finished, and it is
        // checked only if that went well.
        ok = finishEncoder(output.encoder, error) &&
             checkEncodedFile(output.ffmpeg, output.temporaryPath, output.framesWritten, hasSound(s), error);
        if (!ok) error = s.path + ": " + error;
    }
    // Too few frames make the capture fail even if the file itself passed the check: with 3000 of
    // 3600 frames nothing appears at the destination.
    if (ok && output.framesWritten != s.frameCount) {
        error = s.path + ": the demo ended after " + std::to_string(output.framesWritten) + " of " +
                std::to_string(s.frameCount) + " frames";
        ok = false;
    }
    // The soundtrack goes into the temporary folder before the rename, so the finished folder
    // appears with it inside.
    if (ok && s.kind == OUTPUT_PNG && hasSound(s)) {
        double cpu = 0;
        ok = writeSoundtrackFile(s, output.ffmpeg, output.temporaryPath, cpu, error);
    }
    if (!ok) {
        abandonCaptureOutput(output);
        return false;
    }
    if (output.temporaryPath.empty()) return true;
    ok = commitTemporary(output.temporaryPath, s.path, error);
    // Cleared on success and failure alike, since the temporary has by now been renamed or
    // removed.
    output.temporaryPath.clear();
    return ok;
}

void abandonCaptureOutput(CaptureOutput& output) {
    // The encoder is stopped before its file is deleted, so that it does not go on writing to it.
    // A second call finds an empty path and deletes nothing.
    stopEncoder(output.encoder);
    removeTemporary(output.temporaryPath);
    output.temporaryPath.clear();
}

EncodeJob soundtrackJob(const CaptureSettings& settings, const std::string& container,
                        const std::string& path) {
    EncodeJob job{};
    // There is no picture in this job, so width and height stay 0. The frame range and rate are
    // those of the recording that the sound belongs to.
    job.source = SOURCE_NONE;
    job.codec = settings.lossless ? VIDEO_FFV1 : VIDEO_H264;
    job.fps = settings.fps;
    job.soundFd = settings.soundFd;
    job.firstFrame = settings.firstFrame;
    job.frameCount = settings.frameCount;
    job.container = container;
    job.outputPath = path;
    return job;
}

bool writeSoundtrackFile(const CaptureSettings& settings, const std::string& ffmpeg,
                         const std::string& folder, double& cpuSeconds, std::string& error) {
    EncodeJob job = soundtrackJob(settings, "flac", folder + "/" + SOUNDTRACK_FILE);
    // A successful run is not enough: the file is checked too, with 0 as the frame count and sound
    // required.
    if (runEncoder(ffmpeg, job, cpuSeconds, error) &&
        checkEncodedFile(ffmpeg, job.outputPath, 0, true, error))
        return true;
    error = settings.path + ": writing the soundtrack: " + error;
    return false;
}

uint64_t pathSize(const std::string& path) {
    struct stat st {};
    // A missing path gives 0, the same as an empty file.
    if (stat(path.c_str(), &st) != 0) return 0;
    if (!S_ISDIR(st.st_mode)) return static_cast<uint64_t>(st.st_size);
    uint64_t total = 0;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // Counts regular files one level deep. A file that vanishes between readdir and stat
            // is skipped, so the total can be taken while a capture is running.
            if (n != "." && n != ".." && stat((path + "/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                total += static_cast<uint64_t>(st.st_size);
        }
        closedir(d);
    }
    return total;
}
