// The ffmpeg encoder: argument vectors and the child process fed through a pipe.
#include "tools/capture/encoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/capture/child.h"
#include "tools/capture/stop.h"

static std::string fileUrl(const std::string& path) {
    return "file:" + path;
}

// An exact, case-sensitive comparison. The empty string is not a preset here, so a caller that
// lets "" mean the default has to test for that itself.
bool knownPreset(const std::string& name) {
    static const char* const PRESETS[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                          "medium",    "slow",      "slower",   "veryslow", "placebo"};
    for (const char* p : PRESETS)
        if (name == p) return true;
    return false;
}

// addVideoCodec makes the same choice between the preset and the defaults when it builds the
// command line. The two have to change together, or the setting named here is no longer the one
// used.
std::string encoderSetting(const std::string& preset) {
    return preset.empty() ? std::string(DEFAULT_PRESET) + ":" + DEFAULT_X264_OPTIONS : preset;
}

int64_t soundtrackSampleAt(int64_t frame, int fps) {
    // Adding half the divisor before the integer division rounds to the nearest sample, halves
    // upward, for frames from 0 on. Frame 1 at 24 fps lies at sample 1837.5: (88200 + 24) / 48 =
    // 1838. The product is computed in 64 bits because frame is an int64_t; fps must not be 0.
    return (frame * SOUNDTRACK_RATE * 2 + fps) / (2 * static_cast<int64_t>(fps));
}

// Raw PCM has no header, so format, rate and channel count have to stand before the -i they
// describe. Descriptor 3 is where startChild's extra stream is expected to arrive.
static void addSoundInput(std::vector<std::string>& a) {
    // The soundtrack's own samples, exactly as long as the picture: nothing to loop or cut.
    a.insert(a.end(), {"-f", "s16le", "-ar", std::to_string(SOUNDTRACK_RATE), "-ac", "2", "-i", "pipe:3"});
}

// soundInput is ffmpeg's number for the sound's input, counted in the order of the -i options: 1
// behind a picture, 0 when the sound is alone.
static void addSoundOutput(std::vector<std::string>& a, const EncodeJob& job, int soundInput) {
    a.insert(a.end(), {"-map", std::to_string(soundInput) + ":a:0"});
    // Lossless pictures get lossless sound, and a flac container can hold nothing but FLAC.
    if (job.container == "flac" || job.codec == VIDEO_FFV1)
        a.insert(a.end(), {"-c:a", "flac"});
    else
        a.insert(a.end(), {"-c:a", "aac", "-b:a", "192k"});
}

