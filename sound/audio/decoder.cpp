// Decoding: mpg123 reading a stream's file or memory block, and the decoder thread that keeps
// each stream's ring of decoded frames filled ahead of the mixer.
#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/files.h"
#include "sound/audio/internal.h"

namespace audio {

static const size_t STREAM_BUFFER_FRAMES = 16384; // decoded frames kept ahead per stream: 370 ms
static const size_t FIRST_DECODE_BYTES = 16384;   // enough for one frame in any output format
static const int FIRST_DECODE_TRIES = 64;         // reads before a file counts as holding no frame
static const auto DECODER_IDLE_WAIT = std::chrono::milliseconds(100);

static const int64_t MIN_FRAME_BYTES = 4; // an MPEG audio frame holds at least its header

static std::once_flag mpg123Initialised;

static mpg123_ssize_t readSource(void* handle, void* buffer, size_t bytes) {
    SourceReader* reader = static_cast<SourceReader*>(handle);
    int64_t left = reader->size - reader->position;
    if (left <= 0) return 0;
    size_t count = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(bytes)));
    if (reader->fd < 0) {
        std::memcpy(buffer, reader->memory + reader->position, count);
    } else {
        ssize_t got;
        do {
            got = pread(reader->fd, buffer, count, reader->start + reader->position);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return -1;
        count = static_cast<size_t>(got);
    }
    reader->position += static_cast<int64_t>(count);
    return static_cast<mpg123_ssize_t>(count);
}

static off_t seekSource(void* handle, off_t offset, int whence) {
    SourceReader* reader = static_cast<SourceReader*>(handle);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? reader->position : reader->size;
    int64_t target = base + offset;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    if (target < 0 || target > reader->size) return -1;
    reader->position = target;
    return static_cast<off_t>(target);
}

void closeDecoder(Decoder& decoder) {
    if (decoder.mpg) mpg123_delete(decoder.mpg);
    decoder.mpg = nullptr;
    if (decoder.reader.fd >= 0) close(decoder.reader.fd);
    decoder.reader = SourceReader{-1, nullptr, 0, 0, 0};
}

Stream::~Stream() {
    closeDecoder(decoder);
}

bool openDecoder(const StreamSource& source, DWORD rate, DWORD channels, Decoder& decoder,
                 std::vector<int16_t>& firstPcm) {
    closeDecoder(decoder);
    std::call_once(mpg123Initialised, [] { mpg123_init(); });
    SourceReader& reader = decoder.reader;
    if (source.fromMemory) {
        if (!source.memory || source.length <= 0) return false;
        reader = SourceReader{-1, source.memory + source.offset, source.offset, source.length, 0};
    } else {
        struct stat info;
        int fd = openRegularFile(source.path.c_str(), &info);
        if (fd < 0) return false;
        reader.fd = fd;
        if (source.offset > info.st_size) {
            closeDecoder(decoder);
            return false;
        }
        reader.start = source.offset;
        reader.size = info.st_size - source.offset;
        if (source.length > 0) reader.size = std::min(reader.size, source.length);
    }

    int error = MPG123_OK;
    decoder.mpg = mpg123_new(nullptr, &error);
    mpg123_handle* mpg = decoder.mpg;
    bool ready = mpg && mpg123_param(mpg, MPG123_ADD_FLAGS, MPG123_QUIET, 0) == MPG123_OK &&
                 mpg123_format_none(mpg) == MPG123_OK &&
                 mpg123_format(mpg, static_cast<long>(rate), channels == 2 ? MPG123_STEREO : MPG123_MONO,
                               MPG123_ENC_SIGNED_16) == MPG123_OK &&
                 mpg123_replace_reader_handle(mpg, readSource, seekSource, nullptr) == MPG123_OK;
    // The length an Info (Xing) frame claims sets up gapless decoding, and when the stream is
    // resampled mpg123 walks every claimed frame for it: a damaged count of 2^32 frames costs a
    // minute of work before the first sample. So the stream is first opened without gapless
    // decoding to read the count; one that the stream's bytes cannot hold is not believed.
    long long claimedFrames = 0;
    if (ready) {
        ready = mpg123_param(mpg, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0) == MPG123_OK &&
                mpg123_open_handle(mpg, &decoder.reader) == MPG123_OK;
        long probedRate = 0;
        int probedChannels = 0, probedEncoding = 0;
        if (ready && mpg123_getformat(mpg, &probedRate, &probedChannels, &probedEncoding) == MPG123_OK)
            claimedFrames = mpg123_framelength(mpg);
        mpg123_close(mpg);
        reader.position = 0;
    }
    const bool lengthBelievable = claimedFrames <= reader.size / MIN_FRAME_BYTES;
    ready = ready && mpg123_param(mpg, MPG123_ADD_FLAGS, MPG123_GAPLESS, 0) == MPG123_OK &&
            (lengthBelievable ||
             mpg123_param(mpg, MPG123_ADD_FLAGS, MPG123_IGNORE_STREAMLENGTH, 0) == MPG123_OK) &&
            mpg123_open_handle(mpg, &decoder.reader) == MPG123_OK;
    if (!ready) {
        closeDecoder(decoder);
        return false;
    }

    std::vector<unsigned char> bytes(FIRST_DECODE_BYTES);
    for (int tries = 0; tries < FIRST_DECODE_TRIES; tries++) {
        size_t done = 0;
        int result = mpg123_read(decoder.mpg, bytes.data(), bytes.size(), &done);
        size_t frames = done / (2 * channels);
        if (frames > 0) {
            const int16_t* pcm = reinterpret_cast<const int16_t*>(bytes.data());
            firstPcm.assign(pcm, pcm + frames * channels);
            return true;
        }
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
    }
    closeDecoder(decoder);
    return false;
}

