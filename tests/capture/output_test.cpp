// Capture outputs with frames and music made by the test: the encoder's command lines, MP4, lossless
// MKV and PNG folders checked frame by frame and sample by sample, and every error path leaving
// nothing behind.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/capture/capture_media.h"
#include "tests/support/process_support.h"
#include "tools/capture/encoder.h"
#include "tools/capture/output.h"

namespace {

// Drives capture outputs from opening to closing with generated frames, then reads the finished
// files back with ffprobe, ffmpeg and stb_image. Each file test fills a CaptureSettings through
// settingsFor and hands it to capture, which returns the error text, so "" means success. The
// CaptureEncoder tests look at argument lists and texts and start no encoder. File tests work in a
// folder of their own and list it afterwards, because a leftover temporary name counts as a
// failure just as a wrong frame does.
const std::string FFMPEG = "/usr/bin/ffmpeg";
// FIRST is not 0, so frames or sound taken from the demo's start instead of the capture's first
// frame show up as differences.
const int W = 64, H = 36, FPS = 30, FRAMES = 20, FIRST = 7;
const int MUSIC_SAMPLES = 11025; // a quarter second, looped

CaptureSettings settingsFor(OutputKind kind, const std::string& path, bool lossless, int soundFd) {
    CaptureSettings s{};
    s.kind = kind;
    s.path = path;
    s.lossless = lossless;
    s.crf = 18;
    s.width = W;
    s.height = H;
    s.fps = FPS;
    s.soundFd = soundFd;
    s.firstFrame = FIRST;
    s.frameCount = FRAMES;
    return s;
}

// Opens, writes `frames` test frames and closes; the first error, or "".
std::string capture(const CaptureSettings& s, int frames, const std::string& ffmpeg = FFMPEG) {
    CaptureOutput out;
    std::string error;
    // A failed opening returns without abandoning the output, so openCaptureOutput has to clean up
    // after itself; the error tests list the folder to check that.
    if (!openCaptureOutput(out, s, ffmpeg, error)) return error;
    for (int n = 0; n < frames; ++n) {
        // The picture depends on the demo's frame number, not on n, so a reader must expect frame
        // FIRST + n at position n.
        std::vector<uint8_t> frame = makeTestFrame(W, H, s.firstFrame + n);
        if (!writeCaptureFrame(out, frame.data(), W, H, error)) {
            // After a failed write the output is abandoned, not closed: the file is incomplete and
            // must not appear under its final name.
            abandonCaptureOutput(out);
            return error;
        }
    }
    // Closing also fails when fewer frames came than s.frameCount promised, and it must then
    // remove what was written, as nothing is abandoned here.
    if (!closeCaptureOutput(out, error)) return error;
    return "";
}

// The music looped from the sample at the capture's first frame, as long as its frames: what the
// soundtrack of those frames holds.
std::vector<int16_t> expectedSoundtrack(const std::vector<int16_t>& music, int64_t first, int64_t count) {
    // With FIRST 7, FRAMES 20 and 30 fps this is sample 7 * 1470 = 10290 up to 27 * 1470 = 39690.
    // The music has 11025 samples, so the range starts 735 before its end and wraps three times.
    int64_t start = soundtrackSampleAt(first, FPS), end = soundtrackSampleAt(first + count, FPS);
    std::vector<int16_t> s;
    // Length in stereo pairs: the vector holds two values for each sample time, and the modulo
    // below must not split a pair.
    size_t length = music.size() / 2;
    for (int64_t i = start; i < end; ++i) {
        s.push_back(music[2 * (i % length)]);
        s.push_back(music[2 * (i % length) + 1]);
    }
    return s;
}

TEST(CaptureEncoder, NamesReachFfmpegAsFileUrlsNeverAsOptionsOrProtocols) {
    for (const char* name : {"-y.mp4", "http://host/x.mp4", "concat:a.mp4|b.mp4", "a b;rm -rf x.mp4"}) {
        SCOPED_TRACE(name);
        // The name goes in twice, as the segment list to read and as the output, so both places
        // are tested with it.
        EncodeJob job{SOURCE_SEGMENTS, VIDEO_H264, 320, 180, 60, 18, 0, name, 3, 0, 10, "mp4", name};
        std::vector<std::string> a = encoderArguments("/usr/bin/ffmpeg", job);
        EXPECT_EQ(a.back(), std::string("file:") + name);
        // Whole arguments are compared, so the name "concat:a.mp4|b.mp4" cannot be taken for the
        // "concat" argument. The list's name is expected two places after it.
        auto list = std::find(a.begin(), a.end(), std::string("concat"));
        ASSERT_NE(list, a.end());
        EXPECT_EQ(*(list + 2), std::string("file:") + name);
        // The bare name may stand nowhere; the two arguments let through here were just checked to
        // carry the file: prefix.
        for (const std::string& arg : a) EXPECT_TRUE(arg == a.back() || arg == *(list + 2) || arg != name);
        // The sound is the PCM on descriptor 3, never a name.
        EXPECT_NE(std::find(a.begin(), a.end(), std::string("pipe:3")), a.end());
        // Or a soundtrack encoded beforehand, copied: a file too.
        job.soundFile = name;
        a = encoderArguments("/usr/bin/ffmpeg", job);
        // Descriptor 3 is still set in the job, so this shows that a sound file takes its place
        // instead of becoming a second sound input.
        EXPECT_EQ(std::find(a.begin(), a.end(), std::string("pipe:3")), a.end());
        auto sound = std::find(a.begin(), a.end(), std::string("file:") + name);
        ASSERT_NE(sound, a.end());
        EXPECT_EQ(*(sound - 1), "-i");
        const std::vector<std::string> copied = {"-c:a", "copy"};
        EXPECT_NE(std::search(a.begin(), a.end(), copied.begin(), copied.end()), a.end());
    }
    // Durations are given in microseconds and written as seconds, 7183333 as 7.183333; a 0 writes
    // no duration line. A quote in a name closes the quoted text, adds an escaped quote and opens
    // it again.
    EXPECT_EQ(concatList({{"a.mp4", 7183333}, {"it's.mp4", 0}, {"b.mp4", 16667}}),
              "ffconcat version 1.0\nfile 'a.mp4'\nduration 7.183333\nfile 'it'\\''s.mp4'\nfile "
              "'b.mp4'\nduration 0.016667\n");
}

// The default setting is a preset with options of its own; a preset the user chose is x264's own,
// and the two are named apart (segments of one never join with segments of the other).
TEST(CaptureEncoder, TheDefaultSettingCarriesItsOptionsAndAChosenPresetIsX264sOwn) {
    EncodeJob job{SOURCE_PIPE, VIDEO_H264, 320, 180, 60, 18, 0, "", -1, 0, 10, "mp4", "out.mp4"};
    // True when the run stands in the list as neighbours in this order, so an option is found
    // together with its own value.
    auto has = [](const std::vector<std::string>& a, std::vector<std::string> run) {
        return std::search(a.begin(), a.end(), run.begin(), run.end()) != a.end();
    };
    std::vector<std::string> a = encoderArguments("/usr/bin/ffmpeg", job);
    EXPECT_TRUE(has(a, {"-preset", DEFAULT_PRESET, "-x264-params", DEFAULT_X264_OPTIONS}));
    for (const char* chosen : {"superfast", "medium"}) {
        job.preset = chosen;
        a = encoderArguments("/usr/bin/ffmpeg", job);
        // With -crf directly after the preset nothing is slipped in between; the next check rules
        // out the extra options anywhere else.
        EXPECT_TRUE(has(a, {"-preset", chosen, "-crf"})) << chosen;
        EXPECT_EQ(std::find(a.begin(), a.end(), "-x264-params"), a.end()) << chosen;
    }
    // Both use the superfast preset, so only the options after the colon tell the default from the
    // user's choice.
    EXPECT_EQ(encoderSetting(""), "superfast:b-adapt=0:scenecut=0");
    EXPECT_EQ(encoderSetting("superfast"), "superfast");
}

// The cases fix these rules: address prefixes go, even two in a row, while a bracket without an
// address stays; empty lines and carriage returns are dropped, a repeated line is given once, and
// of four lines the last three are kept, joined by "; ".
TEST(CaptureEncoder, WhatTheEncoderSaidLastIsOneLineWithoutItsAddresses) {
    struct Case {
        const char* text;
        const char* said;
    } cases[] = {
        {"", ""},
        {"[rawvideo @ 0x55a6] [IMGUTILS @ 0x7ffe] Picture size 16384x16384 is invalid\npipe:0: Invalid "
         "argument\n",
         "Picture size 16384x16384 is invalid; pipe:0: Invalid argument"},
        {"one\ntwo\nthree\nfour\n\n", "two; three; four"},
        {"same\nsame\r\nother", "same; other"},
        {"[concat] not an address prefix\n", "[concat] not an address prefix"},
    };
    for (const Case& c : cases) EXPECT_EQ(encoderSaid(c.text), c.said) << c.text;
}

// The sample is frame * 44100 / fps, rounded: frame 1 at 48 fps is 918.75 and gives 919, frame 2
// at 64 fps is 1378.125 and gives 1378.
TEST(CaptureEncoder, SoundtrackSamplesRoundToTheNearestFrameStart) {
    struct Case {
        int64_t frame;
        int fps;
        int64_t sample;
    } cases[] = {{0, 60, 0}, {1, 60, 735}, {15679, 60, 11524065}, {1, 48, 919}, {1, 7, 6300}, {2, 64, 1378}};
    for (const Case& c : cases)
        EXPECT_EQ(soundtrackSampleAt(c.frame, c.fps), c.sample) << c.frame << "@" << c.fps;
}

struct OutputCase {
    const char* name;
    OutputKind kind;
    bool lossless;
    // Empty for PNG folders, which are not probed.
    const char* videoCodec;
};

TEST(CaptureOutputFiles, EveryKindHoldsTheFramesAndTheLoopedMusicFromTheFirstFrame) {
    std::string dir = testFolder();
    std::vector<int16_t> music = makeTestMusic(MUSIC_SAMPLES);
    std::vector<int16_t> soundtrack = expectedSoundtrack(music, FIRST, FRAMES);
    // All three captures share this descriptor, so a capture must leave it open and still deliver
    // the sound from its beginning after an earlier one has read it.
    int sound = openSoundtrackOf(soundtrack);
    ASSERT_GE(sound, 0);

    // The upper-case extension checks that the format is chosen without regard to case.
    const OutputCase cases[] = {{"out.mp4", OUTPUT_VIDEO, false, "h264"},
                                {"out.MKV", OUTPUT_VIDEO, true, "ffv1"},
                                {"frames", OUTPUT_PNG, false, ""}};
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name;
        ASSERT_EQ(capture(settingsFor(c.kind, path, c.lossless, sound), FRAMES), "");
        std::vector<std::vector<uint8_t>> frames;
        std::string soundFile = path;
        if (c.kind == OUTPUT_PNG) {
            std::vector<std::string> expected;
            // Files are numbered from 0 whatever the capture's first frame is, although file 0
            // shows demo frame FIRST.
            for (int n = 0; n < FRAMES; ++n) expected.push_back(pngFrameName(n));
            expected.push_back(SOUNDTRACK_FILE);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(namesIn(path), expected);
            for (int n = 0; n < FRAMES; ++n) {
                int w = 0, h = 0, channels = 0;
                // The last argument asks for three channels whatever the file holds, to match
                // testFrameAsRgb. The pixels belong to stb_image and are copied before being
                // freed.
                uint8_t* data = stbi_load((path + "/" + pngFrameName(n)).c_str(), &w, &h, &channels, 3);
                ASSERT_TRUE(data);
                frames.emplace_back(data, data + W * H * 3);
                stbi_image_free(data);
            }
            soundFile = path + "/" + SOUNDTRACK_FILE;
        } else {
            MediaInfo info;
            ASSERT_TRUE(probeMedia(path, info));
            EXPECT_EQ(info.videoFrames, FRAMES);
            EXPECT_EQ(info.width, W);
            EXPECT_EQ(info.videoCodec, c.videoCodec);
            EXPECT_EQ(info.audioCodec, c.lossless ? "flac" : "aac");
            if (!c.lossless) {
                EXPECT_EQ(info.pixelFormat, "yuv420p");
            }
            // 20 frames at 30 fps last 0.667 s; the tolerance leaves room for AAC, whose blocks of
            // 1024 samples last about 23 ms and need not end with the last picture.
            EXPECT_NEAR(info.duration, FRAMES / double(FPS), 0.05);
            frames = decodeFrames(path, W, H);
        }
        ASSERT_EQ(frames.size(), size_t(FRAMES));
        for (int n = 0; n < FRAMES; ++n) {
            std::vector<uint8_t> expected = testFrameAsRgb(W, H, FIRST + n);
            if (c.kind == OUTPUT_PNG || c.lossless) {
                EXPECT_EQ(frames[n], expected) << "frame " << n;
                continue;
            }
            // H.264: close on average, and upright (the top rows are the test's top rows).
            double total = 0;
            // Both bytes are promoted to int before the subtraction, so a negative difference does
            // not wrap around.
            for (size_t i = 0; i < expected.size(); ++i) total += std::abs(frames[n][i] - expected[i]);
            EXPECT_LT(total / expected.size(), 12.0) << "frame " << n;
        }
        std::vector<int16_t> samples = decodeSamples(soundFile);
        if (c.kind == OUTPUT_PNG || c.lossless) {
            EXPECT_EQ(samples, soundtrack);
        } else {
            // AAC: the same length within one audio frame of 1024 samples.
            EXPECT_NEAR(double(samples.size() / 2), double(soundtrack.size() / 2), 1024.0);
        }
    }
    // Only the finished outputs are left: no temporary name.
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"frames", "out.MKV", "out.mp4"}));
    close(sound);
}

