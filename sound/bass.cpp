// The audio library over SDL2 audio and libmpg123: the channel tables, the device callback that
// mixes them, the decoder thread that keeps each stream's buffer filled and the notifier thread
// that calls the syncs.
//
// Locks, always taken in this order: lifecycleMutex (BASS_Init, BASS_Free), a stream's
// decoderMutex, deviceMutex (pausing and closing the device), SDL's own device lock (held by SDL
// while our callback runs), libraryMutex (the tables). Nothing that holds libraryMutex calls into
// SDL audio or waits for another lock, so the callback never waits for more than a table update.
#include "sound/bass.h"

#include <SDL.h>
#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

static const DWORD MIN_RATE = 8000;
static const DWORD MAX_RATE = 192000;
static const int DEVICE_BUFFER_FRAMES = 1024;     // frames per device callback: 23 ms at 44.1 kHz
static const size_t STREAM_BUFFER_FRAMES = 16384; // decoded frames kept ahead per stream: 370 ms
static const size_t DECODE_MIN_FRAMES = 2048;     // decode once this much room is free
static const int MIX_CHUNK_FRAMES = 1024;         // frames mixed in one pass of the mixer
static const int LEVEL_SEGMENTS = 4;              // level window: 4 segments of 5 ms = 20 ms
static const int LEVEL_SEGMENTS_PER_SECOND = 200;
static const size_t FIRST_DECODE_BYTES = 16384; // enough for one frame in any output format
static const int FIRST_DECODE_TRIES = 64;       // reads before a file counts as holding no frame
static const auto DECODER_IDLE_WAIT = std::chrono::milliseconds(100);
static const uint64_t MAX_SAMPLE_BYTES = uint64_t{256} << 20;   // a loaded sample in the device format
static const uint64_t MAX_CONVERSION_BYTES = uint64_t{1} << 30; // SDL's work buffer while converting

// Peaks of a channel's output: a ring of finished segments and the segment being filled.
struct LevelMeter {
    int32_t history[LEVEL_SEGMENTS][2]; // peaks of the last finished segments, left and right
    int32_t current[2];                 // peak of the unfinished segment
    uint32_t framesInSegment;
    int32_t nextSegment; // ring slot that the next finished segment goes into
};

// Where a stream's MP3 data comes from; kept so the stream can be opened again from its start.
struct StreamSource {
    bool fromMemory;
    std::string path;      // file, in the system's spelling
    const uint8_t* memory; // block, the caller's
    int64_t offset;        // first byte of the MP3 data in the file or block
    int64_t length;        // bytes from offset; 0 for a file: to its end
};

// mpg123 reads through this: a byte range of an open file or of a memory block.
struct SourceReader {
    int fd;                // -1 for a memory block
    const uint8_t* memory; // the range's first byte when fd is -1
    int64_t start;         // the range's first byte in the file
    int64_t size;          // bytes in the range
    int64_t position;      // next byte to read, from the range's start
};

struct Decoder {
    mpg123_handle* mpg = nullptr;                             // null once closed
    SourceReader reader = SourceReader{-1, nullptr, 0, 0, 0}; // fd -1: no file of ours is open
};

enum StreamState { STREAM_READY, STREAM_PLAYING, STREAM_ENDED };

struct Sync {
    HSYNC handle;
    SYNCPROC* proc;
    DWORD user;
};

struct Stream {
    HSTREAM handle;
    StreamSource source;
    std::mutex decoderMutex; // guards decoder: the decoder thread while it decodes, callers while
                             // they open it again
    Decoder decoder;         // open while there is more to decode
    // The fields below are guarded by libraryMutex.
    StreamState state = STREAM_READY;
    std::vector<int16_t> buffer; // ring of decoded frames in the device format
    size_t bufferStart = 0;      // frame index of the oldest decoded frame in the ring
    size_t bufferFrames = 0;     // decoded frames waiting in the ring
    bool decodedAll = false;     // the decoder reached the end: the ring holds the last frames
    bool freed = false;          // removed from the table; the decoder thread drops it
    uint64_t playedFrames = 0;
    LevelMeter meter{};
    std::vector<Sync> syncs;
    ~Stream();
};

