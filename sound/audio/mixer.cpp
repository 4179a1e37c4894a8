// Mixing: the device callback (SDL's audio thread) adds every playing stream and voice into the
// output, keeps their level meters, and queues the end syncs for the notifier; bassMixOutput runs
// the same mixer on the caller's thread. Position and level are read from what it keeps.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "sound/audio/internal.h"
#include "sound/bass.h"

namespace audio {

static const int MIX_CHUNK_FRAMES = 1024; // frames mixed in one pass of the mixer
static const int LEVEL_SEGMENTS_PER_SECOND = 200;

void meterReset(LevelMeter& meter) {
    meter = LevelMeter{};
}

static void meterFinishSegment(LevelMeter& meter) {
    meter.history[meter.nextSegment][0] = meter.current[0];
    meter.history[meter.nextSegment][1] = meter.current[1];
    meter.nextSegment = (meter.nextSegment + 1) % LEVEL_SEGMENTS;
    meter.current[0] = meter.current[1] = 0;
    meter.framesInSegment = 0;
}

// Feeds frames of output (null: that many frames of silence).
static void meterAdd(LevelMeter& meter, const int16_t* pcm, size_t frames) {
    uint32_t segmentFrames = std::max<DWORD>(1, deviceRate / LEVEL_SEGMENTS_PER_SECOND);
    for (size_t i = 0; i < frames; i++) {
        if (pcm) {
            int32_t left = std::abs(static_cast<int32_t>(pcm[i * deviceChannels]));
            int32_t right = std::abs(static_cast<int32_t>(pcm[i * deviceChannels + deviceChannels - 1]));
            meter.current[0] = std::max(meter.current[0], left);
            meter.current[1] = std::max(meter.current[1], right);
        }
        if (++meter.framesInSegment >= segmentFrames) meterFinishSegment(meter);
    }
}

static DWORD meterLevel(const LevelMeter& meter) {
    int32_t left = meter.current[0], right = meter.current[1];
    for (int i = 0; i < LEVEL_SEGMENTS; i++) {
        left = std::max(left, meter.history[i][0]);
        right = std::max(right, meter.history[i][1]);
    }
    return static_cast<DWORD>(left) | (static_cast<DWORD>(right) << 16);
}

// Adds the next frames of a playing stream to mix; ends the stream when its last frame is out.
static void mixStream(Stream& stream, int32_t* mix, size_t frames) {
    size_t capacity = stream.buffer.size() / deviceChannels;
    size_t take = std::min(frames, stream.bufferFrames);
    size_t done = 0;
    while (done < take) {
        size_t run = std::min(take - done, capacity - stream.bufferStart);
        const int16_t* pcm = &stream.buffer[stream.bufferStart * deviceChannels];
        for (size_t i = 0; i < run * deviceChannels; i++) mix[done * deviceChannels + i] += pcm[i];
        meterAdd(stream.meter, pcm, run);
        stream.bufferStart = (stream.bufferStart + run) % capacity;
        stream.bufferFrames -= run;
        done += run;
    }
    stream.playedFrames += take;
    if (take < frames) meterAdd(stream.meter, nullptr, frames - take);
    if (!stream.decodedAll && stream.bufferFrames + DECODE_MIN_FRAMES <= capacity) decodeWanted = true;
    if (stream.decodedAll && stream.bufferFrames == 0) {
        stream.state = STREAM_ENDED;
        for (const Sync& sync : stream.syncs) {
            if (!notifierQuit)
                pendingSyncs.push_back(Notification{sync.handle, sync.proc, stream.handle, sync.user});
        }
    }
}

// Adds the next frames of a voice to mix; false when the voice has played its last frame.
static bool mixVoice(Voice& voice, int32_t* mix, size_t frames) {
    const std::vector<int16_t>& pcm = voice.sample->pcm;
    size_t total = pcm.size() / deviceChannels;
    size_t take = std::min(frames, total - voice.positionFrames);
    const int16_t* from = pcm.data() + voice.positionFrames * deviceChannels;
    for (size_t i = 0; i < take * deviceChannels; i++) mix[i] += from[i];
    meterAdd(voice.meter, from, take);
    voice.positionFrames += take;
    return voice.positionFrames < total;
}

// Mixes every playing channel into out. libraryMutex held.
static void mixLocked(int16_t* out, size_t frames) {
    int32_t mix[MIX_CHUNK_FRAMES * 2];
    bool notify = false;
    while (frames > 0) {
        size_t chunk = std::min<size_t>(frames, MIX_CHUNK_FRAMES);
        size_t count = chunk * deviceChannels;
        std::fill(mix, mix + count, 0);
        for (const std::shared_ptr<Stream>& stream : streams) {
            if (stream->state != STREAM_PLAYING) continue;
            mixStream(*stream, mix, chunk);
            if (stream->state == STREAM_ENDED) notify = true;
        }
        size_t kept = 0;
        for (size_t i = 0; i < voices.size(); i++) {
            if (mixVoice(voices[i], mix, chunk)) {
                if (kept != i) voices[kept] = std::move(voices[i]);
                kept++;
            }
        }
        // Shrinking never frees, and the samples outlive their voices, so this releases no memory.
        voices.erase(voices.begin() + static_cast<ptrdiff_t>(kept), voices.end());
        for (size_t i = 0; i < count; i++) out[i] = static_cast<int16_t>(std::clamp(mix[i], -32768, 32767));
        out += count;
        frames -= chunk;
    }
    if (notify && !pendingSyncs.empty()) notifierWake.notify_one();
}

void SDLCALL audioCallback(void*, Uint8* stream, int length) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        size_t frames = static_cast<size_t>(length) / (2 * deviceChannels);
        mixLocked(reinterpret_cast<int16_t*>(stream), frames);
        wake = decodeWanted;
    }
    if (wake) decoderWake.notify_one();
}

} // namespace audio

using namespace audio;

BOOL bassMixOutput(int16_t* out, DWORD frames) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        if (!initialised) return 0;
        mixLocked(out, frames);
        wake = decodeWanted;
    }
    if (wake) decoderWake.notify_one();
    return 1;
}

DWORD BASS_ChannelGetPosition(DWORD handle) {
    std::lock_guard<std::mutex> lock(libraryMutex);
    uint64_t frames;
    if (std::shared_ptr<Stream> stream = findStream(handle)) {
        frames = stream->playedFrames;
    } else if (Voice* voice = findVoice(handle)) {
        frames = voice->positionFrames;
    } else {
        return BASS_ERROR_VALUE;
    }
    return static_cast<DWORD>(frames * 2 * deviceChannels);
}

DWORD BASS_ChannelGetLevel(DWORD handle) {
    std::lock_guard<std::mutex> lock(libraryMutex);
    if (std::shared_ptr<Stream> stream = findStream(handle)) {
        return stream->state == STREAM_PLAYING && outputRunning ? meterLevel(stream->meter) : 0;
    }
    if (Voice* voice = findVoice(handle)) return outputRunning ? meterLevel(voice->meter) : 0;
    return BASS_ERROR_VALUE;
}
