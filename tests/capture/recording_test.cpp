// kavrios-capture recording the demo end to end, on content written by the test: MP4, lossless MKV
// and PNG folders with their frames and sound, two runs alike, --jobs giving the frames of one
// process byte for byte, and the errors that must leave nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demo/demoloop.h"
#include "sound/bass.h"
#include "tests/capture/capture_media.h"
#include "tests/demo/content.h"
#include "tests/support/gl_support.h"
#include "tests/support/process_support.h"
#include "tools/capture/encoder.h"

namespace {

struct Recorded {
    int exitCode = -1;
    std::string err;
    std::string dir; // the content folder it ran in; outputs named relative to it land here
};

// Runs kavrios-capture in a fresh content folder with args; PATH replaced when path is given;
// prepare, when given, changes the content first; a fileSizeLimit (KB) is ulimit -f for it (sh
// counts 512-byte blocks).
Recorded record(std::vector<std::string> args, const char* path = nullptr,
                const std::function<void(const std::string&)>& prepare = nullptr, long fileSizeLimit = 0) {
    Recorded r;
    r.dir = testFolder();
    writeDemoContent(r.dir);
    if (prepare) prepare(r.dir);
    std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    char previous[4096];
    if (!getcwd(previous, sizeof previous) || chdir(r.dir.c_str()) != 0) return r;
    if (path) setenv("PATH", path, 1);
    if (fileSizeLimit > 0)
        args.insert(args.begin(),
                    {"-c", "ulimit -f " + std::to_string(fileSizeLimit * 2) + " && exec \"$0\" \"$@\"",
                     KAVRIOS_CAPTURE_PATH});
    ProgramRun run = runProgram(fileSizeLimit > 0 ? "/bin/sh" : KAVRIOS_CAPTURE_PATH, args);
    setenv("PATH", savedPath.c_str(), 1);
    if (chdir(previous) != 0) ADD_FAILURE() << "cannot go back to " << previous;
    r.exitCode = run.exitCode;
    r.err = run.err;
    return r;
}

// Passes the capture presents with a demo frame from `from` to `to`: pass k is drawn when the
// virtual clock reads floor((k + 1) * 1000 / fps) ms, the demo clock having started at
// floor(1000 / fps).
int64_t passesBetween(double from, double to, int fps) {
    int64_t count = 0;
    for (int64_t k = 0;; ++k) {
        double frame = computeDemoFrame(uint32_t((k + 1) * 1000 / fps), uint32_t(1000 / fps));
        if (frame > to || frame > DEMO_END_FRAME) return count;
        if (frame >= from) ++count;
    }
}

// Sample frames [first, end) of the music file as the demo plays it from its start: decoded by the
// audio library, started again whenever it ends.
std::vector<int16_t> musicAsPlayed(const std::string& path, int64_t first, int64_t end) {
    std::vector<int16_t> once, played;
    EXPECT_TRUE(BASS_Init(0, 44100, 2, nullptr));
    HSTREAM stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, BASS_STREAM_DECODE);
    EXPECT_NE(stream, 0u);
    int16_t piece[8192];
    for (DWORD got; stream && (got = BASS_ChannelGetData(stream, piece, sizeof piece)) != BASS_ERROR_VALUE;)
        once.insert(once.end(), piece, piece + got / 2);
    BASS_Free();
    for (int64_t i = first; i < end && !once.empty(); ++i) {
        size_t at = size_t(i % int64_t(once.size() / 2));
        played.push_back(once[2 * at]);
        played.push_back(once[2 * at + 1]);
    }
    return played;
}

const char* const SIZE = "320x180";
const int FPS = 30;
const int TO = 150; // demo frames: about five seconds, 150 frames at 30 fps