struct Sample {
    HSAMPLE handle;
    std::vector<int16_t> pcm; // the whole sample in the device format
    DWORD maxVoices;
};

struct Voice {
    HCHANNEL handle;
    std::shared_ptr<Sample> sample;
    size_t positionFrames;
    LevelMeter meter;
};

// A sync call waiting for the notifier thread.
struct Notification {
    HSYNC sync;
    SYNCPROC* proc;
    HSTREAM channel;
    DWORD user;
};

static std::mutex lifecycleMutex; // serialises BASS_Init and BASS_Free
static std::mutex deviceMutex;    // guards outputDevice and the calls that pause or close it
static std::mutex libraryMutex;   // guards everything below but outputDevice and the versions

static SDL_AudioDeviceID outputDevice = 0; // 0 while not initialised; deviceMutex

static bool initialised = false;   // between a successful BASS_Init and BASS_Free
static uint32_t generation = 0;    // counts BASS_Init calls; a stream opened for an older device is refused
static DWORD deviceRate = 0;       // Hz
static DWORD deviceChannels = 0;   // 1 or 2
static bool outputRunning = false; // set by BASS_Start, cleared by BASS_Stop
static std::vector<std::shared_ptr<Stream>> streams; // every stream until it is freed, ended ones too
static std::vector<std::shared_ptr<Sample>> samples; // every loaded sample until BASS_Free
static std::vector<Voice> voices;                    // playing voices, in the order they were started
static std::deque<Notification> pendingSyncs;        // filled by the mixer, emptied by the notifier
static bool decoderQuit = false;                     // set by BASS_Free to end the decoder thread
static bool decodeWanted = false;                    // a stream's buffer has room: wake the decoder
static bool notifierQuit = false;                    // set by BASS_Free; no sync is queued after it
static std::condition_variable decoderWake;
static std::condition_variable notifierWake;
static std::thread decoderThread;        // started by BASS_Init, joined by BASS_Free (lifecycleMutex)
static std::thread notifierThread;       // likewise
static std::thread::id notifierThreadId; // the id of notifierThread while it runs

static std::atomic<DWORD> nextHandle{1};      // handles are drawn from one counter, never reused
static std::atomic<DWORD> reportedVersion{0}; // bassOverrideVersion; 0 = BASS_VERSION
static std::once_flag mpg123Initialised;

// A handle never given before, and never 0 or BASS_ERROR_VALUE.
static DWORD newHandle() {
    DWORD handle = nextHandle.fetch_add(1);
    while (handle == 0 || handle == BASS_ERROR_VALUE) handle = nextHandle.fetch_add(1);
    return handle;
}

// The library accepts Windows-style names: "\" separates folders.
static std::string systemPath(const char* path) {
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// Opens a regular file for reading. The open does not block, so a FIFO or a device is refused at
// once instead of waiting for a writer; folders and the like are refused as well. -1 on failure.
static int openRegularFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK); // a regular file reads the same either way
    return fd;
}

// Whether the caller is a sync procedure, which must not wait for the notifier thread.
static bool onNotifierThread() {
    std::lock_guard<std::mutex> lock(libraryMutex);
    return notifierThreadId != std::thread::id() && std::this_thread::get_id() == notifierThreadId;
}

// ---- Level meter ---------------------------------------------------------------------------------

