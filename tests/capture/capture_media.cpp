// Frames, music and media probes for the capture tests.
#include "tests/capture/capture_media.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/process_support.h"

// Makes predictable frames and music for capture tests and reads media files back through ffprobe
// and ffmpeg, so that input and output can be compared. testFrameAsRgb computes the picture,
// makeTestFrame turns it into bottom-up BGRA, and decodeFrames returns frames in the RGB layout of
// the first. The probing functions pick values out of ffprobe's text, while the decoding ones
// share decodeRaw and its temporary file. The last two functions write shell scripts that take the
// place of ffmpeg.
std::vector<uint8_t> testFrameAsRgb(int width, int height, int64_t n) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // Values wrap at 256: x = 100, y = 50, n = 3 gives 333, stored as 77. Every channel
            // depends on n, so neighbouring frames differ at each pixel.
            p[0] = static_cast<uint8_t>((x + y) * 2 + n * 11);
            p[1] = static_cast<uint8_t>(y * 5 + n);
            p[2] = static_cast<uint8_t>(x * 7 + n * 3);
        }
    return rgb;
}

std::vector<uint8_t> makeTestFrame(int width, int height, int64_t n) {
    std::vector<uint8_t> rgb = testFrameAsRgb(width, height, n);
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are flipped: with a height of 4, output row 0 comes from row 3.
            const uint8_t* from = &rgb[(static_cast<size_t>(height - 1 - y) * width + x) * 3];
            uint8_t* to = &bgra[(static_cast<size_t>(y) * width + x) * 4];
            to[0] = from[2], to[1] = from[1], to[2] = from[0], to[3] = 255;
        }
    return bgra;
}

// The left channel rises by one per sample and the right one mirrors it, so a value tells its
// position: 1000 samples run from -500 to 499 on the left. Beyond 65535 samples the values wrap
// and repeat.
std::vector<int16_t> makeTestMusic(int samples) {
    std::vector<int16_t> s(static_cast<size_t>(samples) * 2);
    for (int i = 0; i < samples; ++i) {
        s[2 * i] = static_cast<int16_t>(i - samples / 2);
        s[2 * i + 1] = static_cast<int16_t>(samples / 2 - i);
    }
    return s;
}

// Writes the low byte first, as WAV requires: 44100 becomes 44 AC 00 00 in hexadecimal.
static void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}
static void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v), s += static_cast<char>(v >> 8);
}

bool writeWav(const std::string& path, const std::vector<int16_t>& interleaved) {
    uint32_t bytes = static_cast<uint32_t>(interleaved.size() * 2);
    std::string h = "RIFF";
    // The RIFF size leaves out its own first 8 bytes, so it is the 44-byte header less 8, plus the
    // data: 4000 bytes of samples give 4036.
    put32(h, 36 + bytes);
    h += "WAVEfmt ";
    // Describes 16-bit PCM stereo at 44100 Hz, 4 bytes per sample pair. The rate is fixed here,
    // whatever the samples were made for.
    put32(h, 16), put16(h, 1), put16(h, 2), put32(h, 44100), put32(h, 44100 * 4), put16(h, 4), put16(h, 16);
    h += "data";
    put32(h, bytes);
    std::vector<uint8_t> all(h.begin(), h.end());
    // The samples are copied as they lie in memory, which matches the format on a little-endian
    // machine.
    const uint8_t* d = reinterpret_cast<const uint8_t*>(interleaved.data());
    all.insert(all.end(), d, d + bytes);
    return writeFile(path, all);
}

// Returns a descriptor positioned at the start of the raw samples, or -1 on failure. The caller
// has to close it.
int openSoundtrackOf(const std::vector<int16_t>& interleaved) {
    std::string path = processTempPath("capture_soundtrack.raw");
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(interleaved.data());
    if (!writeFile(path, std::vector<uint8_t>(bytes, bytes + interleaved.size() * 2))) return -1;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The open descriptor keeps the data alive after the name is gone, so no file is left behind
    // once it is closed.
    unlink(path.c_str());
    return fd;
}

// Returns the value of a key in the first such section, or an empty string when either is absent.
static std::string field(const std::string& text, const std::string& section, const std::string& key) {
    size_t at = text.find("[" + section + "]");
    if (at == std::string::npos) return "";
    size_t end = text.find("[/" + section + "]", at);
    // The leading newline demands a whole key, so that width does not match the end of
    // coded_width.
    size_t k = text.find("\n" + key + "=", at);
    // A hit past the closing tag belongs to a later section and must not be taken for this one.
    if (k == std::string::npos || k > end) return "";
    k += key.size() + 2;
    return text.substr(k, text.find('\n', k) - k);
}