static void addVideoCodec(std::vector<std::string>& a, const EncodeJob& job) {
    if (job.codec == VIDEO_FFV1) {
        // With -g 1 each frame is a key frame that decodes without its neighbours, and -slicecrc
        // stores checksums that let a decoder notice damage. bgr0 keeps the 8-bit colours of the
        // BGRA input and drops only its alpha.
        a.insert(a.end(), {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slicecrc", "1", "-pix_fmt", "bgr0"});
    } else {
        // The frames arrive as BT.709 limited-range yuv420p (yuv.h), as players assume for HD.
        a.insert(a.end(), {"-c:v", "libx264"});
        if (job.preset.empty())
            a.insert(a.end(), {"-preset", DEFAULT_PRESET, "-x264-params", DEFAULT_X264_OPTIONS});
        else
            a.insert(a.end(), {"-preset", job.preset});
        // These tags tell a player how to read the colour values already in the frames. Without
        // them it has to guess the matrix and the range.
        a.insert(a.end(), {"-crf", std::to_string(job.crf), "-colorspace", "bt709", "-color_primaries",
                           "bt709", "-color_trc", "bt709", "-color_range", "tv"});
    }
    if (job.threads > 0) a.insert(a.end(), {"-threads", std::to_string(job.threads)});
}

// The order of the vector matters: ffmpeg applies options to the next file named, so input options
// precede their -i and codec options precede the output path. The order of the inputs also fixes
// the stream numbers used by -map: the picture is input 0 when there is one, and the sound follows
// it.
std::vector<std::string> encoderArguments(const std::string& ffmpeg, const EncodeJob& job) {
    // -xerror: without it ffmpeg reports a failed write of its output (a full disk) and exits 0.
    std::vector<std::string> a = {ffmpeg, "-hide_banner", "-nostats", "-loglevel", "error", "-xerror", "-y"};
    // Sound that is already encoded wins over soundFd, but only when segments are joined. At most
    // one of soundFile and sound is true, so the output never gets two sound tracks.
    bool soundFile = job.source == SOURCE_SEGMENTS && !job.soundFile.empty();
    bool sound = job.soundFd >= 0 && !soundFile;
    if (job.source == SOURCE_PIPE) {
        // Raw video has no header either: ffmpeg cuts the byte stream into frames by this size and
        // format alone. At 1280x720 a frame is 1,382,400 bytes in yuv420p and 3,686,400 in BGRA;
        // one byte too few or too many from the writer shifts all later frames.
        a.insert(a.end(), {"-f", "rawvideo", "-pix_fmt", job.codec == VIDEO_H264 ? "yuv420p" : "bgra",
                           "-video_size", std::to_string(job.width) + "x" + std::to_string(job.height),
                           "-framerate", std::to_string(job.fps), "-i", "pipe:0"});
    } else if (job.source == SOURCE_SEGMENTS) {
        a.insert(a.end(), {"-f", "concat", "-i", fileUrl(job.segmentList)});
    } else {
        // No picture input is added here, so the sound becomes input 0, and ffmpeg is told not to
        // look for keystrokes on standard input.
        a.push_back("-nostdin");
    }
    if (sound) addSoundInput(a);
    if (soundFile) a.insert(a.end(), {"-i", fileUrl(job.soundFile)});
    if (job.source != SOURCE_NONE) a.insert(a.end(), {"-map", "0:v:0"});
    if (job.source == SOURCE_PIPE) addVideoCodec(a, job);
    if (job.source == SOURCE_SEGMENTS) a.insert(a.end(), {"-c:v", "copy"});
    if (sound) addSoundOutput(a, job, job.source == SOURCE_NONE ? 0 : 1);
    if (soundFile) a.insert(a.end(), {"-map", "1:a:0", "-c:a", "copy"});
    // The length is the frames given and the samples trimmed to them (a frame limit here would
    // end the file before the sound encoder has handed over its last packets).
    if (job.container == "mp4") a.insert(a.end(), {"-movflags", "+faststart"});
    // The container is named outright because the output path may be a temporary name whose ending
    // says nothing about the format.
    a.insert(a.end(), {"-f", job.container, fileUrl(job.outputPath)});
    return a;
}

std::string concatList(const std::vector<ConcatEntry>& files) {
    std::string list = "ffconcat version 1.0\n";
    for (const ConcatEntry& f : files) {
        // Single quotes hold everything but a quote, which is closed, escaped and reopened.
        list += "file '";
        // A file named it's.mp4 becomes 'it'\''s.mp4' in the list.
        for (char c : f.file) list += c == '\'' ? std::string("'\\''") : std::string(1, c);
        list += "'\n";
        if (f.microseconds > 0) {
            char duration[48];
            // The fraction is padded to six digits, as 2016683 microseconds must read 2.016683;
            // without the padding it would read 2.16683.
            std::snprintf(duration, sizeof duration, "duration %lld.%06lld\n",
                          static_cast<long long>(f.microseconds / 1000000),
                          static_cast<long long>(f.microseconds % 1000000));
            list += duration;
        }
    }
    return list;
}

std::string encoderSaid(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        // Carriage returns end a line too. The empty piece between "\r" and "\n" is dropped
        // further down.
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // "[libx264 @ 0x55d0c0] " and the like: which part of ffmpeg spoke, at which address.
        while (line.size() > 2 && line[0] == '[') {
            size_t close = line.find("] ");
            // A bracket counts as a prefix only when " @ 0x" comes before its "] ". A missing
            // marker gives npos, which is larger than any position, so a line such as "[info]
            // text" is kept whole.
            if (close == std::string::npos || line.find(" @ 0x") > close) break;
            line.erase(0, close + 2);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // Only neighbouring repeats are merged: a, a, b gives a, b, while a, b, a stays as it is.
        if (!line.empty() && (lines.empty() || lines.back() != line)) lines.push_back(line);
    }
    if (lines.size() > ENCODER_LINES_SHOWN) lines.erase(lines.begin(), lines.end() - ENCODER_LINES_SHOWN);
    std::string said;
    for (const std::string& line : lines) said += (said.empty() ? "" : "; ") + line;
    return said;
}

// What the encoder said last (its standard error's last 4 KB), as encoderSaid gives it.
static std::string lastLogLines(int log) {
    if (log < 0) return "";
    off_t size = lseek(log, 0, SEEK_END);
    if (size <= 0) return "";
    const off_t keep = 4096;
    off_t start = size > keep ? size - keep : 0;
    std::string text(static_cast<size_t>(size - start), '\0');
    ssize_t got = pread(log, &text[0], text.size(), start);
    // A failed read leaves an empty text, and a short one leaves no trailing NUL bytes.
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    // When the kept part has no line break at all, npos + 1 wraps to 0 and nothing is erased, so
    // one very long line is still shown.
    if (start > 0) text.erase(0, text.find('\n') + 1); // a line cut at its start is left out
    return encoderSaid(text);
}

static int makeLogFile(std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kavrios-capture-ffmpeg-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot make a temporary file for ffmpeg's messages: ") + std::strerror(errno);
        return -1;
    }
    // The name goes at once while the descriptor keeps the file alive. The space is freed when the
    // last descriptor is closed, even if this process is killed.
    unlink(name.data());
    return fd;
}

// "60 s", "2.5 s".
static std::string formatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// Takes the descriptor by reference and leaves -1 in it, so closing it a second time does nothing
// and cannot hit a descriptor reused since.
static void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

static bool startChild(EncoderProcess& encoder, const std::string& ffmpeg, const EncodeJob& job,
                       bool withInput, std::string& error) {
    // Overwrites whatever encoder held without closing or waiting for it, so an earlier child must
    // have been finished or stopped first.
    encoder = EncoderProcess{};
    encoder.log = makeLogFile(error);
    if (encoder.log < 0) return false;
    int pipeEnds[2] = {-1, -1};
    if (withInput) {
        // Close-on-exec keeps the write end out of other children. A copy left open in one of them
        // would keep the encoder from ever seeing the end of its input.
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            error = std::string("cannot make a pipe: ") + std::strerror(errno);
            closeFd(encoder.log);
            return false;
        }
        // A larger pipe takes a whole row band per write; the size is only a wish.
        fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20);
        // Only this end stops blocking; the child's read end has its own flags and still waits for
        // data as ffmpeg expects.
        fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
        signal(SIGPIPE, SIG_IGN);
    }
    ChildStreams streams;
    streams.input = pipeEnds[0];
    streams.error = encoder.log;
    // The sound is read from its start: the descriptor's offset is shared with the child.
    if (job.soundFd >= 0 && lseek(job.soundFd, 0, SEEK_SET) == 0) streams.extra = job.soundFd;
    streams.ownGroup = true; // the terminal's Ctrl-C is ours to act on, not the encoder's
    bool started = spawnChild(ffmpeg, encoderArguments(ffmpeg, job), {}, streams, encoder.pid, error);
    // This process must give up its copy of the read end. While a reader exists, writing to a dead
    // encoder's pipe gives no EPIPE, and the failure would show only as a stall.
    closeFd(pipeEnds[0]);
    if (!started) {
        closeFd(pipeEnds[1]);
        closeFd(encoder.log);
        error = "cannot start " + error;
        return false;
    }
    encoder.input = pipeEnds[1];
    return true;
}