TEST(Recording, Mp4HoldsEveryFrameAndTheSoundAndTwoRunsDecodeAlike) {
    int64_t frames = passesBetween(0, TO, FPS);
    std::vector<std::vector<uint8_t>> first;
    for (int run = 0; run < 2; ++run) {
        // The second run spells the output -o=FILE.
        std::vector<std::string> output =
            run == 0 ? std::vector<std::string>{"-o", "clip.mp4"} : std::vector<std::string>{"-o=clip.mp4"};
        output.insert(output.end(),
                      {"--size", SIZE, "--fps", std::to_string(FPS), "--to", std::to_string(TO)});
        Recorded r = record(output);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("wrote clip.mp4: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("(" + std::to_string(frames) + " frames of 320x180 at 30 fps)"),
                  std::string::npos)
            << r.err;
        MediaInfo info;
        ASSERT_TRUE(probeMedia(r.dir + "/clip.mp4", info));
        EXPECT_EQ(info.videoFrames, frames);
        EXPECT_EQ(info.videoCodec, "h264");
        EXPECT_EQ(info.pixelFormat, "yuv420p");
        EXPECT_EQ(info.audioCodec, "aac");
        EXPECT_NEAR(info.duration, double(frames) / FPS, 0.05);
        EXPECT_NEAR(double(info.audioSamples), frames * 44100.0 / FPS, 1024.0);
        std::vector<std::vector<uint8_t>> decoded = decodeFrames(r.dir + "/clip.mp4", 320, 180);
        ASSERT_EQ(decoded.size(), size_t(frames));
        if (run == 0)
            first = decoded;
        else
            EXPECT_TRUE(decoded == first) << "the second run decodes to other frames";
        EXPECT_EQ(namesIn(r.dir), (std::vector<std::string>{"clip.mp4", "music", "scene", "texture"}));
    }
}

TEST(Recording, LosslessMkvAndPngFoldersAgreeAndKeepTheSoundExactly) {
    int64_t frames = passesBetween(40, TO, FPS);
    std::string range[] = {"--from", "40", "--to", std::to_string(TO)};
    Recorded mkv = record({"-o", "clip.mkv", "--lossless", "--size", SIZE, "--fps", "30", range[0], range[1],
                           range[2], range[3]});
    ASSERT_EQ(mkv.exitCode, 0) << mkv.err;
    MediaInfo info;
    ASSERT_TRUE(probeMedia(mkv.dir + "/clip.mkv", info));
    EXPECT_EQ(info.videoCodec, "ffv1");
    EXPECT_EQ(info.audioCodec, "flac");
    EXPECT_EQ(info.videoFrames, frames);
    // The 1 s music played four times over, from the first frame's sample.
    int64_t firstPass = passesBetween(0, TO, FPS) - frames;
    std::vector<int16_t> sound =
        musicAsPlayed(mkv.dir + "/music/Farroad.mp3", soundtrackSampleAt(firstPass, FPS),
                      soundtrackSampleAt(firstPass + frames, FPS));
    EXPECT_EQ(info.audioSamples, int64_t(sound.size() / 2));
    EXPECT_TRUE(decodeSamples(mkv.dir + "/clip.mkv") == sound) << "the sound is not the music as it plays";

    Recorded png[2];
    for (Recorded& p : png) {
        p = record(
            {"--png", "frames", "--size", SIZE, "--fps", "30", range[0], range[1], range[2], range[3]});
        ASSERT_EQ(p.exitCode, 0) << p.err;
    }
    std::vector<std::string> names = namesIn(png[0].dir + "/frames");
    ASSERT_EQ(names.size(), size_t(frames + 1)); // and soundtrack.flac
    EXPECT_EQ(names.back(), "soundtrack.flac");
    EXPECT_EQ(names.front(), "frame-000000.png");
    EXPECT_EQ(decodeSamples(png[0].dir + "/frames/soundtrack.flac"), decodeSamples(mkv.dir + "/clip.mkv"));
    std::vector<std::vector<uint8_t>> video = decodeFrames(mkv.dir + "/clip.mkv", 320, 180);
    ASSERT_EQ(video.size(), size_t(frames));
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(readFile(png[0].dir + "/frames/" + names[i]), readFile(png[1].dir + "/frames/" + names[i]));
        Png picture;
        ASSERT_TRUE(decodePng(png[0].dir + "/frames/" + names[i], picture));
        EXPECT_TRUE(picture.rgb == video[i]) << "the MKV and the PNG differ";
    }
}

