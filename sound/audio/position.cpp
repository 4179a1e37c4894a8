// Where a stream plays: moving it to another position, pausing and resuming it alone, and its
// length. Runs on the caller's thread; after a move the first frames are decoded here, so that the
// next block the device takes already comes from the new position.
#include <mpg123.h>

#include <memory>
#include <mutex>
#include <vector>

#include "sound/audio/internal.h"
#include "sound/bass.h"

using namespace audio;

namespace {

const size_t SEEK_FIRST_FRAMES = 4096; // decoded at once after a move: 93 ms at 44.1 kHz
const size_t SEEK_READ_BYTES = 16384;  // one read of the decoder
const int SEEK_EMPTY_READS = 64;       // reads that give nothing before the source counts as ended

// Moves the stream's decoder to frame (opening its source again if it was closed at its end) and
// decodes what follows into pcm, up to SEEK_FIRST_FRAMES; atEnd when that was the rest of it.
// False when the source cannot be opened or the frame lies at or beyond its end. decoderMutex held.
bool seekDecoder(Stream& stream, uint64_t frame, DWORD rate, DWORD channels, std::vector<int16_t>& pcm,
                 bool& atEnd) {
    if (!stream.decoder.mpg) {
        std::vector<int16_t> first;
        if (!openDecoder(stream.source, rate, channels, stream.decoder, first)) return false;
    }
    off_t reached = mpg123_seek(stream.decoder.mpg, static_cast<off_t>(frame), SEEK_SET);
    if (reached < 0 || static_cast<uint64_t>(reached) != frame) return false;
    std::vector<unsigned char> bytes(SEEK_READ_BYTES);
    size_t frameBytes = 2 * channels;
    atEnd = false;
    int emptyReads = 0;
    while (pcm.size() / channels < SEEK_FIRST_FRAMES) {
        size_t done = 0;
        size_t want = std::min(bytes.size(), (SEEK_FIRST_FRAMES - pcm.size() / channels) * frameBytes);
        int result = mpg123_read(stream.decoder.mpg, bytes.data(), want, &done);
        const int16_t* samples = reinterpret_cast<const int16_t*>(bytes.data());
        pcm.insert(pcm.end(), samples, samples + done / frameBytes * channels);
        bool goesOn = result == MPG123_OK || result == MPG123_NEW_FORMAT;
        if (goesOn && (done > 0 || ++emptyReads < SEEK_EMPTY_READS)) continue;
        atEnd = true;
        break;
    }
    return !pcm.empty();
}

} // namespace

BOOL BASS_ChannelSetPosition(DWORD handle, DWORD position) {
    std::shared_ptr<Stream> stream;
    DWORD rate, channels;
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        if (!initialised) return 0;
        stream = findStream(handle);
        if (!stream || stream->decodeOnly) return 0; // read by BASS_ChannelGetData, which keeps no ring
        rate = deviceRate;
        channels = deviceChannels;
    }
    uint64_t frame = position / (2 * channels);
    std::lock_guard<std::mutex> decoderLock(stream->decoderMutex);
    std::vector<int16_t> pcm;
    bool atEnd = false;
    bool moved = seekDecoder(*stream, frame, rate, channels, pcm, atEnd);
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        if (stream->freed || deviceChannels != channels || deviceRate != rate) return 0;
        if (!moved) return 0;
        startBuffer(*stream, pcm);
        stream->playedFrames = frame;
        stream->decodedAll = atEnd;
        if (stream->state == STREAM_ENDED) stream->state = STREAM_READY;
        decodeWanted = true;
    }
    if (atEnd) closeDecoder(stream->decoder);
    decoderWake.notify_one();
    return 1;
}

BOOL BASS_ChannelPause(DWORD handle) {
    std::lock_guard<std::mutex> lock(libraryMutex);
    std::shared_ptr<Stream> stream = initialised ? findStream(handle) : nullptr;
    if (!stream || stream->decodeOnly || (stream->state != STREAM_PLAYING && stream->state != STREAM_PAUSED))
        return 0;
    stream->state = STREAM_PAUSED;
    return 1;
}

BOOL BASS_ChannelResume(DWORD handle) {
    std::lock_guard<std::mutex> lock(libraryMutex);
    std::shared_ptr<Stream> stream = initialised ? findStream(handle) : nullptr;
    if (!stream || stream->decodeOnly || stream->state == STREAM_ENDED) return 0;
    stream->state = STREAM_PLAYING;
    return 1;
}

DWORD BASS_ChannelGetLength(DWORD handle) {
    StreamSource source;
    DWORD rate, channels;
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        std::shared_ptr<Stream> stream = initialised ? findStream(handle) : nullptr;
        if (!stream) return BASS_ERROR_VALUE;
        source = stream->source;
        rate = deviceRate;
        channels = deviceChannels;
    }
    // A decoder of its own reads the whole source, so the one that plays is not disturbed.
    Decoder scan;
    std::vector<int16_t> first;
    if (!openDecoder(source, rate, channels, scan, first)) return BASS_ERROR_VALUE;
    off_t frames = mpg123_scan(scan.mpg) == MPG123_OK ? mpg123_length(scan.mpg) : -1;
    closeDecoder(scan);
    if (frames < 0) return BASS_ERROR_VALUE;
    return static_cast<DWORD>(static_cast<uint64_t>(frames) * 2 * channels);
}