static void meterReset(LevelMeter& meter) {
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

// ---- Decoding ------------------------------------------------------------------------------------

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

static void closeDecoder(Decoder& decoder) {
    if (decoder.mpg) mpg123_delete(decoder.mpg);
    decoder.mpg = nullptr;
    if (decoder.reader.fd >= 0) close(decoder.reader.fd);
    decoder.reader = SourceReader{-1, nullptr, 0, 0, 0};
}

Stream::~Stream() {
    closeDecoder(decoder);
}

// Opens the source and decodes up to the first audio: firstPcm receives at least one frame in the
// device format. False (and a closed decoder) when the source cannot be opened or holds no audio.
static bool openDecoder(const StreamSource& source, DWORD rate, DWORD channels, Decoder& decoder,
                        std::vector<int16_t>& firstPcm) {
    closeDecoder(decoder);
    std::call_once(mpg123Initialised, [] { mpg123_init(); });
    SourceReader& reader = decoder.reader;
    if (source.fromMemory) {
        if (!source.memory || source.length <= 0) return false;
        reader = SourceReader{-1, source.memory + source.offset, source.offset, source.length, 0};
    } else {
        int fd = openRegularFile(source.path);
        if (fd < 0) return false;
        reader.fd = fd;
        struct stat info;
        if (fstat(fd, &info) != 0 || source.offset > info.st_size) {
            closeDecoder(decoder);
            return false;
        }
        reader.start = source.offset;
        reader.size = info.st_size - source.offset;
        if (source.length > 0) reader.size = std::min(reader.size, source.length);
    }

    int error = MPG123_OK;
    decoder.mpg = mpg123_new(nullptr, &error);
    bool ready =
        decoder.mpg && mpg123_param(decoder.mpg, MPG123_ADD_FLAGS, MPG123_QUIET, 0) == MPG123_OK &&
        mpg123_format_none(decoder.mpg) == MPG123_OK &&
        mpg123_format(decoder.mpg, static_cast<long>(rate), channels == 2 ? MPG123_STEREO : MPG123_MONO,
                      MPG123_ENC_SIGNED_16) == MPG123_OK &&
        mpg123_replace_reader_handle(decoder.mpg, readSource, seekSource, nullptr) == MPG123_OK &&
        mpg123_open_handle(decoder.mpg, &decoder.reader) == MPG123_OK;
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

// Gives a stream a fresh ring holding firstPcm, from its beginning. libraryMutex held.
static void startBuffer(Stream& stream, const std::vector<int16_t>& firstPcm) {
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
    size_t filled = 0;
    bool atEnd = false;
    int emptyReads = 0;
    while (filled < scratch.size()) {
        size_t done = 0;
        int result = mpg123_read(stream.decoder.mpg, scratch.data() + filled, scratch.size() - filled, &done);
        filled += done;
        bool goesOn = result == MPG123_OK || result == MPG123_NEW_FORMAT;
        if (goesOn && (done > 0 || ++emptyReads < FIRST_DECODE_TRIES)) continue;
        atEnd = true; // MPG123_DONE, or an error (or a decoder that gives nothing) ends the stream
        break;
    }
    filled -= filled % frameBytes;
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        if (stream.freed) return;
        pushFrames(stream, reinterpret_cast<const int16_t*>(scratch.data()), filled / frameBytes);
        if (atEnd) stream.decodedAll = true;
    }
    if (atEnd) closeDecoder(stream.decoder); // releases the file as soon as it is read to its end
}

static void runDecoder() {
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

// ---- Mixing --------------------------------------------------------------------------------------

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

static void SDLCALL audioCallback(void*, Uint8* stream, int length) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        size_t frames = static_cast<size_t>(length) / (2 * deviceChannels);
        mixLocked(reinterpret_cast<int16_t*>(stream), frames);
        wake = decodeWanted;
    }
    if (wake) decoderWake.notify_one();
}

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

// ---- Notifier ------------------------------------------------------------------------------------

static void runNotifier() {
    std::unique_lock<std::mutex> lock(libraryMutex);
    while (true) {
        notifierWake.wait(lock, [] { return notifierQuit || !pendingSyncs.empty(); });
        if (notifierQuit) return;
        Notification call = pendingSyncs.front();
        pendingSyncs.pop_front();
        lock.unlock();
        call.proc(call.sync, call.channel, 0, call.user);
        lock.lock();
    }
}

// ---- Lookups (libraryMutex held) -----------------------------------------------------------------

static Stream* findStream(DWORD handle) {
    for (const std::shared_ptr<Stream>& stream : streams)
        if (stream->handle == handle) return stream.get();
    return nullptr;
}

