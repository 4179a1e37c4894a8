// The recording's soundtrack, decoded by the audio library from the demo's music.
#include "tools/capture/soundtrack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "sound/bass.h"
#include "tools/capture/encoder.h"
#include "tools/capture/stop.h"

namespace {

const DWORD CHANNELS = 2;
const size_t CHUNK_FRAMES = 65536; // decoded at a time: 256 KB

// A file with no name in folder (O_TMPFILE, else a name removed at once): nothing is left of it
// however the process ends.
int openUnnamedFile(const std::string& folder) {
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string pattern = folder + "/.kavrios-sound-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.data());
    return fd;
}

bool writeAll(int fd, const int16_t* samples, size_t count) {
    const char* at = reinterpret_cast<const char*>(samples);
    size_t left = count * sizeof(int16_t);
    while (left > 0) {
        ssize_t written = write(fd, at, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        at += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// Why the demo plays this music silent.
std::string whySilent(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
    return path + ": no MP3 sound that can be played in it";
}

HSTREAM openMusic(const std::string& path) {
    return BASS_StreamCreateFile(0, path.c_str(), 0, 0, BASS_STREAM_DECODE);
}

// Writes sample frames [first, end) of the music as it plays, looped, into fd; false with errno
// set when a write fails, or on a stop signal.
bool decodeLooped(HSTREAM stream, const std::string& path, int64_t first, int64_t end, int fd) {
    std::vector<int16_t> chunk(CHUNK_FRAMES * CHANNELS);
    int64_t at = 0; // the music's sample frame since the demo's start
    while (at < end) {
        if (stopRequested()) return false;
        DWORD got = stream ? BASS_ChannelGetData(stream, chunk.data(), DWORD(chunk.size() * sizeof(int16_t)))
                           : BASS_ERROR_VALUE;
        if (got == BASS_ERROR_VALUE && stream) {
            // Played to its end: the demo starts it again from its beginning.
            BASS_StreamFree(stream);
            stream = openMusic(path);
            continue;
        }
        size_t frames = got == BASS_ERROR_VALUE ? CHUNK_FRAMES : got / (CHANNELS * sizeof(int16_t));
        if (got == BASS_ERROR_VALUE) std::fill(chunk.begin(), chunk.end(), 0); // it cannot start again
        int64_t from = std::max(at, first), to = std::min(at + static_cast<int64_t>(frames), end);
        if (from < to &&
            !writeAll(fd, chunk.data() + (from - at) * CHANNELS, static_cast<size_t>(to - from) * CHANNELS))
            return false;
        at += static_cast<int64_t>(frames);
    }
    if (stream) BASS_StreamFree(stream);
    return true;
}

} // namespace

bool makeSoundtrack(const std::string& musicPath, int64_t first, int64_t end, const std::string& folder,
                    Soundtrack& soundtrack, std::string& silence, std::string& error) {
    soundtrack = Soundtrack{};
    silence.clear();
    if (!BASS_Init(0, SOUNDTRACK_RATE, CHANNELS, nullptr)) {
        error = "the audio library cannot start (no audio output, not even SDL's dummy one)";
        return false;
    }
    HSTREAM stream = openMusic(musicPath);
    if (!stream) {
        BASS_Free();
        silence = whySilent(musicPath);
        return true;
    }
    int fd = openUnnamedFile(folder);
    bool ok = fd >= 0 && decodeLooped(stream, musicPath, first, end, fd);
    int failure = errno;
    BASS_Free(); // frees the stream too
    if (!ok) {
        if (fd >= 0) close(fd);
        error = stopRequested() ? "interrupted" : "cannot write: " + std::string(std::strerror(failure));
        return false;
    }
    soundtrack.fd = fd;
    soundtrack.frames = end - first;
    return true;
}

void closeSoundtrack(Soundtrack& soundtrack) {
    if (soundtrack.fd >= 0) close(soundtrack.fd);
    soundtrack = Soundtrack{};
}
