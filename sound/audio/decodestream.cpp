// Decoding streams (BASS_STREAM_DECODE): their sound read on the caller's thread with
// BASS_ChannelGetData, decoded by the same rule as the streams that play.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "sound/audio/internal.h"
#include "sound/bass.h"

using namespace audio;

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
    std::shared_ptr<Stream> stream;
    size_t frameBytes;
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        stream = findStream(handle);
        if (!stream || !stream->decodeOnly || !buffer) return BASS_ERROR_VALUE;
        frameBytes = 2 * deviceChannels;
    }
    std::lock_guard<std::mutex> decoderLock(stream->decoderMutex);
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t wanted = length - length % frameBytes;
    // The frames decoded when the stream was made come first.
    size_t filled = std::min(wanted, stream->pending.size() * sizeof(int16_t));
    std::memcpy(out, stream->pending.data(), filled);
    stream->pending.erase(stream->pending.begin(), stream->pending.begin() + filled / sizeof(int16_t));
    bool atEnd = false;
    if (filled < wanted)
        filled += decodeInto(stream->decoder, out + filled, wanted - filled, frameBytes, atEnd);
    if (atEnd) closeDecoder(stream->decoder); // releases the file once it is read to its end
    bool ended = !stream->decoder.mpg && stream->pending.empty();
    std::lock_guard<std::mutex> lock(libraryMutex);
    if (stream->freed) return BASS_ERROR_VALUE;
    stream->playedFrames += filled / frameBytes;
    if (ended) stream->state = STREAM_ENDED;
    if (filled == 0 && wanted > 0) return BASS_ERROR_VALUE;
    return static_cast<DWORD>(filled);
}