static Voice* findVoice(DWORD handle) {
    for (Voice& voice : voices)
        if (voice.handle == handle) return &voice;
    return nullptr;
}

static std::shared_ptr<Sample> findSample(DWORD handle) {
    for (const std::shared_ptr<Sample>& sample : samples)
        if (sample->handle == handle) return sample;
    return nullptr;
}

// ---- Library -------------------------------------------------------------------------------------

void bassOverrideVersion(DWORD version) {
    reportedVersion = version;
}

DWORD BASS_GetVersion() {
    DWORD version = reportedVersion;
    return version ? version : BASS_VERSION;
}

// A process that ends while the library runs (exit, or a return from main) frees it first: its
// threads would still be joinable when their objects are destroyed, and that aborts the process.
static void freeAtExit() {
    BASS_Free();
}

BOOL BASS_Init(int32_t device, DWORD freq, DWORD channels, void* /*window*/) {
    if (onNotifierThread()) return 0;
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex);
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        if (initialised) return 0;
    }
    if (freq < MIN_RATE || freq > MAX_RATE || (channels != 1 && channels != 2) || device < -1) return 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;

    const char* deviceName = nullptr;
    if (device >= 1) {
        if (device > SDL_GetNumAudioDevices(0) || !(deviceName = SDL_GetAudioDeviceName(device - 1, 0))) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return 0;
        }
    }
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(freq);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = DEVICE_BUFFER_FRAMES;
    wanted.callback = audioCallback;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware takes, so the mixer's format is ours.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(deviceName, 0, &wanted, &obtained, 0);
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        initialised = true;
        generation++;
        deviceRate = freq;
        deviceChannels = channels;
        outputRunning = false;
        decoderQuit = notifierQuit = decodeWanted = false;
        pendingSyncs.clear();
        decoderThread = std::thread(runDecoder);
        notifierThread = std::thread(runNotifier);
        notifierThreadId = notifierThread.get_id();
    }
    // Registered after every static object of this file exists, so it runs before they are destroyed.
    static std::once_flag atExitRegistered;
    std::call_once(atExitRegistered, [] { std::atexit(freeAtExit); });
    std::lock_guard<std::mutex> deviceLock(deviceMutex);
    outputDevice = id; // opened paused; BASS_Start runs it
    return 1;
}

static BOOL pauseOutput(bool pause) {
    std::lock_guard<std::mutex> deviceLock(deviceMutex);
    if (outputDevice == 0) return 0;
    SDL_PauseAudioDevice(outputDevice, pause ? 1 : 0);
    std::lock_guard<std::mutex> lock(libraryMutex);
    outputRunning = !pause;
    return 1;
}

BOOL BASS_Start() {
    return pauseOutput(false);
}

BOOL BASS_Stop() {
    return pauseOutput(true);
}

BOOL BASS_Free() {
    if (onNotifierThread()) return 0;
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex);
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        if (!initialised) return 0;
        notifierQuit = true;
        pendingSyncs.clear();
    }
    // A sync procedure that runs now may still call the library; it is waited for here.
    notifierWake.notify_all();
    notifierThread.join();
    {
        std::lock_guard<std::mutex> deviceLock(deviceMutex);
        SDL_CloseAudioDevice(outputDevice); // returns once the callback has finished
        outputDevice = 0;
    }
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        decoderQuit = true;
    }
    decoderWake.notify_all();
    decoderThread.join();

    std::vector<std::shared_ptr<Stream>> oldStreams;
    std::vector<std::shared_ptr<Sample>> oldSamples;
    std::vector<Voice> oldVoices;
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        for (const std::shared_ptr<Stream>& stream : streams) stream->freed = true;
        oldStreams.swap(streams);
        oldSamples.swap(samples);
        oldVoices.swap(voices);
        initialised = false;
        outputRunning = false;
        notifierThreadId = std::thread::id();
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 1; // the old channels are released here, outside the lock
}

