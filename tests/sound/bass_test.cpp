// The audio library on SDL's dummy output: lifecycle, MP3 streams of any format, syncs on the
// notifier thread, position and level, WAV samples mixed over each other.
#include "sound/bass.h"
#include "tests/sound/fixtures.h"
#include "tests/support/process_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

static const int RATE = 44100;

static DWORD leftLevel(DWORD level) {
    return level & 0xFFFF;
}
static DWORD rightLevel(DWORD level) {
    return level >> 16;
}

// Sets an environment variable for one scope.
struct ScopedEnv {
    std::string name, old;
    bool had;
    ScopedEnv(const char* key, const char* value) : name(key) {
        const char* previous = std::getenv(key);
        had = previous != nullptr;
        if (had) old = previous;
        setenv(key, value, 1);
    }
    ~ScopedEnv() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

class BassTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(BASS_Init(0, RATE, 2, nullptr)); }
    void TearDown() override {
        BASS_Free();
        bassOverrideVersion(0);
    }
    // Keeps a memory block alive until the library is freed, as memory streams need.
    const std::vector<uint8_t>& keep(std::vector<uint8_t> block) {
        return blocks.emplace_back(std::move(block));
    }
    std::deque<std::vector<uint8_t>> blocks;
};

// Plays a stream to its end through the mixer, faster than real time, with the device stopped.
// Returns the mixed output.
static std::vector<int16_t> drain(HSTREAM stream) {
    EXPECT_TRUE(BASS_Stop());
    EXPECT_TRUE(BASS_StreamPlay(stream, 1, 0));
    std::vector<int16_t> out, chunk(1024 * 2);
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED &&
           std::chrono::steady_clock::now() < deadline) {
        DWORD before = BASS_ChannelGetPosition(stream);
        EXPECT_TRUE(bassMixOutput(chunk.data(), 1024));
        DWORD after = BASS_ChannelGetPosition(stream);
        out.insert(out.end(), chunk.begin(), chunk.begin() + (after - before) / 2);
        if (after - before < 1024 * 4) std::this_thread::sleep_for(1ms); // let the decoder catch up
    }
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED) << "stream did not end";
    return out;
}

static int peakOf(const std::vector<int16_t>& pcm, int side) {
    int peak = 0;
    for (size_t i = side; i < pcm.size(); i += 2) peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
    return peak;
}

TEST(BassLibrary, ReportsVersionOneFiveUnlessOverridden) {
    EXPECT_EQ(BASS_GetVersion(), 1u + 5u * 65536u);
    bassOverrideVersion(2);
    EXPECT_EQ(BASS_GetVersion(), 2u);
    bassOverrideVersion(0);
    EXPECT_EQ(BASS_GetVersion(), BASS_VERSION);
}

TEST(BassLibrary, InitRefusesBadArgumentsAndAMissingDriver) {
    struct Case {
        int32_t device;
        DWORD freq, channels;
    } cases[] = {{0, 0, 2}, {0, 44100, 0}, {0, 44100, 3}, {0, 400000, 2}, {-2, 44100, 2}, {999, 44100, 2}};
    for (const Case& c : cases) {
        EXPECT_FALSE(BASS_Init(c.device, c.freq, c.channels, nullptr))
            << c.device << " " << c.freq << " " << c.channels;
    }
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
        EXPECT_FALSE(BASS_Init(0, RATE, 2, nullptr));
    }
    ASSERT_TRUE(BASS_Init(-1, RATE, 2, nullptr));
    EXPECT_FALSE(BASS_Init(0, RATE, 2, nullptr)) << "second init while running";
    EXPECT_TRUE(BASS_Free());
    EXPECT_FALSE(BASS_Free());
}

TEST(BassLibrary, CallsWithoutInitFailQuietly) {
    std::vector<uint8_t> mp3 = makeMp3(RATE, 2, 0.1);
    EXPECT_FALSE(BASS_Start());
    EXPECT_FALSE(BASS_Stop());
    EXPECT_EQ(BASS_StreamCreateFile(1, mp3.data(), 0, static_cast<DWORD>(mp3.size()), 0), 0u);
    EXPECT_EQ(BASS_ChannelIsActive(1), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetPosition(1), BASS_ERROR_VALUE);
    EXPECT_EQ(BASS_ChannelGetLevel(1), BASS_ERROR_VALUE);
    EXPECT_FALSE(BASS_StreamFree(1));
    int16_t out[4];
    EXPECT_FALSE(bassMixOutput(out, 2));
}

