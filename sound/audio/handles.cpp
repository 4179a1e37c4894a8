// Handles and names: one counter for every handle the library gives, the lookups of the tables
// by handle, and how a file name given to the library is spelt.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "sound/audio/internal.h"
#include "sound/bass.h"

namespace audio {

static std::atomic<DWORD> nextHandle{1}; // handles are drawn from one counter, never reused

DWORD newHandle() {
    DWORD handle = nextHandle.fetch_add(1);
    while (handle == 0 || handle == BASS_ERROR_VALUE) handle = nextHandle.fetch_add(1);
    return handle;
}

std::shared_ptr<Stream> findStream(DWORD handle) {
    for (const std::shared_ptr<Stream>& stream : streams)
        if (stream->handle == handle) return stream;
    return nullptr;
}

Voice* findVoice(DWORD handle) {
    for (Voice& voice : voices)
        if (voice.handle == handle) return &voice;
    return nullptr;
}

std::shared_ptr<Sample> findSample(DWORD handle) {
    for (const std::shared_ptr<Sample>& sample : samples)
        if (sample->handle == handle) return sample;
    return nullptr;
}

std::string systemPath(const char* path) {
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

} // namespace audio

using namespace audio;

DWORD BASS_ChannelIsActive(DWORD handle) {
    std::lock_guard<std::mutex> lock(libraryMutex);
    if (!initialised) return BASS_ACTIVE_STOPPED;
    DWORD started = outputRunning ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_PAUSED;
    if (std::shared_ptr<Stream> stream = findStream(handle)) {
        if (stream->decodeOnly)
            return stream->state == STREAM_ENDED ? BASS_ACTIVE_STOPPED : BASS_ACTIVE_PLAYING;
        if (stream->state == STREAM_PAUSED) return BASS_ACTIVE_PAUSED;
        return stream->state == STREAM_PLAYING ? started : BASS_ACTIVE_STOPPED;
    }
    if (findVoice(handle)) return started;
    for (const Voice& voice : voices)
        if (voice.sample->handle == handle) return started;
    return BASS_ACTIVE_STOPPED;
}
