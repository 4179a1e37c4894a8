// Where a stream plays: moving it (the next block comes from the new position, sample for sample as
// playing from the start gives it), pausing and resuming it alone, and its length. The mixer is run
// by hand with the device stopped, except where real time is the point.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "sound/bass.h"
#include "tests/sound/fixtures.h"
#include "tests/support/process_support.h"

using namespace std::chrono_literals;

namespace {

const DWORD RATE = 44100;
const DWORD FRAME_BYTES = 4; // 16-bit stereo

class StreamPositionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(BASS_Init(0, RATE, 2, nullptr));
        mp3 = makeMusicMp3(RATE, 2.0);
    }
    void TearDown() override { BASS_Free(); }
    HSTREAM open() { return BASS_StreamCreateFile(1, mp3.data(), 0, static_cast<DWORD>(mp3.size()), 0); }
    std::vector<uint8_t> mp3;
};

// Mixes frames of output by hand, waiting for the decoder where it has not caught up; the frames the
// stream gave (fewer at its end).
std::vector<int16_t> mix(HSTREAM stream, size_t frames) {
    std::vector<int16_t> out, chunk(1024 * 2);
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (out.size() / 2 < frames && BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED &&
           std::chrono::steady_clock::now() < deadline) {
        DWORD step = static_cast<DWORD>(std::min<size_t>(1024, frames - out.size() / 2));
        DWORD before = BASS_ChannelGetPosition(stream);
        EXPECT_TRUE(bassMixOutput(chunk.data(), step));
        DWORD got = (BASS_ChannelGetPosition(stream) - before) / 2;
        out.insert(out.end(), chunk.begin(), chunk.begin() + got);
        if (got < step * 2) std::this_thread::sleep_for(1ms);
    }
    return out;
}

TEST_F(StreamPositionTest, AMovedStreamPlaysWhatPlayingFromTheStartGivesThere) {
    ASSERT_TRUE(BASS_Stop());
    HSTREAM whole = open();
    ASSERT_TRUE(BASS_StreamPlay(whole, 1, 0));
    std::vector<int16_t> reference = mix(whole, 3 * RATE);
    size_t total = reference.size() / 2;
    ASSERT_GT(total, RATE);
    EXPECT_EQ(BASS_ChannelGetLength(whole), total * FRAME_BYTES);

    HSTREAM moved = open();
    ASSERT_TRUE(BASS_StreamPlay(moved, 1, 0));
    const size_t positions[] = {0, 1, 1153, 12345, RATE, total - 5000, 700, total - 10};
    for (size_t frame : positions) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_TRUE(BASS_ChannelSetPosition(moved, static_cast<DWORD>(frame * FRAME_BYTES)));
        EXPECT_EQ(BASS_ChannelGetPosition(moved), frame * FRAME_BYTES);
        std::vector<int16_t> got = mix(moved, 4096);
        size_t expected = std::min<size_t>(4096, total - frame);
        ASSERT_EQ(got.size(), expected * 2);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin() + frame * 2));
        if (frame + 4096 >= total) {
            EXPECT_EQ(BASS_ChannelIsActive(moved), BASS_ACTIVE_STOPPED) << "played to its end";
        }
    }
    // An ended stream moved back waits until it is resumed, then plays from there.
    EXPECT_EQ(BASS_ChannelIsActive(moved), BASS_ACTIVE_STOPPED);
    ASSERT_TRUE(BASS_ChannelSetPosition(moved, 2000 * FRAME_BYTES));
    EXPECT_TRUE(mix(moved, 1024).empty());
    ASSERT_TRUE(BASS_ChannelResume(moved));
    std::vector<int16_t> again = mix(moved, 1024);
    ASSERT_EQ(again.size(), 1024u * 2);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), reference.begin() + 2000 * 2));

    // The end and beyond are refused and change nothing.
    DWORD before = BASS_ChannelGetPosition(moved);
    EXPECT_FALSE(BASS_ChannelSetPosition(moved, static_cast<DWORD>(total * FRAME_BYTES)));
    EXPECT_FALSE(BASS_ChannelSetPosition(moved, 0xFFFFFFF0u));
    EXPECT_EQ(BASS_ChannelGetPosition(moved), before);
    EXPECT_FALSE(BASS_ChannelSetPosition(12345, 0)) << "not a stream";
    EXPECT_EQ(BASS_ChannelGetLength(12345), BASS_ERROR_VALUE);
}

TEST_F(StreamPositionTest, AFileStreamMovesAfterItsFileWasClosedAtTheEnd) {
    std::string path = testFolder() + "/music.mp3";
    ASSERT_TRUE(writeFile(path, mp3));
    ASSERT_TRUE(BASS_Stop());
    HSTREAM stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_StreamPlay(stream, 1, 0));
    std::vector<int16_t> reference = mix(stream, 3 * RATE);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    ASSERT_TRUE(BASS_ChannelSetPosition(stream, 30000 * FRAME_BYTES));
    ASSERT_TRUE(BASS_StreamPlay(stream, 0, 0)) << "a stream moved after its end plays on";
    std::vector<int16_t> got = mix(stream, 2048);
    ASSERT_EQ(got.size(), 2048u * 2);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin() + 30000 * 2));
    EXPECT_EQ(BASS_ChannelGetLength(stream), reference.size() / 2 * FRAME_BYTES);
}

TEST_F(StreamPositionTest, APausedStreamHoldsItsPlaceWhileTheOutputRuns) {
    HSTREAM stream = open();
    ASSERT_TRUE(BASS_Start());
    ASSERT_TRUE(BASS_StreamPlay(stream, 1, 0));
    ASSERT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(stream) > 0; }, 2s));
    ASSERT_TRUE(BASS_ChannelPause(stream));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);
    EXPECT_EQ(BASS_ChannelGetLevel(stream), 0u);
    DWORD held = BASS_ChannelGetPosition(stream);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), held);
    // Moving a paused stream keeps it paused.
    ASSERT_TRUE(BASS_ChannelSetPosition(stream, 44100 * FRAME_BYTES));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 44100 * FRAME_BYTES);
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);
    ASSERT_TRUE(BASS_ChannelResume(stream));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    EXPECT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(stream) > 44100 * FRAME_BYTES; }, 2s));
    // StreamPlay without flush goes on from a pause as well.
    ASSERT_TRUE(BASS_ChannelPause(stream));
    ASSERT_TRUE(BASS_StreamPlay(stream, 0, 0));
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
    EXPECT_FALSE(BASS_ChannelPause(0));
    EXPECT_FALSE(BASS_ChannelResume(0));
}

} // namespace