TEST_F(BassTest, RefusesStreamsWithoutDecodableAudio) {
    TempFolder folder;
    const std::vector<uint8_t>& mp3 = keep(makeMp3(RATE, 2, 0.2));
    std::vector<uint8_t> text(4000, 'x');
    std::vector<uint8_t> zeros(8192, 0);
    std::vector<uint8_t> wav = makeWav(RATE, 2, 4410, 1000);
    std::vector<uint8_t> truncated(mp3.begin(), mp3.begin() + 100);
    FifoGuard fifo(folder.path + "/fifo.mp3"); // refused at once, never waited on for a writer
    struct Case {
        const char* what;
        std::string path;
    } files[] = {
        {"missing", folder.path + "/missing.mp3"},
        {"folder", folder.path},
        {"empty", folder.write("empty.mp3", {})},
        {"text", folder.write("text.mp3", text)},
        {"zeros", folder.write("zeros.mp3", zeros)},
        {"wav", folder.write("sound.mp3", wav)},
        {"truncated", folder.write("truncated.mp3", truncated)},
        {"device", "/dev/zero"},
        {"FIFO", fifo.path},
    };
    for (const Case& c : files) EXPECT_EQ(BASS_StreamCreateFile(0, c.path.c_str(), 0, 0, 0), 0u) << c.what;
    EXPECT_FALSE(fifo.released) << "the stream waited in open() on the FIFO";
    struct Block {
        const char* what;
        const std::vector<uint8_t>* data;
        DWORD length;
    } blocks[] = {{"text", &text, 4000}, {"zeros", &zeros, 8192}, {"no length", &mp3, 0}};
    for (const Block& b : blocks)
        EXPECT_EQ(BASS_StreamCreateFile(1, b.data->data(), 0, b.length, 0), 0u) << b.what;
    EXPECT_EQ(BASS_StreamCreateFile(1, nullptr, 0, 100, 0), 0u);
    EXPECT_EQ(BASS_StreamCreateFile(1, mp3.data(), 0, static_cast<DWORD>(mp3.size()), 4), 0u) << "flags";
    EXPECT_NE(BASS_StreamCreateFile(1, mp3.data(), 0, static_cast<DWORD>(mp3.size()), 0), 0u);
}

TEST_F(BassTest, ClosesOnlyTheFilesItOpened) {
    // Descriptor 0 is the one a decoder that forgot to mark "no file" would close.
    int held = fcntl(0, F_GETFD) == -1 ? open("/dev/null", O_RDONLY) : -1;
    ASSERT_NE(fcntl(0, F_GETFD), -1);
    TempFolder folder;
    std::string good = folder.write("good.mp3", makeMp3(RATE, 2, 0.1));
    std::string bad = folder.write("bad.mp3", std::vector<uint8_t>(100, 'x'));
    const std::vector<uint8_t>& block = keep(makeMp3(RATE, 2, 0.1));
    EXPECT_EQ(BASS_StreamCreateFile(0, bad.c_str(), 0, 0, 0), 0u);
    EXPECT_EQ(BASS_StreamCreateFile(0, (folder.path + "/missing.mp3").c_str(), 0, 0, 0), 0u);
    HSTREAM file = BASS_StreamCreateFile(0, good.c_str(), 0, 0, 0);
    HSTREAM memory = BASS_StreamCreateFile(1, block.data(), 0, static_cast<DWORD>(block.size()), 0);
    drain(memory);
    EXPECT_TRUE(BASS_StreamFree(file));
    EXPECT_TRUE(BASS_StreamFree(memory));
    EXPECT_NE(fcntl(0, F_GETFD), -1) << "descriptor 0 was closed";
    if (held >= 0) close(held);
}