bool probeMedia(const std::string& path, MediaInfo& info) {
    info = MediaInfo{};
    ProgramRun v = runProgram("/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                                   "-show_streams", "-show_format", path});
    ProgramRun a =
        runProgram("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_streams", path});
    // A file without sound still passes: ffprobe then succeeds with no stream to print, and
    // audioCodec stays empty.
    if (v.exitCode != 0 || a.exitCode != 0) return false;
    std::string frames = field(v.out, "STREAM", "nb_read_frames");
    if (!frames.empty()) info.videoFrames = std::atoll(frames.c_str());
    info.width = std::atoi(field(v.out, "STREAM", "width").c_str());
    info.height = std::atoi(field(v.out, "STREAM", "height").c_str());
    info.videoCodec = field(v.out, "STREAM", "codec_name");
    info.pixelFormat = field(v.out, "STREAM", "pix_fmt");
    info.duration = std::atof(field(v.out, "FORMAT", "duration").c_str());
    info.audioCodec = field(a.out, "STREAM", "codec_name");
    // Counts samples per channel by decoding the whole track, after conversion to 44100 Hz stereo;
    // hence the division by 2.
    if (!info.audioCodec.empty()) info.audioSamples = static_cast<int64_t>(decodeSamples(path).size() / 2);
    return true;
}

bool videoPacketTimes(const std::string& path, std::vector<int64_t>& times, int64_t& ticksPerSecond) {
    times.clear();
    ticksPerSecond = 0;
    ProgramRun r =
        runProgram("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "stream=time_base:packet=pts", "-of", "default=nw=1", path});
    if (r.exitCode != 0) return false;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        // The offsets 4 and 12 are the lengths of the two prefixes, so parsing starts at the
        // number.
        if (line.rfind("pts=", 0) == 0) times.push_back(std::atoll(line.c_str() + 4));
        if (line.rfind("time_base=1/", 0) == 0) ticksPerSecond = std::atoll(line.c_str() + 12);
    }
    // Packets come in decoding order, which differs from display order when the video has
    // B-frames.
    std::sort(times.begin(), times.end());
    return ticksPerSecond > 0;
}

// Gives an empty result if ffmpeg fails. The temporary file is removed in both cases, so a later
// call cannot read old data.
static std::vector<uint8_t> decodeRaw(const std::string& path, const std::vector<std::string>& format) {
    std::string out = processTempPath("capture_decoded.raw");
    std::vector<std::string> args = {"-v", "error", "-y", "-i", path};
    args.insert(args.end(), format.begin(), format.end());
    args.push_back(out);
    ProgramRun r = runProgram("/usr/bin/ffmpeg", args);
    std::string bytes = r.exitCode == 0 ? readFile(out) : std::string();
    std::remove(out.c_str());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::vector<uint8_t>> decodeFrames(const std::string& path, int width, int height) {
    std::vector<uint8_t> all = decodeRaw(path, {"-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "rgb24"});
    size_t frameBytes = static_cast<size_t>(width) * height * 3;
    std::vector<std::vector<uint8_t>> frames;
    // An incomplete frame at the end is dropped.
    for (size_t at = 0; at + frameBytes <= all.size(); at += frameBytes)
        frames.emplace_back(all.begin() + at, all.begin() + at + frameBytes);
    return frames;
}

std::vector<int16_t> decodeSamples(const std::string& path) {
    std::vector<uint8_t> all =
        decodeRaw(path, {"-map", "0:a:0", "-f", "s16le", "-acodec", "pcm_s16le", "-ac", "2", "-ar", "44100"});
    std::vector<int16_t> samples(all.size() / 2);
    // Joins low and high byte: FE FF in hexadecimal becomes -2.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(all[2 * i] | (all[2 * i + 1] << 8));
    return samples;
}

// Returns the folder rather than the script's path. An existing file named ffmpeg there is
// overwritten.
std::string makeFakeFfmpeg(const std::string& folder, const std::string& body) {
    std::string path = folder + "/ffmpeg";
    std::ofstream script(path);
    script << "#!/bin/sh\n" << body << "\n";
    // Closed before anyone runs it, since buffered text might still be missing and Linux refuses
    // to execute a file open for writing.
    script.close();
    chmod(path.c_str(), 0755);
    return folder;
}

// The script reads the given number of bytes, prints the message to stderr and exits with the
// code. The message stands in single quotes, so it must not contain one.
std::string makeFailingFfmpeg(const std::string& folder, long bytes, const std::string& message, int code) {
    return makeFakeFfmpeg(folder, "head -c " + std::to_string(bytes) + " >/dev/null\necho '" + message +
                                      "' >&2\nexit " + std::to_string(code));
}
