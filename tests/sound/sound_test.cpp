// The playlist, its play modes and the sample bank over the audio library, on SDL's dummy output.
#include "sound/bass.h"
#include "sound/sound.h"
#include "tests/sound/fixtures.h"
#include "tests/support/process_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <set>
#include <thread>

using namespace std::chrono_literals;

// Checks the playlist, the play modes and the sample bank by comparing the shared globals, such as
// currentStream and currentTrack, with what the audio library reports. Tracks and samples are
// generated in code, written to a temporary folder or kept in memory, added to the tables and then
// started. That state belongs to the whole process, so the fixture starts the sound before a test
// and shuts it down after it. Tests of track ends mix the output themselves with mixUntil and
// notice a new stream by a changed currentStream. The tests of failing start-up and of process
// exit stand outside the fixture, because they start the sound themselves.
static const int RATE = 44100;

// Clearing soundUnavailable matters most: a failed initSound stays failed while it is set. The
// playlist and the sample bank are not touched here, as initSound empties both.
static void resetSoundState() {
    soundUnavailable = 0;
    bassOverrideVersion(0);
    playMode = PLAY_MODE_REPEAT;
    currentTrack = -1;
    currentStream = 0;
}

// The members are destroyed only after TearDown has run, so the library is shut down before the
// memory blocks and the folder that its tracks come from go away.
class SoundTest : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, but TearDown still runs.
    void SetUp() override {
        resetSoundState();
        ASSERT_EQ(initSound(0, nullptr), 0);
    }
    // The shutdown comes first because a track-end notification may still use these globals until
    // the library has stopped.
    void TearDown() override {
        shutdownSound();
        resetSoundState();
    }
    // The playlist stores the caller's pointer for a memory track, so the block must outlive the
    // stream. A deque is used because appending to it leaves references to the earlier blocks
    // valid.
    const std::vector<uint8_t>& keep(std::vector<uint8_t> block) {
        return blocks.emplace_back(std::move(block));
    }
    std::string track(const std::string& name, double seconds, double amplitude = 0.9) {
        return folder.write(name, makeMp3(RATE, 2, seconds, amplitude, amplitude));
    }
    // Plays the music by mixing it by hand and returns each new stream's currentTrack, in order,
    // until wanted tracks have started.
    static std::vector<int32_t> watchTracks(size_t wanted) {
        // The stream already playing is the starting value of last, so it is not counted. If the
        // handles go 5, 6, 0, 7, two tracks are recorded, for 6 and for 7. The result of mixUntil
        // is dropped here, so callers must check the size of the returned list.
        std::vector<int32_t> tracks;
        uint32_t last = currentStream;
        mixUntil([&] {
            uint32_t now = currentStream;
            // Handle 0 means that no stream runs. It is not recorded, but it does go into last, so
            // the next stream still shows as a change.
            if (now != last && now != 0) tracks.push_back(currentTrack);
            last = now;
            return tracks.size() >= wanted;
        });
        return tracks;
    }
    TempFolder folder;
    std::deque<std::vector<uint8_t>> blocks;
};