TEST_F(BassTest, DecodesAnyRateAndChannelCountToTheDeviceFormat) {
    struct Case {
        int rate, channels;
    } cases[] = {{44100, 2}, {22050, 1}, {48000, 2}, {32000, 1}, {22050, 2}};
    const double seconds = 0.5;
    for (const Case& c : cases) {
        const std::vector<uint8_t>& mp3 = keep(makeMp3(c.rate, c.channels, seconds));
        HSTREAM stream = BASS_StreamCreateFile(1, mp3.data(), 0, static_cast<DWORD>(mp3.size()), 0);
        ASSERT_NE(stream, 0u) << c.rate << " Hz, " << c.channels << " channels";
        std::vector<int16_t> pcm = drain(stream);
        double frames = static_cast<double>(BASS_ChannelGetPosition(stream)) / 4;
        EXPECT_EQ(pcm.size(), static_cast<size_t>(frames) * 2);
        EXPECT_NEAR(frames, seconds * RATE, seconds * RATE * 0.02)
            << c.rate << " Hz, " << c.channels << " ch";
        EXPECT_GT(peakOf(pcm, 0), 24000) << c.rate << " Hz, " << c.channels << " ch";
        EXPECT_GT(peakOf(pcm, 1), 24000) << c.rate << " Hz, " << c.channels << " ch";
        EXPECT_TRUE(BASS_StreamFree(stream));
    }
}

TEST_F(BassTest, StreamsReadTheGivenRangeOfAFileOrBlock) {
    TempFolder folder;
    std::vector<uint8_t> first = makeMp3(RATE, 2, 0.2), second = makeMp3(RATE, 2, 0.6);
    std::vector<uint8_t> joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    const std::vector<uint8_t>& both = keep(joined);
    std::string path = folder.write("both.mp3", both);
    DWORD firstSize = static_cast<DWORD>(first.size()), secondSize = static_cast<DWORD>(second.size());
    struct Case {
        BOOL mem;
        DWORD offset, length;
        double seconds;
    } cases[] = {{0, firstSize, 0, 0.6},
                 {0, 0, firstSize, 0.2},
                 {1, firstSize, secondSize, 0.6},
                 {1, 0, firstSize, 0.2}};
    for (const Case& c : cases) {
        const void* source = c.mem ? static_cast<const void*>(both.data()) : path.c_str();
        HSTREAM stream = BASS_StreamCreateFile(c.mem, source, c.offset, c.length, 0);
        ASSERT_NE(stream, 0u);
        drain(stream);
        EXPECT_NEAR(BASS_ChannelGetPosition(stream) / 4.0, c.seconds * RATE, 0.02 * c.seconds * RATE)
            << "mem " << c.mem << " offset " << c.offset << " length " << c.length;
    }
    // A file name may use "\" between folders.
    std::string windowsName = path;
    std::replace(windowsName.begin(), windowsName.end(), '/', '\\');
    EXPECT_NE(BASS_StreamCreateFile(0, windowsName.c_str(), 0, 0, 0), 0u);
}

TEST_F(BassTest, FlushReplaysAnEndedStreamFromItsBeginning) {
    const std::vector<uint8_t>& mp3 = keep(makeMp3(RATE, 2, 0.3));
    HSTREAM stream = BASS_StreamCreateFile(1, mp3.data(), 0, static_cast<DWORD>(mp3.size()), 0);
    ASSERT_NE(stream, 0u);
    std::vector<int16_t> once = drain(stream);
    EXPECT_FALSE(BASS_StreamPlay(stream, 0, 0)) << "an ended stream has nothing to go on with";
    std::vector<int16_t> again = drain(stream);
    EXPECT_EQ(once, again);
}

static std::mutex syncMutex;
static std::vector<std::thread::id> syncThreads;
static std::vector<DWORD> syncChannels, syncUsers;
static std::atomic<BOOL> freeFromSync{-1};
static std::atomic<HSTREAM> restartedStream{0};
static std::vector<uint8_t> restartMp3;

