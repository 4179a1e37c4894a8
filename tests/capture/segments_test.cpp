// Captures split into segments: the plan against an exhaustive search, and segment processes (a
// stub that writes test frames) joined into the same frames and sound as one process writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/capture/capture_media.h"
#include "tests/support/process_support.h"
#include "tools/capture/segments.h"

namespace {

// Test costs: a start, a pass without pixels, and frames that cost more in every third window.
FrameCosts testCosts() {
    FrameCosts c{};
    c.startMs = 3.0;
    c.skippedPassMs = 0.15;
    for (int w = 0; w < COST_WINDOWS; ++w) c.frameMs[w] = w % 3 == 1 ? 4.0 : 1.0;
    return c;
}

double worstCost(const std::vector<Segment>& plan, int fps, const FrameCosts& c) {
    double worst = 0;
    for (const Segment& s : plan) worst = std::max(worst, segmentCostMs(s, fps, c));
    return worst;
}

// The best worst cost of cutting [first, end) into `parts` pieces, by trying every cut.
double bestWorstCost(int64_t first, int64_t end, int fps, int parts, const FrameCosts& c) {
    if (parts == 1) return segmentCostMs(Segment{first, end}, fps, c);
    double best = 1e300;
    for (int64_t cut = first + 1; cut <= end - (parts - 1); ++cut)
        best = std::min(best, std::max(segmentCostMs(Segment{first, cut}, fps, c),
                                       bestWorstCost(cut, end, fps, parts - 1, c)));
    return best;
}

TEST(SegmentPlan, CutsCoverTheRangeInOrderAndAreAsCheapAsTheBestCut) {
    const FrameCosts costs = testCosts();
    struct Case {
        int64_t first, end;
        int fps, jobs;
    } cases[] = {
        {0, 40, 1, 3},     // 1 fps: 40 frames over several windows of each cost
        {60, 120, 1, 4},   // later, with a long run-in
        {150, 175, 1, 2},  // near the end
        {0, 5, 1, 8},      // more jobs than frames
        {0, 15679, 60, 1}, // the whole demo at 60 fps in one piece
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.end) + " jobs " +
                     std::to_string(c.jobs));
        std::vector<Segment> plan = planSegments(c.first, c.end, c.fps, c.jobs, costs);
        ASSERT_EQ(plan.size(), size_t(std::min<int64_t>(c.jobs, c.end - c.first)));
        int64_t at = c.first;
        for (const Segment& s : plan) {
            EXPECT_EQ(s.first, at);
            EXPECT_GT(s.end, s.first);
            at = s.end;
        }
        EXPECT_EQ(at, c.end);
        if (c.end - c.first <= 60) {
            EXPECT_NEAR(worstCost(plan, c.fps, costs),
                        bestWorstCost(c.first, c.end, c.fps, int(plan.size()), costs), 1e-6);
        }
    }
}

TEST(SegmentPlan, TheMeasuredCostsBalanceTheWholeDemoAtEverySize) {
    // At the measured sizes the tables themselves; between them, costs in between.
    for (const CostTable& t : MEASURED_COST_TABLES) {
        FrameCosts c = frameCostsForSize(t.width, t.height);
        EXPECT_DOUBLE_EQ(c.startMs, t.startMs);
        for (int w = 0; w < COST_WINDOWS; ++w) EXPECT_DOUBLE_EQ(c.frameMs[w], t.frameMs[w]);
    }
    FrameCosts small = frameCostsForSize(1280, 720), middle = frameCostsForSize(1600, 900),
               large = frameCostsForSize(1920, 1080);
    for (int w = 0; w < COST_WINDOWS; ++w) {
        EXPECT_GE(middle.frameMs[w], std::min(small.frameMs[w], large.frameMs[w]));
        EXPECT_LE(middle.frameMs[w], std::max(small.frameMs[w], large.frameMs[w]));
    }
    // By its own costs the slowest segment of a whole recording is within 2% of the mean.
    for (auto [w, h] : {std::pair{1280, 720}, {1920, 1080}, {640, 360}, {3840, 2160}})
        for (int jobs : {2, 7, 15}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " jobs " + std::to_string(jobs));
            FrameCosts c = frameCostsForSize(w, h);
            std::vector<Segment> plan = planSegments(0, 15679, 60, jobs, c);
            double sum = 0;
            for (const Segment& s : plan) sum += segmentCostMs(s, 60, c);
            EXPECT_LT(worstCost(plan, 60, c), 1.02 * sum / jobs);
        }
}