size_t decodeInto(Decoder& decoder, unsigned char* out, size_t bytes, size_t frameBytes, bool& atEnd) {
    size_t filled = 0;
    int emptyReads = 0;
    atEnd = !decoder.mpg;
    while (!atEnd && filled < bytes) {
        size_t done = 0;
        int result = mpg123_read(decoder.mpg, out + filled, bytes - filled, &done);
        filled += done;
        bool goesOn = result == MPG123_OK || result == MPG123_NEW_FORMAT;
        if (goesOn && (done > 0 || ++emptyReads < FIRST_DECODE_TRIES)) continue;
        atEnd = true; // MPG123_DONE, or an error (or a decoder that gives nothing) ends the stream
    }
    return filled - filled % frameBytes;
}

// Appends frames to a stream's ring; the caller made sure there is room. libraryMutex held.
static void pushFrames(Stream& stream, const int16_t* pcm, size_t frames) {
    size_t capacity = stream.buffer.size() / deviceChannels;
    size_t end = (stream.bufferStart + stream.bufferFrames) % capacity;
    size_t first = std::min(frames, capacity - end);
    std::memcpy(&stream.buffer[end * deviceChannels], pcm, first * deviceChannels * sizeof(int16_t));
    std::memcpy(&stream.buffer[0], pcm + first * deviceChannels,
                (frames - first) * deviceChannels * sizeof(int16_t));
    stream.bufferFrames += frames;
}

void startBuffer(Stream& stream, const std::vector<int16_t>& firstPcm) {
    stream.buffer.assign(STREAM_BUFFER_FRAMES * deviceChannels, 0);
    stream.bufferStart = stream.bufferFrames = 0;
    stream.decodedAll = false;
    stream.playedFrames = 0;
    meterReset(stream.meter);
    pushFrames(stream, firstPcm.data(), firstPcm.size() / deviceChannels);
}

// Decodes into the free part of one stream's ring. Runs on the decoder thread.
static void decodeAhead(Stream& stream, std::vector<unsigned char>& scratch) {
    std::lock_guard<std::mutex> decoderLock(stream.decoderMutex);
    if (!stream.decoder.mpg) return;
    size_t freeFrames, frameBytes;
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        if (stream.freed || stream.decodedAll || stream.buffer.empty()) return;
        freeFrames = stream.buffer.size() / deviceChannels - stream.bufferFrames;
        frameBytes = 2 * deviceChannels;
    }
    scratch.resize(freeFrames * frameBytes);
    bool atEnd = false;
    size_t filled = decodeInto(stream.decoder, scratch.data(), scratch.size(), frameBytes, atEnd);
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        if (stream.freed) return;
        pushFrames(stream, reinterpret_cast<const int16_t*>(scratch.data()), filled / frameBytes);
        if (atEnd) stream.decodedAll = true;
    }
    if (atEnd) closeDecoder(stream.decoder); // releases the file as soon as it is read to its end
}

void runDecoder() {
    std::vector<unsigned char> scratch;
    std::vector<std::shared_ptr<Stream>> work;
    std::vector<std::vector<int16_t>> released;
    std::unique_lock<std::mutex> lock(libraryMutex);
    while (!decoderQuit) {
        work.clear();
        for (const std::shared_ptr<Stream>& stream : streams) {
            if (stream->state == STREAM_ENDED && !stream->buffer.empty()) {
                // An ended stream keeps its record until it is freed, but not its ring.
                released.emplace_back();
                released.back().swap(stream->buffer);
                stream->bufferFrames = 0;
            } else if (!stream->decodedAll && !stream->buffer.empty() &&
                       stream->buffer.size() / deviceChannels - stream->bufferFrames >= DECODE_MIN_FRAMES) {
                work.push_back(stream);
            }
        }
        lock.unlock();
        released.clear();
        for (const std::shared_ptr<Stream>& stream : work) decodeAhead(*stream, scratch);
        work.clear(); // a freed stream is destroyed here, outside the lock
        lock.lock();
        decoderWake.wait_for(lock, DECODER_IDLE_WAIT, [] { return decoderQuit || decodeWanted; });
        decodeWanted = false;
    }
}

} // namespace audio