// Does from inside a sync what the playlist does when a track ends, and tries BASS_Free.
static void restartingSync(HSYNC, DWORD channel, DWORD, DWORD user) {
    {
        std::lock_guard<std::mutex> lock(syncMutex);
        syncThreads.push_back(std::this_thread::get_id());
        syncChannels.push_back(channel);
        syncUsers.push_back(user);
    }
    BASS_Stop();
    BASS_StreamFree(channel);
    BASS_Start();
    HSTREAM next = BASS_StreamCreateFile(1, restartMp3.data(), 0, static_cast<DWORD>(restartMp3.size()), 0);
    BASS_StreamPlay(next, 1, 0);
    restartedStream = next;
    freeFromSync = BASS_Free();
}

TEST_F(BassTest, EndSyncRunsOnTheNotifierThreadAndMayRestartMusic) {
    restartMp3 = makeMp3(RATE, 2, 1.0);
    const std::vector<uint8_t>& mp3 = keep(makeMp3(RATE, 2, 0.1));
    HSTREAM stream = BASS_StreamCreateFile(1, mp3.data(), 0, static_cast<DWORD>(mp3.size()), 0);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(BASS_ChannelSetSync(stream, 1, 0, restartingSync, 7), 0u) << "only the end sync exists";
    EXPECT_EQ(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, nullptr, 7), 0u);
    EXPECT_EQ(BASS_ChannelSetSync(12345678, BASS_SYNC_END, 0, restartingSync, 7), 0u);
    EXPECT_NE(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, restartingSync, 1234), 0u);
    EXPECT_TRUE(BASS_Stop()); // mixed by hand; the sync runs the output again
    EXPECT_TRUE(BASS_StreamPlay(stream, 1, 0));
    ASSERT_TRUE(mixUntil([] { return restartedStream != 0; }));
    std::lock_guard<std::mutex> lock(syncMutex);
    ASSERT_EQ(syncThreads.size(), 1u);
    EXPECT_NE(syncThreads[0], std::this_thread::get_id());
    EXPECT_EQ(syncChannels[0], stream);
    EXPECT_EQ(syncUsers[0], 1234u);
    EXPECT_EQ(freeFromSync, 0) << "BASS_Free from a sync would wait for itself";
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED) << "freed by the sync";
    EXPECT_EQ(BASS_ChannelIsActive(restartedStream), BASS_ACTIVE_PLAYING);
}

static std::atomic<int> endCount{0};
static void countingSync(HSYNC, DWORD, DWORD, DWORD) {
    endCount++;
}

TEST_F(BassTest, AFreedStreamGetsNoSync) {
    endCount = 0;
    const std::vector<uint8_t>& mp3 = keep(makeMp3(RATE, 2, 0.05));
    HSTREAM stream = BASS_StreamCreateFile(1, mp3.data(), 0, static_cast<DWORD>(mp3.size()), 0);
    ASSERT_NE(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, countingSync, 0), 0u);
    // Mixed to its end with the notifier not yet run: freeing drops the waiting sync.
    std::vector<int16_t> out(8192 * 2);
    BASS_Stop();
    BASS_StreamPlay(stream, 1, 0);
    ASSERT_TRUE(
        waitUntil([&] { return bassMixOutput(out.data(), 8192) && BASS_ChannelIsActive(stream) == 0; }, 3s));
    BASS_StreamFree(stream);
    std::this_thread::sleep_for(100ms);
    EXPECT_LE(endCount.load(), 1); // the notifier may have been quicker than the free
    HSTREAM other = BASS_StreamCreateFile(1, mp3.data(), 0, static_cast<DWORD>(mp3.size()), 0);
    ASSERT_NE(BASS_ChannelSetSync(other, BASS_SYNC_END, 0, countingSync, 0), 0u);
    endCount = 0;
    BASS_StreamPlay(other, 1, 0);
    BASS_StreamFree(other);
    bassMixOutput(out.data(), 8192);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(endCount.load(), 0);
}