// Segments start in the demo's middle after running it without pixels: their frames must be the
// frames of one process. The range spans the particle block's start, where particles begin to
// move once per pass.
TEST(Recording, SegmentsGiveTheFramesOfOneProcessByteForByte) {
    std::vector<std::string> common = {"--size", "160x90", "--fps", "10", "--from", "2550", "--to", "2700"};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.end(), common.begin(), common.end());
        return more;
    };
    Recorded one = record(with({"--png", "frames", "--jobs", "1"}));
    Recorded four = record(with({"--png", "frames", "--jobs", "4"}));
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ASSERT_EQ(four.exitCode, 0) << four.err;
    EXPECT_NE(four.err.find("4 segments in 4 processes at a time"), std::string::npos) << four.err;
    std::vector<std::string> names = namesIn(one.dir + "/frames");
    ASSERT_EQ(names.size(), size_t(passesBetween(2550, 2700, 10) + 1));
    EXPECT_EQ(namesIn(four.dir + "/frames"), names);
    for (const std::string& n : names)
        EXPECT_TRUE(readFile(one.dir + "/frames/" + n) == readFile(four.dir + "/frames/" + n)) << n;

    Recorded joined = record(with({"-o", "clip.mkv", "--lossless", "--jobs", "3"}));
    ASSERT_EQ(joined.exitCode, 0) << joined.err;
    std::vector<std::vector<uint8_t>> video = decodeFrames(joined.dir + "/clip.mkv", 160, 90);
    ASSERT_EQ(video.size(), names.size() - 1);
    for (size_t i = 0; i < video.size(); ++i) {
        Png picture;
        ASSERT_TRUE(decodePng(one.dir + "/frames/" + names[i], picture));
        EXPECT_TRUE(picture.rgb == video[i]) << names[i];
    }
    EXPECT_EQ(decodeSamples(joined.dir + "/clip.mkv"), decodeSamples(one.dir + "/frames/soundtrack.flac"));
    EXPECT_EQ(namesIn(joined.dir), (std::vector<std::string>{"clip.mkv", "music", "scene", "texture"}));

    // The AAC soundtrack that segments encode beside the pictures and the join copies decodes to
    // what one process's encoder gives.
    Recorded aacOne = record(with({"-o", "clip.mp4", "--jobs", "1"}));
    Recorded aacJoined = record(with({"-o", "clip.mp4", "--jobs", "3"}));
    ASSERT_EQ(aacOne.exitCode, 0) << aacOne.err;
    ASSERT_EQ(aacJoined.exitCode, 0) << aacJoined.err;
    std::vector<int16_t> aac = decodeSamples(aacOne.dir + "/clip.mp4");
    EXPECT_FALSE(aac.empty());
    EXPECT_EQ(decodeSamples(aacJoined.dir + "/clip.mp4"), aac);
    EXPECT_EQ(namesIn(aacJoined.dir), (std::vector<std::string>{"clip.mp4", "music", "scene", "texture"}));
}