DWORD BASS_ChannelIsActive(DWORD handle) {
    std::lock_guard<std::mutex> lock(libraryMutex);
    if (!initialised) return BASS_ACTIVE_STOPPED;
    DWORD started = outputRunning ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_PAUSED;
    if (Stream* stream = findStream(handle))
        return stream->state == STREAM_PLAYING ? started : BASS_ACTIVE_STOPPED;
    if (findVoice(handle)) return started;
    for (const Voice& voice : voices)
        if (voice.sample->handle == handle) return started;
    return BASS_ACTIVE_STOPPED;
}

// The device format that a new stream or sample is made for, and which BASS_Init it belongs to.
struct DeviceFormat {
    DWORD rate, channels;
    uint32_t generation;
};

// Reads the open device's format under the library lock; false when no device is open.
static bool readDeviceFormat(DeviceFormat& format) {
    std::lock_guard<std::mutex> lock(libraryMutex);
    if (!initialised) return false;
    format = DeviceFormat{deviceRate, deviceChannels, generation};
    return true;
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags) {
    if (!file || flags != 0) return 0;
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
        startBuffer(*stream, firstPcm);
        streams.push_back(stream);
        decodeWanted = true;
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
        for (const std::shared_ptr<Stream>& candidate : streams)
            if (candidate->handle == handle) stream = candidate;
        if (!stream) return 0;
        if (stream->state == STREAM_READY || (stream->state == STREAM_PLAYING && !flush)) {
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
        auto found = std::find_if(streams.begin(), streams.end(),
                                  [handle](const std::shared_ptr<Stream>& s) { return s->handle == handle; });
        if (found == streams.end()) return 0;
        stream = *found;
        stream->freed = true;
        stream->state = STREAM_ENDED;
        streams.erase(found);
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
    Stream* stream = findStream(handle);
    if (!stream) return 0;
    HSYNC sync = newHandle();
    stream->syncs.push_back(Sync{sync, proc, user});
    return sync;
}

DWORD BASS_ChannelGetPosition(DWORD handle) {
    std::lock_guard<std::mutex> lock(libraryMutex);
    uint64_t frames;
    if (Stream* stream = findStream(handle)) {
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
    if (Stream* stream = findStream(handle)) {
        return stream->state == STREAM_PLAYING && outputRunning ? meterLevel(stream->meter) : 0;
    }
    if (Voice* voice = findVoice(handle)) return outputRunning ? meterLevel(voice->meter) : 0;
    return BASS_ERROR_VALUE;
}

// Converts the sound of a loaded WAV to the device format; null when it cannot be converted or holds
// no sound. A rate outside what a device may have is refused, and so is a sample whose converted
// form, or SDL's work buffer for it, would pass the limits above: a damaged rate field (1 Hz) would
// otherwise ask for gigabytes.
static std::shared_ptr<Sample> convertWav(const SDL_AudioSpec& wavFormat, const Uint8* wav, Uint32 wavBytes,
                                          DWORD rate, DWORD channels) {
    if (wavFormat.freq < static_cast<int>(MIN_RATE) || wavFormat.freq > static_cast<int>(MAX_RATE) ||
        wavFormat.channels == 0)
        return nullptr;
    const uint64_t frameBytes = uint64_t{SDL_AUDIO_BITSIZE(wavFormat.format) / 8u} * wavFormat.channels;
    const uint64_t frames = frameBytes ? wavBytes / frameBytes : 0;
    if (frames == 0 || !wav) return nullptr; // no sound at all
    const uint64_t convertedFrames = frames * rate / static_cast<uint64_t>(wavFormat.freq) + 1;
    if (convertedFrames * channels * sizeof(int16_t) > MAX_SAMPLE_BYTES) return nullptr;

    SDL_AudioCVT convert;
    if (SDL_BuildAudioCVT(&convert, wavFormat.format, wavFormat.channels, wavFormat.freq, AUDIO_S16SYS,
                          static_cast<Uint8>(channels), static_cast<int>(rate)) < 0)
        return nullptr;
    const uint64_t workBytes = uint64_t{wavBytes} * static_cast<uint64_t>(std::max(1, convert.len_mult));
    if (workBytes > MAX_CONVERSION_BYTES) return nullptr;
    std::vector<Uint8> work(workBytes);
    std::memcpy(work.data(), wav, wavBytes);
    convert.buf = work.data();
    convert.len = static_cast<int>(wavBytes);
    if (SDL_ConvertAudio(&convert) != 0) return nullptr;
    std::shared_ptr<Sample> sample = std::make_shared<Sample>();
    size_t count = static_cast<size_t>(convert.len_cvt) / sizeof(int16_t);
    count -= count % channels;
    if (count == 0) return nullptr;
    sample->pcm.resize(count);
    std::memcpy(sample->pcm.data(), work.data(), count * sizeof(int16_t));
    return sample;
}

HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD max, DWORD flags) {
    if (!file || flags != 0) return 0;
    DeviceFormat format;
    if (!readDeviceFormat(format)) return 0;
    DWORD rate = format.rate, channels = format.channels;
    uint32_t openedFor = format.generation;
    SDL_RWops* input = nullptr;
    if (mem) {
        if (length == 0) return 0;
        input = SDL_RWFromConstMem(static_cast<const uint8_t*>(file) + offset, static_cast<int>(length));
    } else {
        int fd = openRegularFile(systemPath(static_cast<const char*>(file)));
        FILE* stream = fd >= 0 ? fdopen(fd, "rb") : nullptr;
        if (fd >= 0 && !stream) close(fd);
        if (stream) input = SDL_RWFromFP(stream, SDL_TRUE);
        if (stream && !input) std::fclose(stream);
        if (input && offset > 0 && SDL_RWseek(input, offset, RW_SEEK_SET) < 0) {
            SDL_RWclose(input);
            return 0;
        }
    }
    if (!input) return 0;
    SDL_AudioSpec wavFormat{};
    Uint8* wav = nullptr;
    Uint32 wavBytes = 0;
    if (!SDL_LoadWAV_RW(input, 1, &wavFormat, &wav, &wavBytes)) return 0;
    std::shared_ptr<Sample> sample;
    try {
        sample = convertWav(wavFormat, wav, wavBytes, rate, channels);
    } catch (const std::bad_alloc&) {
        sample = nullptr; // memory ran out: refused like any other sample that cannot be loaded
    }
    SDL_FreeWAV(wav);
    if (!sample) return 0;
    sample->maxVoices = std::max<DWORD>(1, max);
    std::lock_guard<std::mutex> lock(libraryMutex);
    if (!initialised || generation != openedFor) return 0;
    sample->handle = newHandle();
    samples.push_back(sample);
    return sample->handle;
}

BOOL BASS_SampleStop(HSAMPLE handle) {
    std::vector<Voice> stopped; // released outside the lock
    std::lock_guard<std::mutex> lock(libraryMutex);
    if (!findSample(handle)) return 0;
    auto firstStopped = std::stable_partition(
        voices.begin(), voices.end(), [handle](const Voice& v) { return v.sample->handle != handle; });
    std::move(firstStopped, voices.end(), std::back_inserter(stopped));
    voices.erase(firstStopped, voices.end());
    return 1;
}

HCHANNEL BASS_SamplePlay(HSAMPLE handle) {
    std::lock_guard<std::mutex> lock(libraryMutex);
    std::shared_ptr<Sample> sample = findSample(handle);
    if (!sample) return 0;
    DWORD playing = 0;
    for (const Voice& voice : voices)
        if (voice.sample == sample) playing++;
    if (playing >= sample->maxVoices) {
        // Voices are kept in the order they started, so the first one of this sample is the oldest.
        voices.erase(
            std::find_if(voices.begin(), voices.end(), [&](const Voice& v) { return v.sample == sample; }));
    }
    Voice voice{newHandle(), sample, 0, LevelMeter{}};
    voices.push_back(voice);
    return voice.handle;
}