// A memory block may be released as soon as its stream is freed, even while the decoder thread is
// filling that stream's buffer: a read after the free faults on the protected block.
TEST_F(BassTest, AFreedMemoryStreamNoLongerReadsItsBlock) {
    std::vector<uint8_t> mp3 = makeMp3(RATE, 2, 2.0);
    size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t mapped = (mp3.size() + pageSize - 1) / pageSize * pageSize;
    for (int round = 0; round < 200; round++) {
        void* block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(block, MAP_FAILED);
        std::memcpy(block, mp3.data(), mp3.size());
        HSTREAM stream = BASS_StreamCreateFile(1, block, 0, static_cast<DWORD>(mp3.size()), 0);
        ASSERT_NE(stream, 0u);
        // The creation woke the decoder thread; free the stream while it is likely decoding.
        std::this_thread::sleep_for(std::chrono::microseconds(round % 20 * 25));
        ASSERT_TRUE(BASS_StreamFree(stream));
        ASSERT_EQ(mprotect(block, mapped, PROT_NONE), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        munmap(block, mapped);
    }
}

TEST_F(BassTest, PositionFollowsRealTime) {
    const std::vector<uint8_t>& mp3 = keep(makeMp3(RATE, 2, 2.0));
    HSTREAM stream = BASS_StreamCreateFile(1, mp3.data(), 0, static_cast<DWORD>(mp3.size()), 0);
    ASSERT_TRUE(BASS_Start());
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 0u);
    ASSERT_TRUE(BASS_StreamPlay(stream, 1, 0));
    std::this_thread::sleep_for(100ms);
    DWORD p1 = BASS_ChannelGetPosition(stream);
    auto t1 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(500ms);
    DWORD p2 = BASS_ChannelGetPosition(stream);
    auto t2 = std::chrono::steady_clock::now();
    double playedSeconds = (p2 - p1) / 4.0 / RATE;
    double wallSeconds = std::chrono::duration<double>(t2 - t1).count();
    EXPECT_GT(p1, 0u);
    EXPECT_GT(playedSeconds / wallSeconds, 0.6);
    EXPECT_LT(playedSeconds / wallSeconds, 1.4);
    // Stopping the output pauses every channel where it is.
    ASSERT_TRUE(BASS_Stop());
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);
    EXPECT_EQ(BASS_ChannelGetLevel(stream), 0u);
    DWORD paused = BASS_ChannelGetPosition(stream);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), paused);
    ASSERT_TRUE(BASS_Start());
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    EXPECT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(stream) > paused; }, 1s));
}