TEST(SegmentPlan, RoundsForProcessesThatTakeSegmentsInTurnShrinkTowardsTheEnd) {
    FrameCosts costs = testCosts();
    costs.skippedPassMs = 0.0001; // a pass without pixels as cheap against a frame as the measured one
    auto roundMean = [&](const std::vector<Segment>& plan, int workers, int round) {
        double sum = 0;
        for (int i = round * workers; i < (round + 1) * workers; ++i)
            sum += segmentCostMs(plan[i], 60, costs);
        return sum / workers;
    };
    for (int rounds = 2; rounds <= MAX_SEGMENT_ROUNDS; ++rounds)
        for (int workers : {2, 15}) {
            SCOPED_TRACE(std::to_string(rounds) + " rounds of " + std::to_string(workers));
            std::vector<Segment> plan =
                planShrinkingSegments(100, 15679, 60, rounds * workers, workers, costs);
            ASSERT_EQ(plan.size(), size_t(rounds * workers));
            int64_t at = 100;
            for (const Segment& s : plan) {
                EXPECT_EQ(s.first, at);
                EXPECT_GT(s.end, s.first);
                at = s.end;
            }
            EXPECT_EQ(at, 15679);
            // Each round half the one before, the last two alike; within a round, alike.
            for (int r = 0; r + 1 < rounds; ++r) {
                double ratio = roundMean(plan, workers, r) / roundMean(plan, workers, r + 1);
                EXPECT_NEAR(ratio, r + 2 < rounds ? 2.0 : 1.0, 0.05) << "round " << r;
            }
            for (int i = 0; i < rounds * workers; ++i)
                EXPECT_NEAR(segmentCostMs(plan[i], 60, costs), roundMean(plan, workers, i / workers),
                            0.03 * roundMean(plan, workers, i / workers))
                    << "segment " << i;
        }
    // Not a whole number of rounds, or no fewer workers than segments: the even plan.
    for (auto [count, workers] : {std::pair{7, 2}, {4, 4}, {4, 0}})
        EXPECT_EQ(planShrinkingSegments(0, 400, 60, count, workers, costs).size(), size_t(count));
    std::vector<Segment> even = planSegments(0, 400, 60, 7, costs),
                         uneven = planShrinkingSegments(0, 400, 60, 7, 2, costs);
    for (size_t i = 0; i < even.size(); ++i) EXPECT_EQ(uneven[i].end, even[i].end);
}

TEST(SegmentPlan, ProcessesTakingSegmentsInTurnGetRoundsOnlyWhereTheyPayForTheirStart) {
    for (auto [w, h] : {std::pair{1280, 720}, {1920, 1080}})
        for (int workers : {2, 15}) {
            SCOPED_TRACE(std::to_string(h) + "p, " + std::to_string(workers) + " processes");
            FrameCosts c = frameCostsForSize(w, h);
            int count = segmentsForWorkers(0, 15679, 60, workers, c);
            EXPECT_GT(count, workers);
            EXPECT_EQ(count % workers, 0);
            std::vector<Segment> plan = planShrinkingSegments(0, 15679, 60, count, workers, c);
            ASSERT_EQ(plan.size(), size_t(count));
            for (size_t i = plan.size() - workers; i < plan.size(); ++i)
                EXPECT_GE(segmentCostMs(plan[i], 60, c), 10 * c.startMs);
            if (count / workers < MAX_SEGMENT_ROUNDS) {
                // One round more would have made the last segments too short for their start.
                std::vector<Segment> more = planShrinkingSegments(0, 15679, 60, count + workers, workers, c);
                double least = 1e300;
                for (size_t i = more.size() - workers; i < more.size(); ++i)
                    least = std::min(least, segmentCostMs(more[i], 60, c));
                EXPECT_LT(least, 10 * c.startMs);
            }
        }
    // A short capture: one segment a process.
    EXPECT_EQ(segmentsForWorkers(0, 600, 60, 15, frameCostsForSize(1920, 1080)), 15);
}

const int W = 48, H = 28, FPS = 10, FIRST = 4, FRAMES = 30;

struct SegmentsFixture : ::testing::Test {
    std::string dir = testFolder();
    int fps = FPS, frames = FRAMES; // of the captures the fixture makes
    int sound = -1;                 // the capture's sound, a soundtrack as the recording makes it
    void SetUp() override {
        sound = openSoundtrackOf(makeTestMusic(int(soundtrackSampleAt(FRAMES, FPS))));
        ASSERT_GE(sound, 0);
    }
    void TearDown() override { close(sound); }