bool startEncoder(EncoderProcess& encoder, const std::string& ffmpeg, const EncodeJob& job,
                  std::string& error) {
    return startChild(encoder, ffmpeg, job, job.source == SOURCE_PIPE, error);
}

double encoderStallSeconds() {
    const char* text = std::getenv("KAVRIOS_CAPTURE_STALL_SECONDS");
    double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : DEFAULT_STALL_SECONDS;
}

// Uses the steady clock, so setting the system time neither triggers nor hides a stall.
static double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes parts[0..count) in order. The pipe does not block: a full one is waited on in short steps
// that look at the stop flag and at how long the encoder has taken nothing since lastTaken.
static bool writeParts(EncoderProcess& encoder, iovec* next, int left, double stall,
                       std::chrono::steady_clock::time_point& lastTaken, std::string& error) {
    while (left > 0) {
        ssize_t written = writev(encoder.input, next, left);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) {
            // The stop flag and the stall limit are looked at only while the pipe is full; an
            // encoder that keeps taking data is not interrupted here.
            if (stopRequested()) {
                error = "interrupted";
                return false;
            }
            if (secondsSince(lastTaken) > stall) {
                error = "ffmpeg took no frame data for " + formatSeconds(stall);
                return false;
            }
            pollfd writable{encoder.input, POLLOUT, 0};
            // The result is not needed: the next writev tells whether there is room. The 100 ms
            // limit bounds how late a stop request is noticed.
            poll(&writable, 1, 100);
            continue;
        }
        if (written < 0) {
            error = errno == EPIPE ? std::string("ffmpeg stopped reading frames")
                                   : std::string("cannot send a frame to ffmpeg: ") + std::strerror(errno);
            return false;
        }
        lastTaken = std::chrono::steady_clock::now();
        size_t done = static_cast<size_t>(written);
        // Steps past the parts written whole, then trims the one cut in the middle. With rows of
        // 5120 bytes and 12000 written, two rows are done and the third resumes at byte 1760 with
        // 3360 left. The caller's array is changed in the process.
        while (left > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = static_cast<uint8_t*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    return true;
}

bool writeEncoderFrame(EncoderProcess& encoder, const uint8_t* rows, size_t rowBytes, int height,
                       std::string& error) {
    auto start = std::chrono::steady_clock::now();
    // Shared by all bands of the frame, so the stall limit runs from the last byte taken, not from
    // the start of each band.
    auto lastTaken = start;
    double stall = encoderStallSeconds();
    // The rows go out top row first straight from the caller's buffer, a band of rows per call.
    const int band = std::min(IOV_MAX, 256);
    std::vector<iovec> parts(static_cast<size_t>(band));
    bool ok = true;
    // The last row in memory is the top of the picture. For 720 rows the bands start at rows 719,
    // 463 and 207 and hold 256, 256 and 208 rows.
    for (int top = height - 1; ok && top >= 0; top -= band) {
        int count = std::min(band, top + 1);
        for (int i = 0; i < count; ++i) {
            parts[i].iov_base = const_cast<uint8_t*>(rows + rowBytes * static_cast<size_t>(top - i));
            parts[i].iov_len = rowBytes;
        }
        ok = writeParts(encoder, parts.data(), count, stall, lastTaken, error);
    }
    encoder.pipeSeconds += secondsSince(start);
    return ok;
}

bool writeEncoderData(EncoderProcess& encoder, const uint8_t* data, size_t size, std::string& error) {
    auto start = std::chrono::steady_clock::now();
    auto lastTaken = start;
    iovec part{const_cast<uint8_t*>(data), size};
    bool ok = writeParts(encoder, &part, 1, encoderStallSeconds(), lastTaken, error);
    encoder.pipeSeconds += secondsSince(start);
    return ok;
}

bool finishEncoder(EncoderProcess& encoder, std::string& error) {
    // Must come before the wait: the end of its input is what tells the encoder to flush and
    // finish the file.
    closeFd(encoder.input);
    ChildExit exit{};
    ChildWait waited = CHILD_ENDED;
    if (encoder.pid > 0) waited = waitChild(encoder.pid, exit, encoderStallSeconds());
    if (waited != CHILD_ENDED) {
        killChild(encoder.pid);
        // A cause from an earlier failed write is kept, since it explains more than the timeout
        // that followed.
        if (error.empty())
            error =
                waited == CHILD_STOP_REQUESTED
                    ? "interrupted"
                    : "ffmpeg did no work for " + formatSeconds(encoderStallSeconds()) + " and was stopped";
    }
    encoder.pid = -1;
    encoder.cpuSeconds = exit.cpuSeconds;
    // Read only once the child has ended or been killed, so that its last messages are in the
    // file.
    std::string said = lastLogLines(encoder.log);
    closeFd(encoder.log);
    if (waited == CHILD_ENDED && exit.exited && exit.code == 0 && error.empty()) return true;
    std::string cause = error.empty() ? "ffmpeg failed" : error;
    // How the child ended is told only when it ended by itself; after killChild it would merely
    // describe our own kill.
    error = waited == CHILD_ENDED ? cause + " (" + describeChildExit(exit) + ")" : cause;
    if (!said.empty()) error += ": " + said;
    return false;
}

void failEncoder(EncoderProcess& encoder, std::string& error) {
    closeFd(encoder.input);
    // An encoder that has failed ends at once; one that is stuck does nothing until it is killed.
    ChildExit exit{};
    ChildWait waited = encoder.pid > 0 ? waitChild(encoder.pid, exit, 1.0) : CHILD_ENDED;
    if (waited != CHILD_ENDED) killChild(encoder.pid);
    encoder.pid = -1;
    encoder.cpuSeconds = exit.cpuSeconds;
    if (waited == CHILD_ENDED && (exit.exited || exit.code != 0))
        error += " (" + describeChildExit(exit) + ")";
    std::string said = lastLogLines(encoder.log);
    closeFd(encoder.log);
    if (!said.empty()) error += ": " + said;
}

void stopEncoder(EncoderProcess& encoder) {
    closeFd(encoder.input);
    killChild(encoder.pid);
    encoder.pid = -1;
    closeFd(encoder.log);
}

// ffprobe beside ffmpeg, else in PATH; "" when there is none.
static std::string findProbe(const std::string& ffmpeg) {
    // An ffmpeg given without a folder has no "beside", so only PATH is searched.
    size_t slash = ffmpeg.find_last_of('/');
    std::string beside =
        slash == std::string::npos ? "" : findInPath(ffmpeg.substr(0, slash + 1) + "ffprobe");
    return beside.empty() ? findInPath("ffprobe") : beside;
}

bool checkEncodedFile(const std::string& ffmpeg, const std::string& path, int64_t frames, bool sound,
                      std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || st.st_size == 0) {
        error = "ffmpeg ended as if it had succeeded but wrote nothing";
        return false;
    }
    std::string ffprobe = findProbe(ffmpeg);
    if (ffprobe.empty()) return true; // the size is all that can be told then
    // Every stream's packets counted: the container read through to its end.
    std::string ignored;
    // If either file cannot be made, ffprobe is not run and the size check alone decides; the
    // message in ignored is dropped on purpose.
    int out = makeLogFile(ignored), said = makeLogFile(ignored);
    ChildStreams streams;
    streams.output = out;
    streams.error = said;
    streams.ownGroup = true;
    pid_t pid = -1;
    bool ran = out >= 0 && said >= 0 &&
               spawnChild(ffprobe,
                          {ffprobe, "-v", "error", "-count_packets", "-show_entries",
                           "stream=codec_type,nb_read_packets", "-of", "csv=p=0", fileUrl(path)},
                          {}, streams, pid, ignored);
    ChildExit exit{};
    ChildWait waited = ran ? waitChild(pid, exit, encoderStallSeconds()) : CHILD_ENDED;
    if (waited != CHILD_ENDED) killChild(pid);
    std::string listing;
    off_t size = out >= 0 ? lseek(out, 0, SEEK_END) : 0;
    if (size > 0 && size < (1 << 16)) {
        listing.resize(static_cast<size_t>(size));
        ssize_t got = pread(out, &listing[0], listing.size(), 0);
        listing.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    std::string complaint = lastLogLines(said);
    closeFd(out);
    closeFd(said);
    if (!ran) return true; // no ffprobe to ask after all
    if (waited == CHILD_STOP_REQUESTED) {
        error = "interrupted";
        return false;
    }
    if (waited != CHILD_ENDED || !exit.exited || exit.code != 0) {
        error = "ffmpeg ended as if it had succeeded, but ffprobe cannot read what it wrote" +
                (complaint.empty() ? std::string() : ": " + complaint);
        return false;
    }
    // -1 means no video line was seen, which is told apart from a stream with 0 packets.
    long long videoPackets = -1;
    bool audio = false;
    for (size_t at = 0; at < listing.size();) {
        size_t end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        std::string line = listing.substr(at, end - at);
        at = end + 1;
        // A line such as "video,1500" gives 1500. Only the first video stream counts; later ones
        // do not replace it.
        if (line.compare(0, 6, "video,") == 0 && videoPackets < 0)
            videoPackets = std::atoll(line.c_str() + 6);
        if (line.compare(0, 6, "audio,") == 0) audio = true;
    }
    if (frames > 0 && videoPackets != frames) {
        error = "ffmpeg ended as if it had succeeded, but wrote " +
                (videoPackets < 0 ? std::string("no video") : std::to_string(videoPackets)) + " of " +
                std::to_string(frames) + " frames";
        return false;
    }
    if (sound && !audio) {
        error = "ffmpeg ended as if it had succeeded, but wrote no sound";
        return false;
    }
    return true;
}

bool runEncoder(const std::string& ffmpeg, const EncodeJob& job, double& cpuSeconds, std::string& error) {
    EncoderProcess encoder;
    if (!startChild(encoder, ffmpeg, job, false, error)) return false;
    // finishEncoder treats any text in error as a failure that already happened, so a leftover
    // from the caller would turn a good run into a failed one.
    error.clear();
    bool ok = finishEncoder(encoder, error);
    // Set for a failed run too, but left untouched when the encoder could not be started.
    cpuSeconds = encoder.cpuSeconds;
    return ok;
}
