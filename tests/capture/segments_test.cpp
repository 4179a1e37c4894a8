// Captures split into segments: the plan against an exhaustive search, and segment processes (a
// stub that writes test frames) joined into the same frames and sound as one process writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "demo/timeline.h"
#include "tests/capture/capture_media.h"
#include "tests/support/process_support.h"
#include "tools/capture/segments.h"

namespace {

const FrameCosts COSTS = {4.0, 0.15, 0.3};

double segmentCost(const Segment& s, int fps, const FrameCosts& c) {
    double total = 0;
    for (int64_t f = 0; f < s.end; ++f) {
        double d = demoFrameAtVideoFrame(f, fps);
        bool particles = d >= TIMELINE_FOUNTAIN_FROM && d < TIMELINE_SECOND_SCENE_FROM;
        total += f < s.first ? (particles ? c.skippedParticleFrame : c.skippedFrame)
                             : (particles ? c.particleFrame : 1.0);
    }
    return total;
}

double worstCost(const std::vector<Segment>& plan, int fps) {
    double worst = 0;
    for (const Segment& s : plan) worst = std::max(worst, segmentCost(s, fps, COSTS));
    return worst;
}

// The best worst cost of cutting [first, end) into `parts` pieces, by trying every cut.
double bestWorstCost(int64_t first, int64_t end, int fps, int parts) {
    if (parts == 1) return segmentCost(Segment{first, end}, fps, COSTS);
    double best = 1e300;
    for (int64_t cut = first + 1; cut <= end - (parts - 1); ++cut)
        best = std::min(best, std::max(segmentCost(Segment{first, cut}, fps, COSTS),
                                       bestWorstCost(cut, end, fps, parts - 1)));
    return best;
}

TEST(SegmentPlan, CutsCoverTheRangeInOrderAndAreAsCheapAsTheBestCut) {
    struct Case {
        int64_t first, end;
        int fps, jobs;
    } cases[] = {
        {0, 40, 1, 3},     // 1 fps: 40 frames span the demo's start and the particle block
        {60, 120, 1, 4},   // inside the particle block, with a long run-in
        {150, 175, 1, 2},  // after it
        {0, 5, 1, 8},      // more jobs than frames
        {0, 15679, 60, 1}, // the whole demo at 60 fps in one piece
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.end) + " jobs " +
                     std::to_string(c.jobs));
        std::vector<Segment> plan = planSegments(c.first, c.end, c.fps, c.jobs, COSTS);
        ASSERT_EQ(plan.size(), size_t(std::min<int64_t>(c.jobs, c.end - c.first)));
        int64_t at = c.first;
        for (const Segment& s : plan) {
            EXPECT_EQ(s.first, at);
            EXPECT_GT(s.end, s.first);
            at = s.end;
        }
        EXPECT_EQ(at, c.end);
        if (c.end - c.first <= 60) {
            EXPECT_NEAR(worstCost(plan, c.fps), bestWorstCost(c.first, c.end, c.fps, int(plan.size())), 1e-6);
        }
    }
    // The whole demo at 60 fps in four: the particle block's segments are the short ones.
    std::vector<Segment> four = planSegments(0, 15679, 60, 4, COSTS);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_LT(four[1].end - four[1].first, four[0].end - four[0].first);
}

const int W = 48, H = 28, FPS = 10, FIRST = 4, FRAMES = 30;

struct SegmentsFixture : ::testing::Test {
    std::string dir = testFolder();
    std::string music = dir + "/music.wav";
    void SetUp() override { ASSERT_TRUE(writeWav(music, makeTestMusic(7000))); }

    CaptureSettings settings(OutputKind kind, const std::string& name, bool lossless) const {
        CaptureSettings s{};
        s.kind = kind;
        s.path = dir + "/" + name;
        s.lossless = lossless;
        s.crf = 18;
        s.width = W, s.height = H, s.fps = FPS;
        s.musicPath = music;
        s.firstFrame = FIRST;
        s.frameCount = FRAMES;
        return s;
    }
    std::string run(const CaptureSettings& s, int jobs, std::vector<std::string> extra = {}) const {
        SegmentRun r;
        r.program = SEGMENT_STUB_PATH;
        r.arguments = {"capture_segment_stub", "--size", std::to_string(W) + "x" + std::to_string(H), "--fps",
                       std::to_string(FPS)};
        if (s.lossless) r.arguments.push_back("--lossless");
        r.arguments.insert(r.arguments.end(), extra.begin(), extra.end());
        r.threadsEach = 1;
        r.ffmpeg = "/usr/bin/ffmpeg";
        Progress progress;
        startProgress(progress, s.frameCount, stderr);
        std::string error;
        std::vector<Segment> plan =
            planSegments(s.firstFrame, s.firstFrame + s.frameCount, s.fps, jobs, COSTS);
        return runSegments(r, s, plan, progress, error) ? "" : error;
    }
};

TEST_F(SegmentsFixture, JoinedSegmentsGiveTheFramesAndSoundOfOneProcess) {
    ASSERT_EQ(run(settings(OUTPUT_PNG, "one", false), 1), "");
    ASSERT_EQ(run(settings(OUTPUT_PNG, "three", false), 3), "");
    std::vector<std::string> names = namesIn(dir + "/one");
    ASSERT_EQ(names.size(), size_t(FRAMES + 1));
    EXPECT_EQ(namesIn(dir + "/three"), names);
    for (const std::string& n : names)
        EXPECT_EQ(readFile(dir + "/one/" + n), readFile(dir + "/three/" + n)) << n;

    for (bool lossless : {true, false}) {
        SCOPED_TRACE(lossless ? "mkv" : "mp4");
        std::string name = lossless ? "joined.mkv" : "joined.mp4";
        ASSERT_EQ(run(settings(OUTPUT_VIDEO, name, lossless), 3), "");
        MediaInfo info;
        ASSERT_TRUE(probeMedia(dir + "/" + name, info));
        EXPECT_EQ(info.videoFrames, FRAMES);
        EXPECT_NEAR(info.duration, FRAMES / double(FPS), 0.05);
        std::vector<int16_t> sound = decodeSamples(dir + "/" + name);
        std::vector<int16_t> reference = decodeSamples(dir + "/one/soundtrack.flac");
        if (lossless) {
            EXPECT_EQ(sound, reference);
            std::vector<std::vector<uint8_t>> frames = decodeFrames(dir + "/" + name, W, H);
            ASSERT_EQ(frames.size(), size_t(FRAMES));
            for (int n = 0; n < FRAMES; ++n) EXPECT_EQ(frames[n], testFrameAsRgb(W, H, FIRST + n)) << n;
        } else {
            EXPECT_NEAR(double(sound.size()), double(reference.size()), 2 * 1024.0);
        }
    }
    EXPECT_EQ(namesIn(dir),
              (std::vector<std::string>{"joined.mkv", "joined.mp4", "music.wav", "one", "three"}));
}

TEST_F(SegmentsFixture, AFailedSegmentIsNamedAndNothingIsLeft) {
    for (OutputKind kind : {OUTPUT_VIDEO, OUTPUT_PNG}) {
        std::string error =
            run(settings(kind, kind == OUTPUT_PNG ? "frames" : "clip.mkv", true), 3, {"--fail-at", "20"});
        EXPECT_NE(error.find("segment 2 (frames "), std::string::npos) << error;
        EXPECT_NE(error.find("failed (exit code 3): stub: failed on purpose at frame 20"), std::string::npos)
            << error;
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"music.wav"});
    }
}

} // namespace