    CaptureSettings settings(OutputKind kind, const std::string& name, bool lossless) const {
        CaptureSettings s{};
        s.kind = kind;
        s.path = dir + "/" + name;
        s.lossless = lossless;
        s.crf = 18;
        s.preset = "medium";
        s.width = W, s.height = H, s.fps = fps;
        s.soundFd = sound;
        s.firstFrame = FIRST;
        s.frameCount = frames;
        return s;
    }
    // The options every segment process gets.
    std::vector<std::string> common(const CaptureSettings& s, std::vector<std::string> extra = {}) const {
        std::vector<std::string> a = {"capture_segment_stub",
                                      "--size",
                                      std::to_string(W) + "x" + std::to_string(H),
                                      "--fps",
                                      std::to_string(fps),
                                      "--first",
                                      std::to_string(FIRST),
                                      "--count",
                                      std::to_string(frames)};
        if (s.lossless) a.push_back("--lossless");
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    // --jobs: the plan, the processes and the join in one call; `workers` processes at a time taking
    // the segments in turn (0: one process a segment).
    std::string run(const CaptureSettings& s, int jobs, std::vector<std::string> extra = {},
                    int workers = 0) const {
        SegmentRun r;
        r.program = SEGMENT_STUB_PATH;
        r.arguments = common(s, extra);
        r.threadsEach = 1;
        r.workers = workers;
        r.ffmpeg = "/usr/bin/ffmpeg";
        Progress progress;
        startProgress(progress, s.frameCount, stderr);
        std::string error;
        std::vector<Segment> plan;
        if (!planCapture(s, jobs, plan, error, workers)) return error;
        return runSegments(r, s, plan, progress, error) ? "" : error;
    }
    // One segment as a batch job runs it: its own process, no parent.
    int runOne(const CaptureSettings& s, int index, int count) const {
        std::vector<std::string> a = common(s);
        a.erase(a.begin()); // runProgram gives argv[0] itself
        a.insert(a.end(), {"--segment", std::to_string(index) + "/" + std::to_string(count),
                           s.kind == OUTPUT_PNG ? "--png" : "-o", s.path});
        return runProgram(SEGMENT_STUB_PATH, a).exitCode;
    }
    std::string join(const CaptureSettings& s, int count) const {
        std::vector<Segment> plan;
        std::string error;
        double cpu = 0;
        if (!planCapture(s, count, plan, error)) return error;
        return joinSegments(s, count, plan, "/usr/bin/ffmpeg", cpu, error) ? "" : error;
    }
};

TEST_F(SegmentsFixture, JoinedSegmentsGiveTheFramesAndSoundOfOneProcess) {
    ASSERT_EQ(run(settings(OUTPUT_PNG, "one", false), 1), "");
    ASSERT_EQ(run(settings(OUTPUT_PNG, "three", false), 3), "");
    // Six shrinking segments for two processes that take them in turn.
    ASSERT_EQ(run(settings(OUTPUT_PNG, "pooled", false), 6, {}, 2), "");
    std::vector<std::string> names = namesIn(dir + "/one");
    ASSERT_EQ(names.size(), size_t(FRAMES + 1));
    for (const char* other : {"three", "pooled"}) {
        EXPECT_EQ(namesIn(dir + "/" + other), names) << other;
        for (const std::string& n : names)
            EXPECT_EQ(readFile(dir + "/one/" + n), readFile(dir + "/" + other + "/" + n))
                << other << " " << n;
    }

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
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"joined.mkv", "joined.mp4", "one", "pooled", "three"}));
}

TEST_F(SegmentsFixture, EveryJoinedFrameKeepsItsTimeAtAFrameRateOfNoWholeMilliseconds) {
    // At 60 fps a frame lasts 16.67 ms, which MP4 and Matroska round in each file's duration: the
    // pieces must start at their frames' time all the same, and the runs joined while others
    // rendered too (eight segments for two processes).
    fps = 60;
    frames = 90;
    for (int workers : {0, 2}) {
        for (bool lossless : {false, true}) {
            std::string name = std::string(workers ? "pooled" : "apart") + (lossless ? ".mkv" : ".mp4");
            SCOPED_TRACE(name);
            ASSERT_EQ(run(settings(OUTPUT_VIDEO, name, lossless), 8, {}, workers), "");
            std::vector<int64_t> times;
            int64_t ticks = 0;
            ASSERT_TRUE(videoPacketTimes(dir + "/" + name, times, ticks));
            ASSERT_EQ(times.size(), size_t(frames));
            // Matroska counts in milliseconds: a piece's start and each time in it rounded, so within
            // one; MP4 exactly.
            for (int n = 0; n < frames; ++n)
                EXPECT_NEAR(double(times[n] - times[0]), double(n) * ticks / fps,
                            lossless ? ticks / 1000.0 : 0)
                    << "frame " << n;
            if (lossless) {
                std::vector<std::vector<uint8_t>> decoded = decodeFrames(dir + "/" + name, W, H);
                ASSERT_EQ(decoded.size(), size_t(frames));
                for (int n = 0; n < frames; ++n) EXPECT_EQ(decoded[n], testFrameAsRgb(W, H, FIRST + n)) << n;
            }
        }
    }
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"apart.mkv", "apart.mp4", "pooled.mkv", "pooled.mp4"}));
}

