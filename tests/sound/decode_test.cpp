// Decoding streams of the audio library (BASS_STREAM_DECODE, BASS_ChannelGetData): the samples a
// played stream mixes, exactly; damaged files decoded as far as they play; what they refuse.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "sound/audio/internal.h"
#include "sound/bass.h"
#include "tests/sound/fixtures.h"

namespace {

const int RATE = 44100;

class DecodeStream : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(BASS_Init(0, RATE, 2, nullptr)); }
    void TearDown() override { BASS_Free(); }
};

// Every sample of a decoding stream, read in pieces of `bytes` (not a whole number of frames).
std::vector<int16_t> decodeAll(HSTREAM stream, DWORD bytes) {
    std::vector<int16_t> all;
    std::vector<int16_t> piece(bytes / 2 + 1);
    for (;;) {
        DWORD got = BASS_ChannelGetData(stream, piece.data(), bytes);
        if (got == BASS_ERROR_VALUE) return all;
        EXPECT_EQ(got % 4, 0u);
        all.insert(all.end(), piece.begin(), piece.begin() + got / 2);
    }
}

// What a played stream mixes, from its start to its end, the mixer run by hand a step at a time
// once the decoder thread has the step's frames ready (so that no step finds its ring short).
std::vector<int16_t> playAll(HSTREAM stream) {
    std::shared_ptr<audio::Stream> record;
    {
        std::lock_guard<std::mutex> lock(audio::libraryMutex);
        record = audio::findStream(stream);
    }
    std::vector<int16_t> all, step(2 * MIX_STEP_FRAMES);
    BASS_Stop();
    EXPECT_TRUE(BASS_StreamPlay(stream, 1, 0));
    while (BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(audio::libraryMutex);
                if (record->decodedAll || record->bufferFrames >= size_t(MIX_STEP_FRAMES)) break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the decoder thread did not fill the ring";
                return all;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(bassMixOutput(step.data(), MIX_STEP_FRAMES));
        all.insert(all.end(), step.begin(), step.end());
    }
    return all;
}

TEST_F(DecodeStream, GivesExactlyTheSamplesThatAPlayedStreamMixes) {
    std::vector<uint8_t> mp3 = makeMusicMp3(RATE, 2.0);
    for (DWORD piece : {1001u, 65536u}) {
        SCOPED_TRACE(piece);
        HSTREAM decoding = BASS_StreamCreateFile(1, mp3.data(), 0, DWORD(mp3.size()), BASS_STREAM_DECODE);
        ASSERT_NE(decoding, 0u);
        EXPECT_EQ(BASS_ChannelIsActive(decoding), BASS_ACTIVE_PLAYING);
        std::vector<int16_t> decoded = decodeAll(decoding, piece);
        EXPECT_EQ(decoded.size(), size_t(2 * RATE * 2)); // the LAME tag gives the exact length
        EXPECT_EQ(BASS_ChannelGetPosition(decoding), DWORD(decoded.size() * 2));
        EXPECT_EQ(BASS_ChannelIsActive(decoding), BASS_ACTIVE_STOPPED);

        HSTREAM played = BASS_StreamCreateFile(1, mp3.data(), 0, DWORD(mp3.size()), 0);
        ASSERT_NE(played, 0u);
        std::vector<int16_t> mixed = playAll(played);
        ASSERT_GE(mixed.size(), decoded.size());
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), mixed.begin())) << "the sound differs";
        for (size_t i = decoded.size(); i < mixed.size(); ++i)
            ASSERT_EQ(mixed[i], 0) << "after the end, at " << i;
        BASS_StreamFree(decoding);
        BASS_StreamFree(played);
    }
}

TEST_F(DecodeStream, ADamagedFileDecodesAsFarAsItPlays) {
    std::vector<uint8_t> whole = makeMp3(RATE, 2, 2.0);
    std::vector<uint8_t> half(whole.begin(), whole.begin() + whole.size() / 2);
    std::vector<uint8_t> garbage(5000, 0x5A);
    HSTREAM stream = BASS_StreamCreateFile(1, half.data(), 0, DWORD(half.size()), BASS_STREAM_DECODE);
    ASSERT_NE(stream, 0u);
    size_t frames = decodeAll(stream, 4096).size() / 2;
    EXPECT_GT(frames, size_t(RATE * 0.8));
    EXPECT_LT(frames, size_t(RATE * 1.2));
    EXPECT_EQ(BASS_ChannelGetData(stream, garbage.data(), 4096), BASS_ERROR_VALUE);
    EXPECT_EQ(BASS_StreamCreateFile(1, garbage.data(), 0, DWORD(garbage.size()), BASS_STREAM_DECODE), 0u);
}

TEST_F(DecodeStream, IsNeverPlayedAndOnlyItIsReadSo) {
    std::vector<uint8_t> mp3 = makeMp3(RATE, 2, 0.5);
    HSTREAM decoding = BASS_StreamCreateFile(1, mp3.data(), 0, DWORD(mp3.size()), BASS_STREAM_DECODE);
    HSTREAM played = BASS_StreamCreateFile(1, mp3.data(), 0, DWORD(mp3.size()), 0);
    ASSERT_NE(decoding, 0u);
    ASSERT_NE(played, 0u);
    int16_t buffer[64];
    EXPECT_FALSE(BASS_StreamPlay(decoding, 1, 0));
    EXPECT_EQ(BASS_ChannelGetData(played, buffer, sizeof buffer), BASS_ERROR_VALUE);
    EXPECT_EQ(BASS_ChannelGetData(0, buffer, sizeof buffer), BASS_ERROR_VALUE);
    EXPECT_EQ(BASS_ChannelGetData(decoding, buffer, 3), 0u); // less than a frame
    EXPECT_EQ(BASS_ChannelGetData(decoding, buffer, sizeof buffer), DWORD(sizeof buffer));
    EXPECT_EQ(BASS_StreamCreateFile(1, mp3.data(), 0, DWORD(mp3.size()), 1), 0u); // another flag
    EXPECT_TRUE(BASS_StreamFree(decoding));
    EXPECT_EQ(BASS_ChannelGetData(decoding, buffer, sizeof buffer), BASS_ERROR_VALUE);
}

} // namespace
