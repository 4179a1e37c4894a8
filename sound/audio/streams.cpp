// MP3 streams: creating one from a file or a memory block, starting it, freeing it, and setting
// its end syncs. Runs on the caller's thread; decoding goes on in decoder.cpp.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sound/audio/internal.h"
#include "sound/bass.h"

using namespace audio;

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags) {
    if (!file || (flags != 0 && flags != BASS_STREAM_DECODE)) return 0;
    DeviceFormat format;
    if (!readDeviceFormat(format)) return 0;
    DWORD rate = format.rate, channels = format.channels;
    uint32_t openedFor = format.generation;
    std::shared_ptr<Stream> stream = std::make_shared<Stream>();
    stream->source.fromMemory = mem != 0;
    if (mem) {
        stream->source.memory = static_cast<const uint8_t*>(file);
    } else {
        stream->source.path = systemPath(static_cast<const char*>(file));
    }
    stream->source.offset = offset;
    stream->source.length = length;
    std::vector<int16_t> firstPcm;
    if (!openDecoder(stream->source, rate, channels, stream->decoder, firstPcm)) return 0;
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        if (!initialised || generation != openedFor) return 0;
        stream->handle = newHandle();
        if (flags == BASS_STREAM_DECODE) {
            stream->decodeOnly = true; // no ring: the decoder thread and the mixer pass it by
            stream->pending.swap(firstPcm);
        } else {
            startBuffer(*stream, firstPcm);
            decodeWanted = true;
        }
        streams.push_back(stream);
    }
    decoderWake.notify_one();
    return stream->handle;
}

BOOL BASS_StreamPlay(HSTREAM handle, BOOL flush, DWORD flags) {
    if (flags != 0) return 0;
    std::shared_ptr<Stream> stream;
    DWORD rate, channels;
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        if (!initialised) return 0;
        stream = findStream(handle);
        if (!stream || stream->decodeOnly) return 0;
        bool started = stream->state == STREAM_PLAYING || stream->state == STREAM_PAUSED;
        if (stream->state == STREAM_READY || (started && !flush)) {
            stream->state = STREAM_PLAYING;
            return 1;
        }
        if (!flush) return 0; // ended: nothing left to go on with
        rate = deviceRate;
        channels = deviceChannels;
    }
    // From the beginning again: a new decoder, so the first frame is checked as at creation.
    std::lock_guard<std::mutex> decoderLock(stream->decoderMutex);
    std::vector<int16_t> firstPcm;
    bool opened = openDecoder(stream->source, rate, channels, stream->decoder, firstPcm);
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        if (stream->freed || deviceChannels != channels || deviceRate != rate) return 0;
        if (!opened) {
            stream->state = STREAM_ENDED;
            return 0;
        }
        startBuffer(*stream, firstPcm);
        stream->state = STREAM_PLAYING;
        decodeWanted = true;
    }
    decoderWake.notify_one();
    return 1;
}

BOOL BASS_StreamFree(HSTREAM handle) {
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        stream = findStream(handle);
        if (!stream) return 0;
        stream->freed = true;
        stream->state = STREAM_ENDED;
        streams.erase(std::find(streams.begin(), streams.end(), stream));
        pendingSyncs.erase(std::remove_if(pendingSyncs.begin(), pendingSyncs.end(),
                                          [handle](const Notification& n) { return n.channel == handle; }),
                           pendingSyncs.end());
    }
    // The decoder thread may be decoding this stream: wait for it, then close the decoder, so that
    // neither the caller's memory block nor the file is read once this returns.
    std::lock_guard<std::mutex> decoderLock(stream->decoderMutex);
    closeDecoder(stream->decoder);
    return 1;
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, DWORD /*param*/, SYNCPROC* proc, DWORD user) {
    if (type != BASS_SYNC_END || !proc) return 0;
    std::lock_guard<std::mutex> lock(libraryMutex);
    std::shared_ptr<Stream> stream = findStream(handle);
    if (!stream) return 0;
    HSYNC sync = newHandle();
    stream->syncs.push_back(Sync{sync, proc, user});
    return sync;
}
