// Music and sound samples: a playlist of MP3 files or memory blocks, streamed one entry at a time,
// with a play mode that decides what starts when a track ends, and a bank of WAV samples.
// Depends on: sound/bass.h (the audio library), engine/random.h (play mode 2).
//
// Threads: the caller's thread does everything but onTrackEnd, which the audio library calls on
// its notifier thread when a stream ends; it reads the playlist and starts the next track through
// playMusicTrack. The playlist is guarded inside this module, and currentTrack, currentStream and
// playMode are atomic, so the playlist may be changed and the queries read while music plays.
// Names use "\" or "/" between folders; the audio library opens "\" as "/".
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

const int32_t PLAYLIST_SIZE = 32;     // playlist entries; a 33rd is refused
const int32_t SAMPLE_BANK_SIZE = 128; // sample slots; a 129th is refused
const int32_t TRACK_NAME_MAX = 255;   // characters of a playlist file name that are kept

// What the end of a track does (playMode).
const int32_t PLAY_MODE_STOP = 0;   // nothing: the music stops
const int32_t PLAY_MODE_REPEAT = 1; // the same entry starts again from its beginning
const int32_t PLAY_MODE_RANDOM = 2; // a randomly chosen other entry starts

// One playlist entry or sample slot; all zero when empty.
struct SoundEntry {
    uint8_t fromMemory; // playlist: 1 when source is a block of MP3 data, 0 for a file; samples: 0
    const void* source; // a zero-terminated file name or path, copied and owned by this module
                        // (valid until the entry is cleared), or the caller's memory block; null:
                        // none (an empty name)
    uint32_t handle;    // sample slot: the library's sample handle, 0 when it could not be loaded;
                        // playlist: not used
    uint32_t length;    // playlist: the memory block's size in bytes, 0 for a file; samples: 0
};

extern uint8_t soundUnavailable;            // 1 once initSound failed: every operation but the
                                            // queries and onTrackEnd then does nothing
extern SoundEntry playlist[PLAYLIST_SIZE];  // index 0 is the first added
extern int32_t lastTrackIndex;              // last filled playlist entry, -1 when empty
extern std::atomic<int32_t> currentTrack;   // entry last started with success, -1 before;
                                            // written by either thread through playMusicTrack
extern std::atomic<uint32_t> currentStream; // the library's handle of the stream last created
                                            // (0 when that failed); written like currentTrack
extern std::atomic<int32_t> playMode;       // PLAY_MODE_*, starts at PLAY_MODE_REPEAT; any other
                                            // value does nothing at a track's end
extern SoundEntry sampleBank[SAMPLE_BANK_SIZE];
extern int32_t lastSampleIndex; // last filled sample slot, -1 when empty

// Empties the playlist and the sample bank, checks the library's version and opens the output
// device (0: the default one) at 44100 Hz stereo, then starts the output. Returns 0 on success,
// 1 when the library is not version 1.5, 2 when no output device can be opened; both failures set
// soundUnavailable for good (a later call returns the same result and does nothing). Called while
// the library runs, it shuts it down first. window is not used on this system.
int32_t initSound(int32_t device, void* window);

// Stops the output and releases the library with every stream and sample. A track-end notification
// that runs at the same moment is waited for; none runs afterwards. Not from inside onTrackEnd.
void shutdownSound();

// Adds a file to the playlist (at most TRACK_NAME_MAX characters of the name are kept; an empty name
// gives an entry with no source). Returns the new entry's index, or -1 when the playlist is full.
int32_t addMusicTrack(const std::string& fileName);

// Adds a block of MP3 data to the playlist; the block stays the caller's and must stay unchanged
// while the entry may be played. Returns the new index, or -1 when the playlist is full.
int32_t addMusicFromMemory(const void* data, uint32_t length);

// Starts an entry from its beginning, with onTrackEnd set for its end. The stream that plays is
// stopped and freed first (one that has already ended is kept by the library until shutdownSound).
// False, with nothing changed, for an index outside 0..lastTrackIndex; false, with currentStream 0,
// when the entry's file cannot be opened or holds no MP3 audio.
bool playMusicTrack(int32_t index);

// The end-of-stream notification that playMusicTrack sets; called by the audio library on its
// notifier thread. Its arguments are not looked at. Does what playMode says: mode 1 starts
// currentTrack again (once: if that fails the music stops); mode 2 draws entries other than
// currentTrack until one starts, giving up after as many failed tries as the playlist has entries.
void onTrackEnd(uint32_t sync, uint32_t channel, uint32_t data, uint32_t user);

// Stores what the end of a track does from now on (PLAY_MODE_*; any other value does nothing).
void setPlayMode(int32_t mode);

// The entry's source, or null for an index outside 0..lastTrackIndex.
const void* getTrackSource(int32_t index);

// Empties the playlist (source and handle of every filled entry 0, lastTrackIndex -1). Stops nothing.
void clearPlaylist();

// BASS_ChannelGetPosition and BASS_ChannelGetLevel of currentStream, as the library gives them (see
// sound/bass.h): bytes played, and the peak of the last 20 ms with left in the low 16 bits.
uint32_t getMusicPosition();
uint32_t getMusicLevel();

// Moves the music that plays (currentStream) to bytes of output from its start, as
// getMusicPosition counts them: the device's next block plays from there. False when there is no
// music or bytes lie at or beyond its end (see BASS_ChannelSetPosition).
bool setMusicPosition(uint32_t bytes);
// Holds the music where it is, and lets it go on (also after setMusicPosition past its end was
// refused and it was moved back, or when it waits); false when there is no music to hold or start.
bool pauseMusic();
bool resumeMusic();
// The music's whole length in bytes of output; 0 when there is no music.
uint32_t getMusicLength();

// Loads a WAV file into the next sample slot; a file that cannot be loaded keeps its slot with
// handle 0. Returns the slot's index, or -1 when the bank is full.
int32_t loadSample(const char* path);

// Loads every file of a folder whose name ends in ".wav" in any case, sorted by name, as
// folder + "\" + name. Stops when the bank is full.
void loadSampleFolder(const char* folder);

// Plays a sample slot (stopping the voice of it that plays, if any). False for an index outside
// 0..lastSampleIndex or a sample that could not be loaded.
bool playSample(int32_t index);

// Plays the first slot whose file name (the path after its last "\", "/" or ":") equals name,
// ignoring the case of A to Z. False when none does.
bool playSampleByName(const char* name);
