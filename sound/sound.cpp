// The music playlist with its play modes and the sample bank, over the audio library.
#include "sound/sound.h"

#include "engine/random.h"
#include "sound/bass.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <vector>

// Plays music one playlist entry at a time through a library stream and keeps a separate bank of
// WAV samples. Starting an entry copies it under the playlist lock, frees the stream that is still
// active, creates a new one and sets the end notification, which comes back on the library's
// notifier thread and may start the next entry the same way. The playlist tables are shared with
// that thread under a mutex, and the current entry, stream and mode are atomics. The sample bank
// has no lock, because the notification never touches it. initSound has to succeed before tracks
// or samples can play.
static const DWORD OUTPUT_RATE = 44100;
static const DWORD OUTPUT_CHANNELS = 2;
static const DWORD SAMPLE_MAX_VOICES = 65535;

uint8_t soundUnavailable = 0;
SoundEntry playlist[PLAYLIST_SIZE];
int32_t lastTrackIndex = -1;
std::atomic<int32_t> currentTrack{-1};
std::atomic<uint32_t> currentStream{0};
std::atomic<int32_t> playMode{PLAY_MODE_REPEAT};
SoundEntry sampleBank[SAMPLE_BANK_SIZE];
int32_t lastSampleIndex = -1;

static int32_t initFailure = 0; // what initSound returned when it set soundUnavailable

// Guards playlist, lastTrackIndex and trackNames: the notifier thread reads them in onTrackEnd.
// Never held while the library is called.
static std::mutex playlistMutex;
// Entries hold c_str() pointers into these strings, so a string may change only together with its
// entry's source. The fixed array keeps the strings from moving, which would invalidate those
// pointers.
static std::string trackNames[PLAYLIST_SIZE];     // the file names that playlist sources point into
static std::string sampleNames[SAMPLE_BANK_SIZE]; // the paths that sampleBank sources point into

// An entry's source in a form that outlives a change of the playlist.
struct TrackCopy {
    uint8_t fromMemory;
    const void* memory;
    std::string fileName;
    // Tells an entry without a source from a named one, so that the library gets null and not a
    // pointer to an empty string.
    bool hasName;
    uint32_t length;
};

// Empties one playlist entry and frees its copied name. playlistMutex held.
static void clearTrack(int32_t index) {
    playlist[index] = SoundEntry{};
    // Swapping with a temporary releases the string's buffer, which clear() need not do.
    std::string().swap(trackNames[index]);
}

int32_t initSound(int32_t device, void* window) {
    if (soundUnavailable) return initFailure ? initFailure : 2;
    // Must come before the lock is taken: shutting down waits for a running onTrackEnd, which may
    // itself need playlistMutex. It is also needed because BASS_Init fails while the library is
    // already initialised.
    shutdownSound(); // nothing when the library does not run
    {
        std::lock_guard<std::mutex> lock(playlistMutex);
        for (int32_t i = 0; i < PLAYLIST_SIZE; i++) clearTrack(i);
        lastTrackIndex = -1;
    }
    for (int32_t i = 0; i < SAMPLE_BANK_SIZE; i++) {
        sampleBank[i] = SoundEntry{};
        std::string().swap(sampleNames[i]);
    }
    lastSampleIndex = -1;

    if (BASS_GetVersion() != BASS_VERSION) {
        soundUnavailable = 1;
        return initFailure = 1;
    }
    if (!BASS_Init(device, OUTPUT_RATE, OUTPUT_CHANNELS, window)) {
        soundUnavailable = 1;
        return initFailure = 2;
    }
    BASS_Start();
    return 0;
}

void shutdownSound() {
    if (soundUnavailable) return;
    BASS_Stop();
    BASS_Free(); // joins the notifier thread: no onTrackEnd runs after this
}

int32_t addMusicTrack(const std::string& fileName) {
    if (soundUnavailable) return -1;
    // The name is text: it ends at its first zero byte, and only TRACK_NAME_MAX characters are kept.
    std::string name(fileName.c_str(), std::min(std::strlen(fileName.c_str()), fileName.size()));
    if (name.size() > static_cast<size_t>(TRACK_NAME_MAX)) name.resize(TRACK_NAME_MAX);
    std::lock_guard<std::mutex> lock(playlistMutex);
    // With lastTrackIndex 30 the new entry gets index 31, the last one; with 31 the sum is 32 and
    // the call is refused.
    if (lastTrackIndex + 1 >= PLAYLIST_SIZE) return -1;
    int32_t index = lastTrackIndex + 1;
    // clearPlaylist leaves fromMemory and length behind, so a reused entry has to be wiped here,
    // or a file could be taken for a memory block.
    clearTrack(index);
    trackNames[index] = name;
    playlist[index].source = name.empty() ? nullptr : trackNames[index].c_str();
    lastTrackIndex = index;
    return index;
}