TEST_F(BassTest, LevelIsThePeakOfEachSide) {
    struct Case {
        double left, right;
        DWORD leftMin, leftMax, rightMin, rightMax;
    } cases[] = {
        {0.9, 0.9, 24000, 32768, 24000, 32768},
        {0.9, 0.0, 24000, 32768, 0, 1500},
        {0.0, 0.5, 0, 1500, 13000, 19000},
        {0.0, 0.0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t>& mp3 = keep(makeMp3(RATE, 2, 1.0, c.left, c.right));
        HSTREAM stream = BASS_StreamCreateFile(1, mp3.data(), 0, static_cast<DWORD>(mp3.size()), 0);
        ASSERT_TRUE(BASS_Start());
        EXPECT_EQ(BASS_ChannelGetLevel(stream), 0u) << "not playing yet";
        // A fifth of a second mixed by hand, then read while the output runs.
        ASSERT_TRUE(BASS_Stop());
        ASSERT_TRUE(BASS_StreamPlay(stream, 1, 0));
        ASSERT_TRUE(mixUntil([&] { return BASS_ChannelGetPosition(stream) >= RATE / 5 * 4; }));
        ASSERT_TRUE(BASS_Start());
        DWORD level = BASS_ChannelGetLevel(stream);
        EXPECT_GE(leftLevel(level), c.leftMin) << c.left << "/" << c.right;
        EXPECT_LE(leftLevel(level), c.leftMax) << c.left << "/" << c.right;
        EXPECT_GE(rightLevel(level), c.rightMin) << c.left << "/" << c.right;
        EXPECT_LE(rightLevel(level), c.rightMax) << c.left << "/" << c.right;
        BASS_StreamFree(stream);
        EXPECT_EQ(BASS_ChannelGetLevel(stream), BASS_ERROR_VALUE);
    }
}

// Mixes frames with the device stopped and returns them.
static std::vector<int16_t> mix(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(bassMixOutput(out.data(), static_cast<DWORD>(frames)));
    return out;
}

static bool allEqual(const std::vector<int16_t>& pcm, int16_t value) {
    return std::all_of(pcm.begin(), pcm.end(), [value](int16_t s) { return s == value; });
}

TEST_F(BassTest, SampleVoicesAddUpAndClip) {
    ASSERT_TRUE(BASS_Stop());
    std::vector<uint8_t> quiet = makeWav(RATE, 2, 1000, 1000), loud = makeWav(RATE, 2, 1000, 20000);
    HSAMPLE quietSample = BASS_SampleLoad(1, quiet.data(), 0, static_cast<DWORD>(quiet.size()), 10, 0);
    HSAMPLE loudSample = BASS_SampleLoad(1, loud.data(), 0, static_cast<DWORD>(loud.size()), 10, 0);
    ASSERT_NE(quietSample, 0u);
    ASSERT_NE(loudSample, 0u);
    EXPECT_TRUE(allEqual(mix(100), 0));
    HCHANNEL first = BASS_SamplePlay(quietSample);
    EXPECT_TRUE(allEqual(mix(100), 1000));
    HCHANNEL second = BASS_SamplePlay(quietSample);
    EXPECT_NE(first, second);
    EXPECT_TRUE(allEqual(mix(100), 2000));
    EXPECT_EQ(BASS_ChannelGetPosition(first), 200u * 4);
    EXPECT_EQ(BASS_ChannelGetPosition(second), 100u * 4);
    EXPECT_EQ(BASS_ChannelIsActive(quietSample), BASS_ACTIVE_PAUSED);
    EXPECT_TRUE(BASS_SampleStop(quietSample));
    EXPECT_EQ(BASS_ChannelIsActive(first), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelIsActive(quietSample), BASS_ACTIVE_STOPPED);
    BASS_SamplePlay(loudSample);
    BASS_SamplePlay(loudSample);
    EXPECT_TRUE(allEqual(mix(100), 32767)) << "the sum is clipped";
    // The voices end with the sample: 1000 frames.
    mix(899);
    EXPECT_EQ(BASS_ChannelIsActive(loudSample), BASS_ACTIVE_PAUSED);
    mix(1);
    EXPECT_EQ(BASS_ChannelIsActive(loudSample), BASS_ACTIVE_STOPPED);
    EXPECT_TRUE(allEqual(mix(100), 0));
}

TEST_F(BassTest, AVoiceBeyondTheSamplesMaximumReplacesTheOldest) {
    ASSERT_TRUE(BASS_Start());
    std::vector<uint8_t> wav = makeWav(RATE, 2, RATE, 1000);
    HSAMPLE sample = BASS_SampleLoad(1, wav.data(), 0, static_cast<DWORD>(wav.size()), 2, 0);
    HCHANNEL a = BASS_SamplePlay(sample), b = BASS_SamplePlay(sample), c = BASS_SamplePlay(sample);
    EXPECT_EQ(BASS_ChannelIsActive(a), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelIsActive(b), BASS_ACTIVE_PLAYING);
    EXPECT_EQ(BASS_ChannelIsActive(c), BASS_ACTIVE_PLAYING);
}

TEST_F(BassTest, SamplesAreConvertedToTheDeviceFormat) {
    ASSERT_TRUE(BASS_Stop());
    TempFolder folder;
    std::string path = folder.write("mono.wav", makeWav(22050, 1, 2205, 1000));
    HSAMPLE sample = BASS_SampleLoad(0, path.c_str(), 0, 0, 65535, 0);
    ASSERT_NE(sample, 0u);
    HCHANNEL voice = BASS_SamplePlay(sample);
    std::vector<int16_t> out = mix(1000);
    EXPECT_NEAR(out[1000], 1000, 10); // frame 500, both sides
    EXPECT_NEAR(out[1001], 1000, 10);
    mix(3500);
    EXPECT_EQ(BASS_ChannelIsActive(voice), BASS_ACTIVE_STOPPED) << "0.1 s at 44.1 kHz is 4410 frames";
}

TEST_F(BassTest, SampleLoadRefusesWhatIsNoWav) {
    TempFolder folder;
    std::vector<uint8_t> wav = makeWav(RATE, 2, 100, 1000);
    std::vector<uint8_t> header(wav.begin(), wav.begin() + 20);
    FifoGuard fifo(folder.path + "/fifo.wav");
    std::string paths[] = {folder.path + "/missing.wav",
                           folder.path,
                           folder.write("text.wav", std::vector<uint8_t>(100, 'x')),
                           folder.write("header.wav", header),
                           "/dev/zero",
                           fifo.path};
    for (const std::string& path : paths) EXPECT_EQ(BASS_SampleLoad(0, path.c_str(), 0, 0, 1, 0), 0u) << path;
    EXPECT_FALSE(fifo.released) << "the sample waited in open() on the FIFO";
    EXPECT_EQ(BASS_SampleLoad(1, wav.data(), 0, 0, 1, 0), 0u) << "a block needs its length";
    EXPECT_EQ(BASS_SampleLoad(1, nullptr, 0, 100, 1, 0), 0u);
    EXPECT_EQ(BASS_SamplePlay(0), 0u);
    EXPECT_FALSE(BASS_SampleStop(0));
}

// A damaged WAV header must not make the conversion allocate without bound: rates outside what a
// device may have, a sample that would need more than 256 MB in the device format, and a sample
// without sound are refused; the rates at the limits load, at the right length.
TEST_F(BassTest, SampleLoadRefusesRatesAndSizesThatCannotBeConverted) {
    ASSERT_TRUE(BASS_Stop());
    struct Case {
        const char* what;
        int rate, channels, frames;
        int outputFrames; // 0: refused
    } cases[] = {
        {"1 Hz", 1, 2, 4000, 0},
        {"2 Hz", 2, 2, 4000, 0},
        {"7999 Hz", 7999, 1, 800, 0},
        {"192001 Hz", 192001, 1, 800, 0},
        {"empty data chunk", RATE, 2, 0, 0},
        {"275 MB once converted", 8000, 1, 12500000, 0},
        {"8000 Hz", 8000, 1, 800, 4410},
        {"192000 Hz", 192000, 2, 19200, 4410},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> wav = makeWav(c.rate, c.channels, c.frames, 1000);
        HSAMPLE sample = BASS_SampleLoad(1, wav.data(), 0, static_cast<DWORD>(wav.size()), 1, 0);
        if (c.outputFrames == 0) {
            EXPECT_EQ(sample, 0u);
            continue;
        }
        ASSERT_NE(sample, 0u);
        HCHANNEL voice = BASS_SamplePlay(sample);
        mix(c.outputFrames - 20);
        EXPECT_NE(BASS_ChannelIsActive(voice), BASS_ACTIVE_STOPPED);
        mix(40);
        EXPECT_EQ(BASS_ChannelIsActive(voice), BASS_ACTIVE_STOPPED);
    }
}

// AddressSanitizer and ThreadSanitizer reserve terabytes of shadow memory, which no address-space
// limit leaves room for.
static bool sanitizerReservesAddressSpace() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#endif
#endif
    return false;
}