// Music the demo plays damaged, or not at all, is recorded as the demo plays it: a file cut short
// plays its part and starts again, one the demo cannot play gives the silent recording with its line.
TEST(Recording, DamagedMusicIsRecordedAsTheDemoPlaysIt) {
    struct Case {
        const char* name;
        std::function<void(const std::string& music)> damage;
        const char* line; // the line on standard error; null: the music is recorded
    } cases[] = {
        {"cut in half",
         [](const std::string& music) {
             std::string bytes = readFile(music);
             ASSERT_EQ(truncate(music.c_str(), off_t(bytes.size() / 2)), 0);
         },
         nullptr},
        {"missing", [](const std::string& music) { unlink(music.c_str()); },
         "kavrios-capture: music/Farroad.mp3: No such file or directory; the recording has no sound\n"},
        {"empty", [](const std::string& music) { ASSERT_EQ(truncate(music.c_str(), 0), 0); },
         "kavrios-capture: music/Farroad.mp3: no MP3 sound that can be played in it; the recording has no "
         "sound\n"},
        {"garbage", [](const std::string& music) { writeFile(music, std::vector<uint8_t>(5000, 0x5A)); },
         "kavrios-capture: music/Farroad.mp3: no MP3 sound that can be played in it; the recording has no "
         "sound\n"},
        {"a FIFO", [](const std::string& music) { unlink(music.c_str()); }, // made by the FifoGuard below
         "kavrios-capture: music/Farroad.mp3: not a regular file; the recording has no sound\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FifoGuard> fifo; // opens a FIFO for writing after a while: a waiting reader fails
        Recorded r =
            record({"--png", "frames", "--size", "64x36", "--fps", "10", "--to", "60", "--jobs", "1"},
                   nullptr, [&](const std::string& dir) {
                       c.damage(dir + "/music/Farroad.mp3");
                       if (std::string(c.name) == "a FIFO")
                           fifo = std::make_unique<FifoGuard>(dir + "/music/Farroad.mp3");
                   });
        ASSERT_EQ(r.exitCode, 0) << r.err;
        if (fifo) {
            EXPECT_FALSE(fifo->released) << "the music FIFO was waited on";
        }
        std::vector<std::string> names = namesIn(r.dir + "/frames");
        bool sound = std::find(names.begin(), names.end(), std::string("soundtrack.flac")) != names.end();
        if (c.line) {
            EXPECT_FALSE(sound);
            EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
            continue;
        }
        ASSERT_TRUE(sound);
        int64_t frames = passesBetween(0, 60, 10);
        EXPECT_TRUE(decodeSamples(r.dir + "/frames/soundtrack.flac") ==
                    musicAsPlayed(r.dir + "/music/Farroad.mp3", 0, soundtrackSampleAt(frames, 10)));
    }
}

struct Failure {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
    const char* ffmpeg;     // the body of an "ffmpeg" script first in PATH; null: the real one; "none":
                            // no ffmpeg at all
    long fileSizeLimit = 0; // KB, ulimit -f; 0: none
};

// Fake encoders: the last argument is the output, as "file:PATH".
const char* const LAST_ARGUMENT = "for last; do :; done; out=${last#file:}; ";

TEST(Recording, ErrorsSayWhyAndLeaveNothingUnderTheName) {
    std::string fewFrames =
        std::string("cat >/dev/null; ") + LAST_ARGUMENT +
        "/usr/bin/ffmpeg -v error -y -f lavfi -i testsrc=size=64x36:rate=10 -frames:v 3 -f mp4 "
        "\"$out\"";
    std::string garbage = std::string("cat >/dev/null; ") + LAST_ARGUMENT + "printf garbage > \"$out\"";
    const Failure failures[] = {
        {"no ffmpeg", {"-o", "clip.mp4"}, 1, "kavrios-capture: ffmpeg not found in PATH", "none"},
        {"ffmpeg fails midway",
         {"-o", "clip.mp4", "--fps", "10", "--to", "60"},
         1,
         "(exit code 1): No space left on device",
         "head -c 200000 >/dev/null; echo '[mp4 @ 0x55d0c0] No space left on device' >&2; exit 1"},
        // What ffmpeg 5.1 says for --size 16384x16384; the address prefixes are left out.
        {"ffmpeg refuses the size at once",
         {"-o", "clip.mp4", "--fps", "10", "--to", "60"},
         1,
         "kavrios-capture: clip.mp4: ffmpeg stopped reading frames (exit code 1): Picture size 16384x16384 "
         "is "
         "invalid; pipe:0: Invalid argument\n",
         "echo '[rawvideo @ 0x55a6651ddb80] [IMGUTILS @ 0x7ffe987396a0] Picture size 16384x16384 is invalid' "
         ">&2\n"
         "echo 'pipe:0: Invalid argument' >&2; exit 1"},
        {"ffmpeg succeeds writing nothing",
         {"-o", "clip.mp4", "--fps", "10", "--to", "30"},
         1,
         "clip.mp4: ffmpeg ended as if it had succeeded but wrote nothing",
         "cat >/dev/null; exit 0"},
        {"ffmpeg succeeds writing garbage",
         {"-o", "clip.mp4", "--fps", "10", "--to", "30"},
         1,
         "clip.mp4: ffmpeg ended as if it had succeeded, but ffprobe cannot read what it wrote: ",
         garbage.c_str()},
        {"ffmpeg succeeds writing too few frames",
         {"-o", "clip.mp4", "--fps", "10", "--to", "30"},
         1,
         "clip.mp4: ffmpeg ended as if it had succeeded, but wrote 3 of 11 frames",
         fewFrames.c_str()},
        // A segment of a batch that fails leaves no hidden partial folder of its own behind.
        {"a segment's encoder fails",
         {"-o", "clip.mp4", "--fps", "10", "--to", "60", "--segment", "1/2"},
         1,
         "kavrios-capture: .clip.mp4.partial/segment-1-of-2.mp4: ffmpeg stopped reading frames (exit code "
         "1): "
         "Unknown encoder 'libx264'\n",
         "echo \"Unknown encoder 'libx264'\" >&2; exit 1"},
        // The sound, then the encoder's file, outgrows it: a failed write, not a kill by SIGXFSZ.
        {"a file size limit",
         {"-o", "clip.mp4", "--fps", "10", "--to", "60"},
         1,
         "kavrios-capture: clip.mp4: cannot write: File too large\n",
         nullptr,
         100},
        // The same with segment processes, started before their parent makes the sound: they go too.
        {"a file size limit in segments",
         {"-o", "clip.mp4", "--fps", "10", "--to", "60", "--jobs", "2"},
         1,
         "kavrios-capture: clip.mp4: cannot write: File too large\n",
         nullptr,
         100},
        {"a file size limit for the encoder",
         {"-o", "clip.mkv", "--lossless", "--fps", "60", "--to", "60", "--size", "1920x1080"},
         1,
         ": File too large\n", // what ffmpeg says, in its own words
         nullptr,
         400}, // the sound's 354 KB of PCM fit, the file of about 440 KB does not
        {"unwritable output",
         {"-o", "missing/clip.mp4"},
         1,
         "missing/clip.mp4: cannot write: No such file or directory",
         nullptr},
        {"from after to",
         {"-o", "clip.mp4", "--from", "200", "--to", "100"},
         2,
         "--from 200 is after --to 100",
         nullptr},
        {"odd size",
         {"-o", "clip.mp4", "--size", "321x181"},
         2,
         "H.264 needs an even width and height",
         nullptr},
        {"lossless mp4", {"-o", "clip.mp4", "--lossless"}, 2, "need a .mkv file", nullptr},
        {"unknown extension", {"-o", "clip.avi"}, 2, "clip.avi: unknown video format", nullptr},
        {"fps above 1000",
         {"-o", "clip.mkv", "--fps", "1001"},
         2,
         "--fps 1001: must be from 1 to 1000",
         nullptr},
        {"png and output", {"-o", "clip.mp4", "--png", "frames"}, 2, "-o and --png", nullptr},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        std::vector<std::string> args = f.args;
        auto given = [&](const char* option) {
            return std::find(args.begin(), args.end(), option) != args.end();
        };
        if (!given("--size")) args.insert(args.end(), {"--size", "64x36"});
        if (!given("--segment") && !given("--jobs")) args.insert(args.end(), {"--jobs", "1"});
        std::string path = !f.ffmpeg ? "/usr/bin:/bin"
                           : std::string(f.ffmpeg) == "none"
                               ? "/nonexistent"
                               : makeFakeFfmpeg(testFolder(), f.ffmpeg) + ":/usr/bin:/bin";
        Recorded r = record(args, path.c_str(), nullptr, f.fileSizeLimit);
        EXPECT_EQ(r.exitCode, f.exitCode) << r.err;
        EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
        EXPECT_EQ(namesIn(r.dir), (std::vector<std::string>{"music", "scene", "texture"})) << r.err;
    }
}

} // namespace