struct ErrorCase {
    const char* name;
    OutputKind kind;
    bool lossless;
    int width;
    // Fewer than FRAMES makes the demo end early, which is reported when closing.
    int frames;         // frames written before closing
    const char* needle; // a part of the message
};

TEST(CaptureOutputFiles, BadDestinationsAndEarlyEndsFailWithTheCauseAndLeaveNothing) {
    const ErrorCase cases[] = {
        {"clip.avi", OUTPUT_VIDEO, false, W, FRAMES, "unknown video format"},
        {"clip.mp4", OUTPUT_VIDEO, true, W, FRAMES, "need a .mkv"},
        {"odd.mp4", OUTPUT_VIDEO, false, W - 1, FRAMES, "even width and height"},
        {"missing/clip.mp4", OUTPUT_VIDEO, false, W, FRAMES, "cannot write: No such file or directory"},
        {"folder.mp4", OUTPUT_VIDEO, false, W, FRAMES, "is not a regular file"},
        {"full", OUTPUT_PNG, false, W, FRAMES, "not an empty folder"},
        {"short.mkv", OUTPUT_VIDEO, true, W, 3, "the demo ended after 3 of 20 frames"},
        {"short", OUTPUT_PNG, false, W, 3, "the demo ended after 3 of 20 frames"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = testFolder();
        // Every case gets both obstacles, a folder where a video should go and a folder that is
        // not empty, so each starts from the same listing.
        mkdir((dir + "/folder.mp4").c_str(), 0755);
        mkdir((dir + "/full").c_str(), 0755);
        writeFile(dir + "/full/keep.txt", {'k'});
        std::vector<std::string> before = namesIn(dir);
        CaptureSettings s = settingsFor(c.kind, dir + "/" + c.name, c.lossless, -1);
        s.width = c.width;
        std::string error = capture(s, c.frames);
        EXPECT_NE(error.find(c.needle), std::string::npos) << error;
        // The message must fit on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(namesIn(dir), before);
        // namesIn(dir) shows only the folder's own entries, so the user's file inside "full" needs
        // its own check.
        EXPECT_EQ(namesIn(dir + "/full"), std::vector<std::string>{"keep.txt"});
    }
}

TEST(CaptureOutputFiles, ANameNearTheFileSystemsLimitIsWritten) {
    // 250 bytes of a 255-byte limit: the temporary name beside it must fit too.
    std::string dir = testFolder();
    for (const char* extension : {".mkv", ""}) {
        std::string name = std::string(250 - std::strlen(extension), 'n') + extension;
        SCOPED_TRACE(name);
        CaptureSettings s = settingsFor(*extension ? OUTPUT_VIDEO : OUTPUT_PNG, dir + "/" + name, true, -1);
        // An empty extension stands for a PNG folder, and lossless is then turned off again;
        // ".mkv" keeps it.
        s.lossless = *extension != 0;
        // Must equal the number of frames written below, or closing would report an early end.
        s.frameCount = 2;
        EXPECT_EQ(capture(s, 2), "");
        EXPECT_EQ(pathSize(dir + "/" + name) > 0, true);
        // Deletes the finished output, file or folder, so that the final check finds only names
        // the capture itself left over.
        removeTemporary(dir + "/" + name);
    }
    EXPECT_TRUE(namesIn(dir).empty());
}

TEST(CaptureOutputFiles, OnlyPartialFoldersOfEndedCapturesAreRemoved) {
    pid_t gone = fork(); // a process id that no longer runs
    // _exit skips the exit handlers and buffered output the child inherited from the test program.
    if (gone == 0) _exit(0);
    // Until it is waited for, an ended child remains as a zombie and its process id still counts
    // as existing.
    waitpid(gone, nullptr, 0);
    // Removal needs a record by kavrios-capture whose process has ended, and no file in the folder
    // that a capture would not have made. The last case names this running process with a start
    // time of 0: the id is in use, but by another process than the one recorded, so the folder
    // goes.
    struct Case {
        const char* name;
        std::string owner; // the owner record; "" for none
        const char* other; // another file in it, or null
        bool removed;
    } cases[] = {
        {".a.mp4.partial-aaaaaa", "kavrios-capture " + std::to_string(gone) + " 1\n", nullptr, true},
        {".b.partial-bbbbbb", "kavrios-capture " + std::to_string(gone) + " 1\n", "notes.txt", false},
        {".c.mp4.partial-cccccc", "", nullptr, false},
        {".d.mp4.partial-dddddd", "someone 1 2\n", nullptr, false},
        {".e.mkv.partial-eeeeee", "kavrios-capture " + std::to_string(getpid()) + " 0\n", nullptr, true},
    };
    std::string dir = testFolder();
    std::vector<std::string> kept;
    for (const Case& c : cases) {
        std::string folder = dir + "/" + c.name;
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        // A frame in each folder, so that removing one means emptying it first.
        writeFile(folder + "/frame-000000.png", {'p'});
        if (!c.owner.empty())
            writeFile(folder + "/.owner", std::vector<uint8_t>(c.owner.begin(), c.owner.end()));
        if (c.other) writeFile(folder + "/" + c.other, {'x'});
        if (!c.removed) kept.push_back(c.name);
    }
    // This process's own folder, with its real start time, is one a capture still writes.
    std::string mine;
    std::string error;
    ASSERT_TRUE(reserveTemporary(dir + "/mine", true, mine, error)) << error;
    // Cuts off the folder and its slash, leaving the bare name that namesIn gives.
    kept.push_back(mine.substr(dir.size() + 1));
    std::sort(kept.begin(), kept.end());
    removeAbandonedPartials(dir);
    EXPECT_EQ(namesIn(dir), kept);
    removeTemporary(mine);
}

TEST(CaptureOutputFiles, AnEncoderThatFailsMidwayIsReportedWithWhatItSaid) {
    std::string dir = testFolder();
    // A BGRA test frame is 64 * 36 * 4 = 9216 bytes, so 20000 bytes end inside the third of 20.
    // The script lies in a folder of its own, which lets the check below expect dir to be empty.
    std::string fake = makeFailingFfmpeg(testFolder(), 20000, "muxer: No space left on device", 1);
    std::string error =
        capture(settingsFor(OUTPUT_VIDEO, dir + "/clip.mp4", false, -1), FRAMES, fake + "/ffmpeg");
    EXPECT_NE(error.find("clip.mp4: "), std::string::npos) << error;
    EXPECT_NE(error.find("exit code 1"), std::string::npos) << error;
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_TRUE(namesIn(dir).empty());
}

TEST(CaptureOutputFiles, AFullDiskFailsTheCaptureAndLeavesNothing) {
    struct Case {
        OutputKind kind;
        const char* name;
        // The PNG limit of 100 bytes is meant to stop the very first picture, hence
        // frame-000000.png in the message.
        rlim_t limit; // bytes a file may hold: a few frames' worth
        const char* needle;
    } cases[] = {{OUTPUT_VIDEO, "clip.mkv", 4096, "clip.mkv: ffmpeg failed"},
                 {OUTPUT_PNG, "frames", 100, "frames: cannot write frame-000000.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = testFolder();
        std::string error;
        {
            // The limit lasts only for this block, so it is gone before the checks run. Child
            // processes inherit it, which is how it reaches ffmpeg's own output file.
            FileSizeLimit limit(c.limit);
            error = capture(settingsFor(c.kind, dir + "/" + c.name, true, -1), FRAMES);
        }
        EXPECT_NE(error.find(c.needle), std::string::npos) << error;
        // The system's text for a write beyond the limit; for the video it has to come through
        // from what ffmpeg said.
        EXPECT_NE(error.find("File too large"), std::string::npos) << error;
        EXPECT_TRUE(namesIn(dir).empty());
    }
}

} // namespace