// Loads the WAV (from memory, or from the file at path) under an address-space limit of 512 MB and
// plays it through the mixer: 0 when it loaded and played 4410 frames of 1000, else a code of its
// own. Run in a child process.
static int playUnderMemoryLimit(bool fromFile, const std::vector<uint8_t>& wav, const std::string& path) {
    struct rlimit limit = {512u << 20, 512u << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0 || !BASS_Init(0, RATE, 2, nullptr)) return 100;
    HSAMPLE sample = fromFile ? BASS_SampleLoad(0, path.c_str(), 0, 0, 1, 0)
                              : BASS_SampleLoad(1, wav.data(), 0, static_cast<DWORD>(wav.size()), 1, 0);
    if (sample == 0) return 101;
    HCHANNEL voice = BASS_SamplePlay(sample);
    std::vector<int16_t> out(4400 * 2);
    bassMixOutput(out.data(), 4400);
    bool playing = BASS_ChannelIsActive(voice) != BASS_ACTIVE_STOPPED;
    bassMixOutput(out.data(), 20);
    bool ended = BASS_ChannelIsActive(voice) == BASS_ACTIVE_STOPPED;
    return playing && ended && out[0] == 1000 ? 0 : 102;
}

// A WAV whose chunk claims more bytes than the file holds (a cut-off recording, or a damaged length)
// plays what it holds. The loader reads no further than the file: under an address-space limit a
// data chunk that claims 4 GB still loads (SDL alone allocated the claimed length first). SDL also
// reads a file that starts at its WAVE chunk, without the RIFF header: the same holds for it.
TEST(BassSampleTruncation, ChunksClaimingMoreThanTheFileHoldsPlayWhatItHolds) {
    if (sanitizerReservesAddressSpace())
        GTEST_SKIP() << "the sanitizer's shadow memory does not fit the limit";
    struct Case {
        const char* what;
        uint32_t claimed; // the data chunk's length field; the file holds 4410 frames of 4 bytes
        bool riff;        // false: the file starts at its WAVE chunk
    } cases[] = {
        {"one frame more", 4411 * 4, true},
        {"an odd byte more", 4410 * 4 + 1, true},
        {"4 GB", 0xFFFFFFF0u, true},
        {"4 GB without the RIFF header", 0xFFFFFFF0u, false},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        std::vector<uint8_t> wav = makeWav(RATE, 2, 4410, 1000);
        if (!c.riff) wav.erase(wav.begin(), wav.begin() + 8); // "RIFF" and its length
        size_t dataLength = c.riff ? 40 : 32;
        for (int i = 0; i < 4; i++) wav[dataLength + i] = static_cast<uint8_t>(c.claimed >> (8 * i));
        std::string path = folder.write("cut.wav", wav);
        for (bool fromFile : {false, true})
            EXPECT_EXIT(std::_Exit(playUnderMemoryLimit(fromFile, wav, path)), ::testing::ExitedWithCode(0),
                        "")
                << c.what << (fromFile ? ", from a file" : ", from memory");
    }
}

