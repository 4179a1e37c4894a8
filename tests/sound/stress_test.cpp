// The music restarting in play mode 1 while the sound is shut down at random moments and started
// again. Run under ThreadSanitizer by tests/extra/tsan-sound.sh with more restarts
// (KAVRIOS_SOUND_STRESS_RESTARTS); a watchdog ends a run that hangs.
#include "sound/bass.h"
#include "sound/sound.h"
#include "tests/sound/fixtures.h"
#include "tests/support/process_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

using namespace std::chrono_literals;

TEST(SoundStress, RestartsSurviveShutdownAtAnyMoment) {
    const char* wantedText = std::getenv("KAVRIOS_SOUND_STRESS_RESTARTS");
    const int wanted = wantedText ? std::atoi(wantedText) : 40;
    const auto allowed = std::chrono::seconds(60 + wanted / 2);

    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(doneMutex);
        if (!doneSignal.wait_for(lock, allowed, [&] { return done; })) {
            std::fprintf(stderr, "stress test hung: no progress within %lld s\n",
                         static_cast<long long>(allowed.count()));
            std::_Exit(3);
        }
    });

    TempFolder folder;
    std::vector<uint8_t> mp3 = makeMp3(44100, 2, 0.05);
    std::string file = folder.write("loop.mp3", mp3);
    std::mt19937 random(20261219);
    int restarts = 0, rounds = 0;
    while (restarts < wanted && !::testing::Test::HasFailure()) {
        soundUnavailable = 0;
        ASSERT_EQ(initSound(0, nullptr), 0);
        if (rounds % 2)
            addMusicFromMemory(mp3.data(), static_cast<uint32_t>(mp3.size()));
        else
            addMusicTrack(file);
        setPlayMode(PLAY_MODE_REPEAT);
        ASSERT_TRUE(playMusicTrack(0));
        // Half the rounds end at a random moment, half right after a restart was seen, while the
        // notification that made it may still be running.
        bool atRestart = rounds % 4 >= 2;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(random() % 600);
        int restartsToWait = 1 + static_cast<int>(random() % 6);
        uint32_t last = currentStream;
        while (atRestart ? restartsToWait > 0 : std::chrono::steady_clock::now() < end) {
            uint32_t now = currentStream;
            if (now != last && now != 0) {
                restarts++;
                restartsToWait--;
            }
            last = now;
            std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 800));
        }
        shutdownSound();
        EXPECT_EQ(BASS_ChannelIsActive(currentStream), BASS_ACTIVE_STOPPED) << "round " << rounds;
        rounds++;
    }
    std::printf("%d restarts in %d rounds\n", restarts, rounds);
    {
        std::lock_guard<std::mutex> lock(doneMutex);
        done = true;
    }
    doneSignal.notify_one();
    watchdog.join();
    soundUnavailable = 0;
}