int32_t addMusicFromMemory(const void* data, uint32_t length) {
    if (soundUnavailable) return -1;
    std::lock_guard<std::mutex> lock(playlistMutex);
    if (lastTrackIndex + 1 >= PLAYLIST_SIZE) return -1;
    int32_t index = lastTrackIndex + 1;
    clearTrack(index);
    playlist[index].fromMemory = 1;
    playlist[index].source = data;
    playlist[index].length = length;
    lastTrackIndex = index;
    return index;
}

bool playMusicTrack(int32_t index) {
    if (soundUnavailable) return false;
    // The copy lets the lock go before the library is called, and keeps the name alive if another
    // thread clears the playlist meanwhile.
    TrackCopy track{};
    {
        std::lock_guard<std::mutex> lock(playlistMutex);
        if (index < 0 || index > lastTrackIndex) return false;
        const SoundEntry& entry = playlist[index];
        track.fromMemory = entry.fromMemory;
        track.length = entry.length;
        if (entry.fromMemory) {
            track.memory = entry.source;
        } else if (entry.source) {
            track.fileName = static_cast<const char*>(entry.source);
            track.hasName = true;
        }
    }
    uint32_t playing = currentStream;
    // True for a paused stream as well as a playing one (3 and 1, against 0 for stopped).
    if (BASS_ChannelIsActive(playing) > BASS_ACTIVE_STOPPED) {
        BASS_Stop();
        BASS_StreamFree(playing);
    }
    // Runs even when nothing was freed, so the output is on again after a BASS_Stop. Sample voices
    // held by the stop above go on from here.
    BASS_Start();
    const void* source = track.fromMemory ? track.memory : track.hasName ? track.fileName.c_str() : nullptr;
    uint32_t stream = BASS_StreamCreateFile(track.fromMemory, source, 0, track.length, 0);
    if (stream == 0) {
        // currentTrack keeps the entry that last started, so mode 2 goes on excluding that one in
        // its next draw.
        currentStream = 0;
        return false;
    }
    // currentTrack is set before currentStream, so whoever sees the new stream sees its entry, and
    // before the stream plays, so that even a track too short to outlast this call finds it in
    // onTrackEnd.
    currentTrack = index;
    currentStream = stream;
    // Set before the stream plays, so that the end of a very short track is not missed. Each start
    // makes a new stream and so needs its own sync.
    BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, onTrackEnd, 0);
    BASS_StreamPlay(stream, 1, 0);
    return true;
}

// How many playlist entries are filled, read under the playlist's lock.
static int32_t playlistEntries() {
    std::lock_guard<std::mutex> lock(playlistMutex);
    return lastTrackIndex + 1;
}

void onTrackEnd(uint32_t, uint32_t, uint32_t, uint32_t) {
    switch (playMode) {
    case PLAY_MODE_REPEAT:
        playMusicTrack(currentTrack);
        break;
    case PLAY_MODE_RANDOM: {
        // At least one try is made even when the playlist was emptied; playMusicTrack then refuses
        // the index and the music stops.
        int32_t tries = std::max(1, playlistEntries());
        for (int32_t attempt = 0; attempt < tries; attempt++) {
            // Read again on each try, since another thread may add or clear entries between them.
            int32_t entries = playlistEntries();
            int32_t current = currentTrack;
            int32_t next = current;
            // With a single entry the draw below could never differ from current 0 and would loop
            // forever, so that entry is simply played again.
            if (entries > 1) {
                do next = randomInt(entries);
                while (next == current);
            }
            if (playMusicTrack(next)) break;
        }
        break;
    }
    default:
        break;
    }
}

void setPlayMode(int32_t mode) {
    if (soundUnavailable) return;
    playMode = mode;
}

const void* getTrackSource(int32_t index) {
    if (soundUnavailable) return nullptr;
    std::lock_guard<std::mutex> lock(playlistMutex);
    if (index < 0 || index > lastTrackIndex) return nullptr;
    return playlist[index].source;
}

// A stream that plays goes on, so a memory block it reads must stay unchanged until that stream is
// freed. When it ends with the playlist still empty, playMusicTrack refuses the old index and
// nothing follows.
void clearPlaylist() {
    if (soundUnavailable) return;
    std::lock_guard<std::mutex> lock(playlistMutex);
    for (int32_t i = 0; i <= lastTrackIndex; i++) {
        playlist[i].source = nullptr;
        playlist[i].handle = 0;
        std::string().swap(trackNames[i]);
    }
    lastTrackIndex = -1;
}