TEST(SoundInit, ReportsVersionAndDeviceFailures) {
    struct Case {
        const char* what;
        // The major version is in the low 16 bits and the minor one in the high 16 bits: 1 + 4 *
        // 65536 reads as 1.4, and plain 2 as 2.0. With 0 the override is off.
        DWORD version;
        const char* driver;
        int32_t result;
    } cases[] = {
        {"working", 0, "dummy", 0},
        {"version 1.4", 1 + 4 * 65536, "dummy", 1},
        {"version 2.0", 2, "dummy", 1},
        {"no device", 0, "no-such-driver", 2},
    };
    const char* oldDriver = std::getenv("SDL_AUDIODRIVER");
    // The value is copied because setenv may invalidate the pointer getenv returned. The pointer
    // itself is later only tested for null, which tells an unset variable from an empty one.
    std::string restore = oldDriver ? oldDriver : "";
    for (const Case& c : cases) {
        // Each case needs a fresh start, or the failure of the case before it would decide the
        // result.
        resetSoundState();
        bassOverrideVersion(c.version);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        EXPECT_EQ(initSound(0, nullptr), c.result) << c.what;
        // The flag is 1 for both kinds of failure; only the return value tells a wrong version (1)
        // from a missing device (2).
        EXPECT_EQ(soundUnavailable, c.result == 0 ? 0 : 1) << c.what;
        if (c.result != 0) {
            // Once failed, everything but the queries does nothing, and stays so.
            EXPECT_EQ(addMusicTrack("music\\Farroad.mp3"), -1) << c.what;
            EXPECT_EQ(lastTrackIndex, -1) << c.what;
            EXPECT_FALSE(playMusicTrack(0)) << c.what;
            EXPECT_EQ(loadSample("sample.wav"), -1) << c.what;
            // The cause of the failure is removed before the second attempt, so getting the same
            // code again shows that the failure is remembered and not found anew.
            bassOverrideVersion(0);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            EXPECT_EQ(initSound(0, nullptr), c.result) << c.what;
        }
        shutdownSound();
    }
    if (oldDriver)
        setenv("SDL_AUDIODRIVER", restore.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    resetSoundState();
}

// The demo may end with the music still playing (the viewer quits, a scene file fails): the
// process must end with its own exit code, not be aborted by the audio library's threads.
TEST(SoundExit, EndingTheProcessWhileMusicPlaysKeepsTheExitCode) {
    TempFolder folder;
    std::string file = folder.write("music.mp3", makeMp3(RATE, 2, 0.08));
    // 0 is a normal end, while 1 and 217 show that a failing code comes through unchanged.
    for (int code : {0, 1, 217}) {
        // The block runs in a child process and leaves through std::exit without calling
        // shutdownSound, so exit handlers and static destructors run while the music is still
        // playing. Set-up failures leave through std::_Exit with 100 or 101, which match none of
        // the expected codes.
        EXPECT_EXIT(
            {
                resetSoundState();
                if (initSound(0, nullptr) != 0) std::_Exit(100);
                addMusicTrack(file);
                if (!playMusicTrack(0)) std::_Exit(101);
                std::this_thread::sleep_for(200ms); // a few restarts in play mode 1
                std::exit(code);
            },
            ::testing::ExitedWithCode(code), "")
            << code;
    }
}

TEST_F(SoundTest, OutputRunsBeforeAnyStream) {
    std::vector<uint8_t> wav = makeWav(RATE, 2, RATE, 1000);
    HSAMPLE sample = BASS_SampleLoad(1, wav.data(), 0, static_cast<DWORD>(wav.size()), 1, 0);
    // Nothing here calls BASS_Start, so a playing channel, not a paused one, shows that initSound
    // itself set the output running.
    EXPECT_EQ(BASS_ChannelIsActive(BASS_SamplePlay(sample)), BASS_ACTIVE_PLAYING);
}

TEST_F(SoundTest, SecondInitStartsAfreshWithEmptyTables) {
    std::string file = track("a.mp3", 1.0);
    addMusicTrack(file);
    // A sample that cannot be loaded still takes a slot, so both tables hold an entry before the
    // second initSound.
    loadSample("missing.wav");
    ASSERT_TRUE(playMusicTrack(0));
    // The handle is saved so that the library can still be asked about the old stream after the
    // second initSound.
    uint32_t playing = currentStream;
    EXPECT_EQ(initSound(0, nullptr), 0);
    EXPECT_EQ(lastTrackIndex, -1);
    EXPECT_EQ(lastSampleIndex, -1);
    EXPECT_EQ(playlist[0].source, nullptr);
    EXPECT_EQ(sampleBank[0].source, nullptr);
    EXPECT_EQ(BASS_ChannelIsActive(playing), BASS_ACTIVE_STOPPED) << "the old library was shut down";
}

TEST_F(SoundTest, PlaylistKeepsCopiesOfNamesAndTheCallersBlocks) {
    std::string name = "music\\Farroad.mp3";
    EXPECT_EQ(addMusicTrack(name), 0);
    name[0] = 'X'; // the entry holds its own copy
    EXPECT_STREQ(static_cast<const char*>(getTrackSource(0)), "music\\Farroad.mp3");
    EXPECT_EQ(playlist[0].fromMemory, 0);
    EXPECT_EQ(playlist[0].length, 0u);
    // The block is static because the playlist keeps its address and not a copy of its bytes.
    static const uint8_t block[10] = {};
    EXPECT_EQ(addMusicFromMemory(block, sizeof block), 1);
    EXPECT_EQ(getTrackSource(1), block);
    EXPECT_EQ(playlist[1].fromMemory, 1);
    EXPECT_EQ(playlist[1].length, 10u);
    // An empty name still takes slot 2, though its source is null. The slot number alone therefore
    // does not say that a track can be played.
    EXPECT_EQ(addMusicTrack(""), 2);
    EXPECT_EQ(getTrackSource(2), nullptr) << "an empty name has no source";
    // A name of 300 characters is cut to 255, and the entry is still added.
    EXPECT_EQ(addMusicTrack(std::string(300, 'a')), 3);
    EXPECT_EQ(std::strlen(static_cast<const char*>(getTrackSource(3))), 255u);
    EXPECT_EQ(lastTrackIndex, 3);
    for (int32_t index : {-1, 4, INT_MAX}) EXPECT_EQ(getTrackSource(index), nullptr) << index;
    EXPECT_FALSE(playMusicTrack(2)) << "no source, no stream";

    // Four entries exist already, so this fills indexes 4 to PLAYLIST_SIZE - 1. Both ways of
    // adding must then return -1 and leave lastTrackIndex as it is.
    for (int32_t i = 4; i < PLAYLIST_SIZE; i++) EXPECT_EQ(addMusicTrack("t.mp3"), i);
    EXPECT_EQ(addMusicTrack("one too many.mp3"), -1);
    EXPECT_EQ(addMusicFromMemory(block, sizeof block), -1);
    EXPECT_EQ(lastTrackIndex, PLAYLIST_SIZE - 1);

    clearPlaylist();
    EXPECT_EQ(lastTrackIndex, -1);
    // Every slot is looked at, since resetting lastTrackIndex alone would leave old sources in the
    // table.
    for (const SoundEntry& entry : playlist) EXPECT_EQ(entry.source, nullptr);
    EXPECT_EQ(getTrackSource(0), nullptr);
    EXPECT_EQ(addMusicTrack("again.mp3"), 0);
}

TEST_F(SoundTest, IndexOutsideThePlaylistLeavesThePlayingStreamAlone) {
    EXPECT_FALSE(playMusicTrack(0)) << "empty playlist";
    addMusicTrack(track("long.mp3", 3.0));
    ASSERT_TRUE(playMusicTrack(0));
    uint32_t playing = currentStream;
    // The only valid index is 0, so -1 and 1 lie just outside on either side. The index must be
    // checked before the old stream is freed, or a bad one would silence the music.
    for (int32_t index : {-1, 1, 31, INT_MIN}) {
        EXPECT_FALSE(playMusicTrack(index)) << index;
        EXPECT_EQ(currentStream, playing) << index;
        EXPECT_EQ(currentTrack, 0) << index;
        EXPECT_EQ(BASS_ChannelIsActive(playing), BASS_ACTIVE_PLAYING) << index;
    }
}

TEST_F(SoundTest, StartingATrackFreesTheOneThatPlaysAndRunsTheOutput) {
    addMusicTrack(track("first.mp3", 3.0));
    addMusicTrack(track("second.mp3", 3.0));
    ASSERT_TRUE(playMusicTrack(0));
    uint32_t first = currentStream;
    ASSERT_TRUE(playMusicTrack(1));
    // A position query tells a freed stream from one that merely ended: only the freed handle
    // gives BASS_ERROR_VALUE.
    EXPECT_EQ(BASS_ChannelGetPosition(first), BASS_ERROR_VALUE) << "the playing stream is freed";
    EXPECT_EQ(currentTrack, 1);
    // With the output stopped the stream counts as started (paused): it is freed as well, and the
    // output runs again for the new one.
    uint32_t second = currentStream;
    ASSERT_TRUE(BASS_Stop());
    ASSERT_TRUE(playMusicTrack(0));
    EXPECT_EQ(BASS_ChannelGetPosition(second), BASS_ERROR_VALUE);
    EXPECT_EQ(BASS_ChannelIsActive(currentStream), BASS_ACTIVE_PLAYING);
}

TEST_F(SoundTest, TrackWithoutMusicIsRefused) {
    // Three ways to have no music: no file at all, a file of text, and a file of zero bytes. None
    // may change currentTrack or currentStream from their reset values.
    std::vector<uint8_t> text(2000, 't');
    std::string files[] = {folder.path + "/missing.mp3", folder.write("notes.mp3", text),
                           folder.write("silent.mp3", std::vector<uint8_t>(5000, 0))};
    for (const std::string& file : files) addMusicTrack(file);
    for (int32_t index = 0; index < 3; index++) {
        EXPECT_FALSE(playMusicTrack(index)) << files[index];
        EXPECT_EQ(currentTrack, -1) << files[index];
        EXPECT_EQ(currentStream, 0u) << files[index];
    }
    // A working track, then a missing one: false, and the working one stays the current track.
    addMusicTrack(track("good.mp3", 2.0));
    ASSERT_TRUE(playMusicTrack(3));
    EXPECT_FALSE(playMusicTrack(0));
    EXPECT_EQ(currentTrack, 3);
}

TEST_F(SoundTest, ModeOneRestartsTheTrackEachTimeItEnds) {
    // 0.08 s is about 3528 frames at 44100 Hz, so four restarts need little mixing.
    addMusicTrack(track("short.mp3", 0.08));
    ASSERT_TRUE(playMusicTrack(0));
    uint32_t first = currentStream;
    std::vector<int32_t> tracks = watchTracks(4);
    ASSERT_EQ(tracks.size(), 4u) << "restarts seen";
    for (int32_t t : tracks) EXPECT_EQ(t, 0);
    // An ended stream is not freed by the restart: it stays with the library until shutdown.
    EXPECT_EQ(BASS_ChannelIsActive(first), BASS_ACTIVE_STOPPED);
    // BASS_ACTIVE_STOPPED fits a freed stream as well as an ended one, so the position is needed
    // to show that the handle still exists.
    EXPECT_NE(BASS_ChannelGetPosition(first), BASS_ERROR_VALUE);
}

TEST_F(SoundTest, ModeOneStopsWhenTheRestartFails) {
    std::string file = track("gone.mp3", 0.08);
    addMusicTrack(file);
    ASSERT_TRUE(playMusicTrack(0));
    // The file is deleted only after the first start succeeded, so it is the restart, which needs
    // the path again, that fails.
    std::remove(file.c_str());
    ASSERT_TRUE(mixUntil([] { return currentStream == 0; }));
    std::this_thread::sleep_for(100ms); // a second notification would come from the notifier now
    EXPECT_EQ(currentStream, 0u);
    // A failed restart clears the stream but keeps the index of the track that played last.
    EXPECT_EQ(currentTrack, 0);
}

TEST_F(SoundTest, ModeZeroLetsTheMusicStop) {
    // The mode is set before the track starts, so it already holds when this short track ends.
    setPlayMode(PLAY_MODE_STOP);
    addMusicTrack(track("short.mp3", 0.08));
    ASSERT_TRUE(playMusicTrack(0));
    uint32_t stream = currentStream;
    ASSERT_TRUE(mixUntil([&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED; }));
    std::this_thread::sleep_for(100ms); // a restart would come from the notifier now
    // Here currentStream keeps the handle of the ended stream; it becomes 0 only when a restart
    // was tried and failed.
    EXPECT_EQ(currentStream, stream);
}

TEST_F(SoundTest, ModeTwoAlternatesBetweenTwoEntries) {
    setPlayMode(PLAY_MODE_RANDOM);
    addMusicTrack(track("a.mp3", 0.08));
    // One entry is a file and the other a memory block, so the draw has to start both kinds of
    // source.
    const std::vector<uint8_t>& b = keep(makeMp3(RATE, 2, 0.08));
    addMusicFromMemory(b.data(), static_cast<uint32_t>(b.size()));
    ASSERT_TRUE(playMusicTrack(0));
    std::vector<int32_t> tracks = watchTracks(6);
    ASSERT_EQ(tracks.size(), 6u);
    // Track 0 was started by hand and the draw leaves out the current track. With two entries the
    // order is therefore fixed: 1, 0, 1, 0, 1, 0.
    int32_t previous = 0;
    for (int32_t t : tracks) {
        EXPECT_NE(t, previous);
        previous = t;
    }
}

TEST_F(SoundTest, ModeTwoRestartsASingleEntry) {
    setPlayMode(PLAY_MODE_RANDOM);
    addMusicTrack(track("only.mp3", 0.08));
    ASSERT_TRUE(playMusicTrack(0));
    // Leaving out the current track would leave nothing to draw from, so a single entry is
    // repeated instead.
    std::vector<int32_t> tracks = watchTracks(3);
    EXPECT_EQ(tracks, std::vector<int32_t>(3, 0));
}

TEST_F(SoundTest, ModeTwoGivesUpWhenNoOtherEntryStarts) {
    setPlayMode(PLAY_MODE_RANDOM);
    addMusicTrack(track("good.mp3", 0.08));
    addMusicTrack(folder.path + "/missing.mp3");
    addMusicTrack(folder.path + "/also missing.mp3");
    ASSERT_TRUE(playMusicTrack(0));
    // The good track is the current one and is not drawn, and both others are missing, so the
    // attempts must end with no stream.
    ASSERT_TRUE(mixUntil([] { return currentStream == 0; }));
    EXPECT_EQ(currentTrack, 0);
    // A notifier that kept drawing would never let the shutdown finish.
    std::future<void> shutdown = std::async(std::launch::async, shutdownSound);
    if (shutdown.wait_for(5s) != std::future_status::ready) {
        ADD_FAILURE() << "the track-end notification did not return";
        std::_Exit(1);
    }
}

TEST_F(SoundTest, MemoryBlockTrackPlaysAndRepeats) {
    // This track is mono at 22050 Hz, unlike the others, which are stereo at 44100 Hz.
    const std::vector<uint8_t>& mp3 = keep(makeMp3(22050, 1, 0.08));
    EXPECT_EQ(addMusicFromMemory(mp3.data(), static_cast<uint32_t>(mp3.size())), 0);
    ASSERT_TRUE(playMusicTrack(0));
    EXPECT_EQ(watchTracks(2).size(), 2u);
}

TEST_F(SoundTest, QueriesReportPositionAndLevelOfTheMusic) {
    EXPECT_EQ(getMusicPosition(), BASS_ERROR_VALUE) << "no stream yet";
    EXPECT_EQ(getMusicLevel(), BASS_ERROR_VALUE);
    struct Case {
        double amplitude;
        // An amplitude of 0.9 gives a peak near 0.9 * 32768 = 29491, and the lower bound of 24000
        // leaves room for MP3 loss. Silence must give exactly 0.
        uint32_t minimum, maximum;
    } cases[] = {{0.9, 24000, 32768}, {0.0, 0, 0}};
    for (const Case& c : cases) {
        // Clearing the list makes the new tone index 0 in each round. The stream of the round
        // before is freed by playMusicTrack.
        clearPlaylist();
        addMusicTrack(track("tone.mp3", 2.0, c.amplitude));
        ASSERT_TRUE(playMusicTrack(0));
        // The position is the library's for the current stream, in bytes of output; mixed by hand
        // with the output stopped, an eighth of a second goes by.
        ASSERT_TRUE(BASS_Stop());
        uint32_t early = getMusicPosition();
        EXPECT_EQ(early, BASS_ChannelGetPosition(currentStream)) << c.amplitude;
        // A 16-bit stereo frame takes 4 bytes. RATE / 8 is 5512 in whole numbers, so the target
        // lies 5512 * 4 = 22048 bytes further on.
        ASSERT_TRUE(mixUntil([&] { return getMusicPosition() >= early + RATE / 8 * 4; })) << c.amplitude;
        EXPECT_EQ(getMusicPosition(), BASS_ChannelGetPosition(currentStream)) << c.amplitude;
        // The level is read while the output runs.
        ASSERT_TRUE(BASS_Start());
        // One reading holds both channels, one in the low 16 bits and the other in the high 16
        // bits, so it is taken once and then split.
        uint32_t level = getMusicLevel();
        EXPECT_GE(level & 0xFFFF, c.minimum) << c.amplitude;
        EXPECT_LE(level & 0xFFFF, c.maximum) << c.amplitude;
        EXPECT_GE(level >> 16, c.minimum) << c.amplitude;
        EXPECT_LE(level >> 16, c.maximum) << c.amplitude;
    }
}

TEST_F(SoundTest, SampleFolderLoadsWavFilesInAnyCase) {
    std::vector<uint8_t> wav = makeWav(RATE, 2, 100, 1000);
    // The files are written out of order, because the bank must list them sorted. The last three
    // must be left out: another extension, no dot, and an extension that only begins with wav.
    for (const char* name : {"b.WAV", "a.wav", "c.Wav", "notes.txt", "wav", "d.wave"})
        folder.write(name, wav);
    loadSampleFolder(folder.path.c_str());
    ASSERT_EQ(lastSampleIndex, 2);
    const char* expected[] = {"\\a.wav", "\\b.WAV", "\\c.Wav"};
    for (int32_t i = 0; i < 3; i++) {
        EXPECT_EQ(static_cast<const char*>(sampleBank[i].source), folder.path + expected[i]);
        EXPECT_NE(sampleBank[i].handle, 0u) << "loaded through the \"\\\" path";
    }
    // A folder that does not exist adds nothing and keeps the samples already loaded.
    loadSampleFolder((folder.path + "/none").c_str());
    EXPECT_EQ(lastSampleIndex, 2);
}

TEST_F(SoundTest, PlaySampleByNameComparesTheFileNamePart) {
    std::vector<uint8_t> wav = makeWav(RATE, 2, 100, 1000);
    folder.write("Kick.wav", wav);
    // A colon is legal in a Linux file name, so this file can exist while its stored name still
    // tests the colon as a separator.
    folder.write("x:Snare.wav", wav);
    struct Case {
        // Only the stored path is cut down to its file name; the name asked for is compared whole.
        // A path therefore never matches, not even the stored one, and neither does a name without
        // its extension.
        std::string stored, name;
        bool found;
    } cases[] = {
        {folder.path + "/Kick.wav", "kick.WAV", true},
        {folder.path + "/Kick.wav", "KICK.WAV", true},
        {folder.path + "\\Kick.wav", "Kick.wav", true},
        {folder.path + "/x:Snare.wav", "snare.wav", true},
        {folder.path + "/Kick.wav", folder.path + "/Kick.wav", false},
        {folder.path + "/Kick.wav", "sub/kick.wav", false},
        {folder.path + "/Kick.wav", "Kick", false},
        {folder.path + "/Kick.wav", "", false},
    };
    for (const Case& c : cases) {
        // Setting the index back makes the next load use slot 0 again, so just one entry is
        // searched.
        lastSampleIndex = -1;
        ASSERT_EQ(loadSample(c.stored.c_str()), 0);
        ASSERT_NE(sampleBank[0].handle, 0u) << c.stored;
        EXPECT_EQ(playSampleByName(c.name.c_str()), c.found) << c.stored << " as " << c.name;
    }
    // The first equal name decides, even when its sample could not be loaded.
    lastSampleIndex = -1;
    loadSample((folder.path + "/missing/Kick.wav").c_str());
    loadSample((folder.path + "/Kick.wav").c_str());
    // Slot 0 has the equal name but no handle. The search must stop there and not go on to slot 1,
    // which would play.
    EXPECT_FALSE(playSampleByName("kick.wav"));
}

TEST_F(SoundTest, SampleSlotsKeepFailuresAndRefuseTheBanksEnd) {
    std::string good = folder.write("good.wav", makeWav(RATE, 2, 100, 1000));
    EXPECT_EQ(loadSample((folder.path + "/missing.wav").c_str()), 0);
    EXPECT_EQ(sampleBank[0].handle, 0u);
    EXPECT_EQ(static_cast<const char*>(sampleBank[0].source), folder.path + "/missing.wav");
    EXPECT_EQ(loadSample(good.c_str()), 1);
    EXPECT_FALSE(playSample(0));
    EXPECT_TRUE(playSample(1));
    for (int32_t index : {-1, 2, INT_MAX}) EXPECT_FALSE(playSample(index)) << index;
    // Failed loads use up slots too, so the bank can be filled without a single sound. After that
    // even a good file is refused with -1.
    for (int32_t i = 2; i < SAMPLE_BANK_SIZE; i++) EXPECT_EQ(loadSample("missing.wav"), i);
    EXPECT_EQ(loadSample(good.c_str()), -1);
    EXPECT_EQ(lastSampleIndex, SAMPLE_BANK_SIZE - 1);
}

TEST_F(SoundTest, PlayingASampleAgainStopsItsVoice) {
    ASSERT_TRUE(BASS_Stop()); // mixed by hand from here on
    std::string kick = folder.write("kick.wav", makeWav(RATE, 2, 1000, 1000));
    std::string snare = folder.write("snare.wav", makeWav(RATE, 2, 1000, 300));
    loadSample(kick.c_str());
    loadSample(snare.c_str());
    // 200 values are 100 stereo frames, fewer than either sample holds, so both are still sounding
    // throughout the mix.
    std::vector<int16_t> out(200);
    ASSERT_TRUE(playSample(0));
    ASSERT_TRUE(playSample(0));
    ASSERT_TRUE(playSampleByName("SNARE.wav"));
    bassMixOutput(out.data(), 100);
    // One kick at 1000 plus one snare at 300 makes 1300; a second kick voice left running would
    // make it 2300.
    EXPECT_EQ(out[0], 1300) << "one voice of each sample";
}
