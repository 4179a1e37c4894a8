// The audio library: one output device, MP3 streams decoded as they play, WAV samples played over
// each other, and end-of-stream syncs. Depends on SDL2 audio and libmpg123, which no other module
// includes.
//
// Threads: every operation may be called from any thread, including from a sync procedure. Inside
// the library the device callback mixes, a decoder thread keeps each stream's small buffer of
// decoded sound filled, and a notifier thread calls the sync procedures, so a procedure may start,
// stop and free streams without blocking the output. One mutex guards the channel tables; the
// device callback holds it only while it copies and adds samples.
//
// Handles are 32-bit values, never 0 for a valid channel and never reused while the process runs,
// so a handle kept after its channel was freed names nothing (and never another channel).
#pragma once

#include <cstdint>

typedef uint32_t DWORD;
typedef int32_t BOOL;   // 0 false, nonzero true
typedef DWORD HSTREAM;  // an MP3 stream
typedef DWORD HSAMPLE;  // a loaded WAV sample
typedef DWORD HCHANNEL; // one playing voice of a sample
typedef DWORD HSYNC;    // a sync set on a stream

// Called on the library's notifier thread, never inside the device callback. handle is the sync,
// channel the stream, data 0 for the end sync, user the value given to BASS_ChannelSetSync.
typedef void SYNCPROC(HSYNC handle, DWORD channel, DWORD data, DWORD user);

const DWORD BASS_VERSION = 1 + 5 * 65536; // major version in the low 16 bits, minor in the high 16

const DWORD BASS_SYNC_END = 2; // the stream has played its last decoded sample

const DWORD BASS_STREAM_DECODE = 0x200000; // BASS_StreamCreateFile: decode only, never played: the
                                           // sound is read with BASS_ChannelGetData

// Results of BASS_ChannelIsActive.
const DWORD BASS_ACTIVE_STOPPED = 0; // not started yet, ended, stopped, freed, or not a channel
const DWORD BASS_ACTIVE_PLAYING = 1; // started and the output is running
const DWORD BASS_ACTIVE_PAUSED = 3;  // started, but the output is stopped (BASS_Stop), or the stream
                                     // is paused (BASS_ChannelPause)

const DWORD BASS_ERROR_VALUE = 0xFFFFFFFF; // position and level of something that is not a channel

// The library's version: BASS_VERSION (or what bassOverrideVersion set).
DWORD BASS_GetVersion();

// Opens the output device and starts the library's threads. device 0 or -1 is the system's default
// output, n >= 1 the n-th output device that SDL lists. freq is the rate in Hz (8000 to 192000),
// channels 1 or 2; samples are signed 16-bit. Streams and samples of any rate and channel count are
// converted to this format. The output starts stopped: BASS_Start runs it. window is not used.
// Fails (FALSE) when already initialised, on a bad argument, or when no device can be opened.
// A process that ends (exit, or a return from main) while the library runs frees it first.
BOOL BASS_Init(int32_t device, DWORD freq, DWORD channels, void* window);

// Runs the output (BASS_Start) or stops all of it (BASS_Stop); channels keep their places and go on
// where they were when the output runs again. FALSE when the library is not initialised.
BOOL BASS_Start();
BOOL BASS_Stop();

// Closes the device, stops the library's threads and frees every stream and sample. A sync
// procedure that is running is waited for (it may still call the library until it returns); no
// sync is called afterwards. FALSE when not initialised, or when called from a sync procedure
// (which would wait for itself): nothing is freed then.
BOOL BASS_Free();

// BASS_ACTIVE_STOPPED, _PLAYING or _PAUSED for a stream, a sample voice, or a sample (playing when
// any voice of it plays).
DWORD BASS_ChannelIsActive(DWORD handle);

// Creates a stream of an MP3 file (mem 0; file is a zero-terminated path in which "\" stands for "/")
// or of an MP3 block in memory (mem nonzero; file points at it, and the block must stay unchanged
// until the stream is freed). The stream reads from byte offset on, length bytes (0 for a file: to
// its end; a memory block needs its length). The first audio frame is decoded here: a file that
// cannot be opened or holds no decodable MP3 frame gives 0, and so does a name that is not a regular
// file (a folder, a FIFO or a device is refused at once, without waiting on it). flags is 0 or
// BASS_STREAM_DECODE. The stream does not play until BASS_StreamPlay; a decoding stream never plays
// (BASS_StreamPlay refuses it) and is read with BASS_ChannelGetData instead. Decoding is gapless
// when an Info (LAME) frame gives the length; a length that the data cannot hold is not believed,
// and the stream then plays every decoded sample.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags);

// Decodes the next sound of a BASS_STREAM_DECODE stream into buffer on the caller's thread: up to
// length bytes in the device format, whole sample frames only, exactly the samples that the same
// stream would play (played streams and decoding ones end by the same rule). Returns the bytes
// written, fewer than asked only at the stream's end; BASS_ERROR_VALUE once it has ended and nothing
// is left, and for a handle that is not a decoding stream. BASS_ChannelGetPosition counts the bytes
// read; BASS_ChannelIsActive is BASS_ACTIVE_PLAYING until the end, then BASS_ACTIVE_STOPPED.
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);

