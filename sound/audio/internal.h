// The audio library's own header, shared by its files and by nothing else (sound/bass.h is the
// public one): the records of streams, samples and voices, the state they live in, and the
// functions one file of the library calls in another.
//
// Threads: the caller's thread runs the BASS_* operations (library.cpp, streams.cpp, samples.cpp,
// handles.cpp); SDL's device thread runs the mixer (mixer.cpp, audioCallback); the decoder thread
// keeps each stream's ring filled (decoder.cpp, runDecoder); the notifier thread calls the syncs
// (notifier.cpp, runNotifier).
//
// Locks, always taken in this order: lifecycleMutex (BASS_Init, BASS_Free), a stream's
// decoderMutex, deviceMutex (pausing and closing the device), SDL's own device lock (held by SDL
// while our callback runs), libraryMutex (the tables). Nothing that holds libraryMutex calls into
// SDL audio or waits for another lock, so the callback never waits for more than a table update.
#pragma once

#include <SDL.h>
#include <mpg123.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/bass.h"

namespace audio {

const DWORD MIN_RATE = 8000; // device and sample rates, Hz
const DWORD MAX_RATE = 192000;
const size_t DECODE_MIN_FRAMES = 2048; // the decoder fills a stream's ring once this much is free
const int LEVEL_SEGMENTS = 4;          // level window: 4 segments of 5 ms = 20 ms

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

// READY: made (or moved after its end) and not playing yet; PAUSED: playing but held by
// BASS_ChannelPause, its ring kept full; only PLAYING streams are mixed.
enum StreamState { STREAM_READY, STREAM_PLAYING, STREAM_PAUSED, STREAM_ENDED };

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
    bool decodeOnly = false;      // BASS_STREAM_DECODE: read by BASS_ChannelGetData, never mixed
    std::vector<int16_t> pending; // decode only: decoded frames not read yet (the first ones)
    std::vector<int16_t> buffer;  // ring of decoded frames in the device format
    size_t bufferStart = 0;       // frame index of the oldest decoded frame in the ring
    size_t bufferFrames = 0;      // decoded frames waiting in the ring
    bool decodedAll = false;      // the decoder reached the end: the ring holds the last frames
    bool freed = false;           // removed from the table; the decoder thread drops it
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

// The open device's format, as a new stream or sample is made for it, and which BASS_Init it
// belongs to.
struct DeviceFormat {
    DWORD rate, channels;
    uint32_t generation;
};

// ---- State (library.cpp) --------------------------------------------------------------------------

extern std::mutex lifecycleMutex; // serialises BASS_Init and BASS_Free
extern std::mutex deviceMutex;    // guards outputDevice and the calls that pause or close it
extern std::mutex libraryMutex;   // guards everything below but outputDevice

extern SDL_AudioDeviceID outputDevice; // 0 while not initialised; deviceMutex

extern bool initialised;     // between a successful BASS_Init and BASS_Free
extern uint32_t generation;  // counts BASS_Init calls; a stream opened for an older device is refused
extern DWORD deviceRate;     // Hz
extern DWORD deviceChannels; // 1 or 2
extern bool outputRunning;   // set by BASS_Start, cleared by BASS_Stop
extern std::vector<std::shared_ptr<Stream>> streams; // every stream until it is freed, ended ones too
extern std::vector<std::shared_ptr<Sample>> samples; // every loaded sample until BASS_Free
extern std::vector<Voice> voices;                    // playing voices, in the order they were started
extern std::deque<Notification> pendingSyncs;        // filled by the mixer, emptied by the notifier
extern bool decoderQuit;                             // set by BASS_Free to end the decoder thread
extern bool decodeWanted;                            // a stream's buffer has room: wake the decoder
extern bool notifierQuit;                            // set by BASS_Free; no sync is queued after it
extern std::condition_variable decoderWake;
extern std::condition_variable notifierWake;
extern std::thread decoderThread;        // started by BASS_Init, joined by BASS_Free (lifecycleMutex)
extern std::thread notifierThread;       // likewise
extern std::thread::id notifierThreadId; // the id of notifierThread while it runs

// Reads the open device's format under the library lock; false when no device is open.
bool readDeviceFormat(DeviceFormat& format);

// ---- Handles and names (handles.cpp) ----------------------------------------------------------------

// A handle never given before, and never 0 or BASS_ERROR_VALUE.
DWORD newHandle();

// The channel a handle names, or null. libraryMutex held.
std::shared_ptr<Stream> findStream(DWORD handle);
Voice* findVoice(DWORD handle);
std::shared_ptr<Sample> findSample(DWORD handle);

// The library accepts Windows-style names: "\" separates folders.
std::string systemPath(const char* path);

// ---- Decoding (decoder.cpp) ---------------------------------------------------------------------------

// Opens the source and decodes up to the first audio: firstPcm receives at least one frame in the
// device format. False (and a closed decoder) when the source cannot be opened or holds no audio.
bool openDecoder(const StreamSource& source, DWORD rate, DWORD channels, Decoder& decoder,
                 std::vector<int16_t>& firstPcm);

// Releases the decoder and the file it read; a closed decoder stays closed.
void closeDecoder(Decoder& decoder);

// Decodes into out until bytes (a whole number of frames of frameBytes) are filled or the sound ends:
// at MPG123_DONE, an error, or a run of reads that give nothing, the one rule by which played and
// decode-only streams alike end. Returns the bytes written, whole frames; atEnd says it ended. The
// caller holds the stream's decoderMutex.
size_t decodeInto(Decoder& decoder, unsigned char* out, size_t bytes, size_t frameBytes, bool& atEnd);

// Gives a stream a fresh ring holding firstPcm, from its beginning. libraryMutex held.
void startBuffer(Stream& stream, const std::vector<int16_t>& firstPcm);

// The decoder thread: fills every stream's ring that has room until decoderQuit.
void runDecoder();

// ---- Mixing (mixer.cpp) ------------------------------------------------------------------------------

// Clears a level meter: silence, no segment finished.
void meterReset(LevelMeter& meter);

// The device callback: mixes every playing channel into the device's buffer.
void SDLCALL audioCallback(void* user, Uint8* stream, int length);

// ---- Notifier (notifier.cpp) --------------------------------------------------------------------------

// The notifier thread: calls the queued syncs, one at a time and without the library lock, until
// notifierQuit.
void runNotifier();

} // namespace audio