TEST_F(SegmentsFixture, SegmentsRecordedApartAndJoinedGiveWhatJobsGives) {
    for (OutputKind kind : {OUTPUT_VIDEO, OUTPUT_PNG}) {
        SCOPED_TRACE(kind == OUTPUT_PNG ? "png" : "mkv");
        bool png = kind == OUTPUT_PNG;
        CaptureSettings local = settings(kind, png ? "local" : "local.mkv", true);
        CaptureSettings batch = settings(kind, png ? "batch" : "batch.mkv", true);
        ASSERT_EQ(run(local, 3), "");
        // In any order, as a scheduler starts them; the join refuses until every piece is there.
        EXPECT_EQ(runOne(batch, 2, 3), 0);
        EXPECT_EQ(runOne(batch, 0, 3), 0);
        std::string error = join(batch, 3);
        EXPECT_NE(error.find("segment 1/3 is missing"), std::string::npos) << error;
        // The pieces wait for their join: another recording beside them leaves them alone.
        CaptureSettings other = settings(kind, png ? "other" : "other.mkv", true);
        ASSERT_EQ(run(other, 2), "");
        removeTempDir(other.path);
        EXPECT_TRUE(namesIn(dir + "/.batch" + (png ? "" : ".mkv") + ".partial").size() > 0);
        // A piece of a plan of another size is not taken for one of this plan.
        EXPECT_EQ(runOne(batch, 1, 4), 0);
        EXPECT_NE(join(batch, 3).find("segment 1/3 is missing"), std::string::npos);
        EXPECT_EQ(runOne(batch, 1, 3), 0);
        // Pieces of a capture with other settings are refused by name.
        CaptureSettings otherCrf = batch;
        otherCrf.crf = 30;
        error = join(otherCrf, 3);
        EXPECT_NE(error.find("belongs to another capture"), std::string::npos) << error;
        ASSERT_EQ(join(batch, 3), "");
        if (png) {
            EXPECT_EQ(namesIn(dir + "/batch"), namesIn(dir + "/local"));
            for (const std::string& n : namesIn(dir + "/local"))
                EXPECT_EQ(readFile(dir + "/batch/" + n), readFile(dir + "/local/" + n)) << n;
        } else {
            EXPECT_EQ(decodeFrames(dir + "/batch.mkv", W, H), decodeFrames(dir + "/local.mkv", W, H));
            EXPECT_EQ(decodeSamples(dir + "/batch.mkv"), decodeSamples(dir + "/local.mkv"));
        }
    }
    // The joins removed the partial folders, the stray piece of the plan of four with them.
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"batch", "batch.mkv", "local", "local.mkv"}));
}

TEST_F(SegmentsFixture, AFailedSegmentIsNamedAndNothingIsLeft) {
    // Three segments side by side, failing in the second; and six for two processes, failing in the
    // third, which starts only once one of the first two has ended.
    for (auto [count, workers] : {std::pair{3, 0}, {6, 2}})
        for (OutputKind kind : {OUTPUT_VIDEO, OUTPUT_PNG}) {
            CaptureSettings s = settings(kind, kind == OUTPUT_PNG ? "frames" : "clip.mkv", true);
            std::vector<Segment> plan;
            std::string error;
            ASSERT_TRUE(planCapture(s, count, plan, error, workers));
            size_t failing = std::max(1, workers);
            std::string frame =
                std::to_string(plan[failing].first + plan[failing].end / 2 - plan[failing].first / 2);
            error = run(s, count, {"--fail-at", frame}, workers);
            EXPECT_NE(error.find("segment " + std::to_string(failing) + " (frames "), std::string::npos)
                << error;
            EXPECT_NE(error.find("failed (exit code 3): stub: failed on purpose at frame " + frame),
                      std::string::npos)
                << error;
            EXPECT_TRUE(namesIn(dir).empty());
        }
}

} // namespace