// Starts a stream. With flush nonzero it plays from its beginning (again, if it had played or
// ended); with 0 a stream goes on from where it is (a paused one too), and one that has ended is
// refused. flags must be 0. FALSE for a handle that is not a stream.
BOOL BASS_StreamPlay(HSTREAM stream, BOOL flush, DWORD flags);

// Stops and frees a stream; its syncs that are still waiting to be called are dropped. Once it
// returns, the stream's file or memory block is no longer read (a decode under way is waited for).
BOOL BASS_StreamFree(HSTREAM stream);

// Moves a stream to position, in bytes of output from its beginning as BASS_ChannelGetPosition
// counts them (rounded down to a whole frame): the position reads that value at once, and the next
// block the device takes plays from there, the first frames being decoded before this returns. A
// stream keeps playing, paused or waiting as it was; one that had ended waits to be played again
// (BASS_StreamPlay with flush 0, or BASS_ChannelResume). FALSE, with nothing changed, for a handle
// that is not a stream, a decoding stream (BASS_STREAM_DECODE), a position at or beyond the
// stream's end, or a file that cannot be read again.
BOOL BASS_ChannelSetPosition(DWORD handle, DWORD position);

// Holds a playing stream where it is, and lets it go on: BASS_ChannelIsActive gives
// BASS_ACTIVE_PAUSED meanwhile, the position does not move and the stream's level is 0. Resume also
// starts a stream that waits (made, or moved after its end). FALSE for a handle that is not a
// stream, a decoding stream, pausing one that does not play, and resuming one that has ended.
BOOL BASS_ChannelPause(DWORD handle);
BOOL BASS_ChannelResume(DWORD handle);

// The stream's whole length in bytes of output (as BASS_ChannelGetPosition counts them), from a
// scan of every MP3 frame of its source by a decoder of its own (a few ms for minutes of music), or
// BASS_ERROR_VALUE for a handle that is not a stream or a source that cannot be read again.
DWORD BASS_ChannelGetLength(DWORD handle);

// Sets a sync on a stream: type BASS_SYNC_END (the only type) calls proc once each time the stream
// plays its last sample. param is not used. Returns the sync's handle, or 0 for a handle that is
// not a stream, another type, or a null proc.
HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, DWORD param, SYNCPROC* proc, DWORD user);

// Bytes of output played from the channel (a stream or a voice) since it started from its
// beginning, in the device format: 2 bytes per sample and channel, so 4 bytes per frame in stereo.
// It counts what the device callback has taken, which runs a buffer (about 23 ms) ahead of what is
// heard; it wraps past 4 GiB (6.7 hours at 44.1 kHz stereo). BASS_ERROR_VALUE when the handle is
// not a stream or voice.
DWORD BASS_ChannelGetPosition(DWORD handle);

// The peak level of the channel's output over the last 20 ms that it played: left channel in the
// low 16 bits, right in the high 16 bits, each 0 (silence) to 32768 (full scale). A mono device
// gives the same value for both. 0 while the channel does not play (not started, ended, output
// stopped). BASS_ERROR_VALUE when the handle is not a stream or voice.
DWORD BASS_ChannelGetLevel(DWORD handle);

// Loads a WAV file (mem 0; path as for BASS_StreamCreateFile) or a WAV block in memory (mem nonzero;
// length bytes, copied), converted to the device format. max is how many voices of the sample may
// play at once (0 counts as 1); a voice started beyond that replaces the oldest one. flags must be
// 0. Returns the sample's handle, or 0 when it cannot be loaded: a file name that is not a regular
// file (as for streams), a WAV whose rate is outside 8000 to 192000 Hz, one that holds no sound, one
// that would take more than 256 MB in the device format, or a file or block of more than 1 GB. A
// chunk that claims more bytes than the file holds is read as far as it goes, as a truncated file.
HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD max, DWORD flags);

// Stops every voice of a sample. FALSE for a handle that is not a sample.
BOOL BASS_SampleStop(HSAMPLE sample);

// Starts one more voice of a sample, mixed over everything else that plays. Returns the voice's
// handle (for BASS_ChannelIsActive, _GetPosition and _GetLevel), or 0 for a handle that is not a
// sample. A voice is gone once it has played to its end or was stopped: its handle then names
// nothing.
HCHANNEL BASS_SamplePlay(HSAMPLE sample);

// Test and measurement hooks.

// Makes BASS_GetVersion report version instead of BASS_VERSION; 0 restores the real one.
void bassOverrideVersion(DWORD version);

// Mixes the next frames of output into out (frames * channels 16-bit samples in the device format)
// exactly as the device callback does, advancing every playing channel. Lets a benchmark run the
// mixer faster than real time; stop the output first (BASS_Stop) so the device does not mix as well.
// Returns FALSE when the library is not initialised.
BOOL bassMixOutput(int16_t* out, DWORD frames);