// Opens an MP3 in a child process that SIGALRM ends after 5 s and plays it: 0 when it played from
// minSeconds to maxSeconds, else a code of its own.
static int playForSeconds(const std::vector<uint8_t>& mp3, double minSeconds, double maxSeconds) {
    alarm(5);
    if (!BASS_Init(0, RATE, 2, nullptr)) return 100;
    HSTREAM stream = BASS_StreamCreateFile(1, mp3.data(), 0, static_cast<DWORD>(mp3.size()), 0);
    if (stream == 0) return 101;
    drain(stream);
    double frames = BASS_ChannelGetPosition(stream) / 4.0;
    return frames >= minSeconds * RATE && frames <= maxSeconds * RATE ? 0 : 102;
}

// A damaged Info frame that claims billions of frames: mpg123 would walk every claimed frame to set
// up gapless decoding of a resampled stream (a minute of work for 2^32), so a count that the bytes
// cannot hold is not believed and the stream plays what it holds, at once (with the encoder's delay
// and padding, which only the count places). A true count still gives the exact length.
TEST(BassStreamLength, AnInfoFrameThatClaimsMoreFramesThanTheFileHoldsIsNotBelieved) {
    std::vector<uint8_t> honest = makeMp3(22050, 2, 0.5);
    size_t info = std::string(honest.begin(), honest.end()).find("Info");
    ASSERT_NE(info, std::string::npos);
    ASSERT_TRUE(honest[info + 7] & 1) << "the Info frame holds a frame count";
    // 22050 Hz is resampled to the device's 44100 Hz.
    for (uint32_t claimed : {0x10000000u, 0xFFFFFFF0u}) {
        std::vector<uint8_t> damaged = honest;
        for (int i = 0; i < 4; i++) damaged[info + 8 + i] = static_cast<uint8_t>(claimed >> (24 - 8 * i));
        EXPECT_EXIT(std::_Exit(playForSeconds(damaged, 0.5, 0.6)), ::testing::ExitedWithCode(0), "")
            << claimed;
    }
    EXPECT_EXIT(std::_Exit(playForSeconds(honest, 0.5, 0.5)), ::testing::ExitedWithCode(0), "");
}