// Without a stream, currentStream is 0, which is never a valid handle, so this gives
// BASS_ERROR_VALUE and not 0; getMusicLevel does the same.
uint32_t getMusicPosition() {
    return BASS_ChannelGetPosition(currentStream);
}

uint32_t getMusicLevel() {
    return BASS_ChannelGetLevel(currentStream);
}

bool setMusicPosition(uint32_t bytes) {
    return BASS_ChannelSetPosition(currentStream, bytes) != 0;
}

bool pauseMusic() {
    return BASS_ChannelPause(currentStream) != 0;
}

bool resumeMusic() {
    return BASS_ChannelResume(currentStream) != 0;
}

uint32_t getMusicLength() {
    // Scans the whole source on each call, so a caller that needs the length often should keep it.
    uint32_t length = BASS_ChannelGetLength(currentStream);
    return length == BASS_ERROR_VALUE ? 0 : length;
}

int32_t loadSample(const char* path) {
    if (soundUnavailable) return -1;
    if (lastSampleIndex + 1 >= SAMPLE_BANK_SIZE) return -1;
    // The slot is taken before loading, so a failed file still uses up an index and later samples
    // keep their expected numbers.
    int32_t index = ++lastSampleIndex;
    sampleBank[index] = SoundEntry{};
    sampleNames[index] = path ? path : "";
    sampleBank[index].source = path ? sampleNames[index].c_str() : nullptr;
    sampleBank[index].handle = path ? BASS_SampleLoad(0, path, 0, 0, SAMPLE_MAX_VOICES, 0) : 0;
    return index;
}

static bool endsWithWav(const std::string& name) {
    static const char EXTENSION[] = ".wav";
    if (name.size() < 4) return false;
    for (size_t i = 0; i < 4; i++) {
        char c = name[name.size() - 4 + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != EXTENSION[i]) return false;
    }
    return true;
}

void loadSampleFolder(const char* folder) {
    if (soundUnavailable || !folder) return;
    // The folder is opened as the samples will be: folder + "\" with "\" read as "/".
    std::string listed = std::string(folder) + "/";
    std::replace(listed.begin(), listed.end(), '\\', '/');
    DIR* directory = opendir(listed.c_str());
    if (!directory) return;
    std::vector<std::string> names;
    while (dirent* item = readdir(directory)) {
        std::string name = item->d_name;
        // Only the name is tested: a subfolder called "x.wav" is listed too and ends up as a slot
        // with handle 0.
        if (endsWithWav(name)) names.push_back(name);
    }
    closedir(directory);
    // readdir gives no fixed order, and sorting makes slot numbers repeatable. The order is by
    // byte value, so "Z.wav" comes before "a.wav".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // Negative here means a full bank; a file that fails to load returns its slot index and
        // the loop goes on.
        if (loadSample((std::string(folder) + "\\" + name).c_str()) < 0) break;
    }
}

bool playSample(int32_t index) {
    if (soundUnavailable) return false;
    if (index < 0 || index > lastSampleIndex) return false;
    uint32_t sample = sampleBank[index].handle;
    // A slot that failed to load has handle 0, which counts as stopped, and BASS_SamplePlay then
    // returns 0 for it.
    if (BASS_ChannelIsActive(sample) > BASS_ACTIVE_STOPPED) BASS_SampleStop(sample);
    return BASS_SamplePlay(sample) != 0;
}

static bool equalIgnoringAsciiCase(const char* a, const char* b) {
    for (;; a++, b++) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        // Also ends the loop when one string is shorter, as its zero differs from the other's
        // character; neither is read past its end.
        if (x != y) return false;
        if (x == 0) return true;
    }
}

bool playSampleByName(const char* name) {
    if (soundUnavailable || !name) return false;
    for (int32_t i = 0; i <= lastSampleIndex; i++) {
        const char* path = static_cast<const char*>(sampleBank[i].source);
        if (!path) continue;
        // Moves past each separator in turn: for "snd\fx/Hit.wav" it ends at "Hit.wav".
        const char* fileName = path;
        for (const char* c = path; *c; c++)
            if (*c == '\\' || *c == '/' || *c == ':') fileName = c + 1;
        // The first match decides: if that slot cannot play, later slots with the same file name
        // are not tried.
        if (equalIgnoringAsciiCase(fileName, name)) return playSample(i);
    }
    return false;
}
