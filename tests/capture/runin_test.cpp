// A recording that starts in the demo's middle is brought to its first frame without drawing; its
// frames must be those a recording from the start shows, byte for byte, wherever it starts: in
// every block of the timeline, at the particle fountain's first pass and deep inside it, and at the
// demo's last frames. Also the segments of --jobs, which start where the plan cuts. On the
// generated content (the scenes with every object the timeline shows, hides and scatters).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/process_support.h"

namespace {

const int FPS = 10;

// Runs kavrios-capture in the content folder; the output folder, or "" on failure (err says why).
std::string recordPng(std::vector<std::string> args, std::string& err) {
    std::string out = testFolder() + "/frames";
    args.insert(args.end(), {"--png", out, "--size", "160x90", "--fps", std::to_string(FPS)});
    char previous[4096];
    if (!getcwd(previous, sizeof previous) || chdir(KAVRIOS_CONTENT_DIR) != 0) return "";
    ProgramRun run = runProgram(KAVRIOS_CAPTURE_PATH, args);
    if (chdir(previous) != 0) return "";
    err = run.err;
    return run.exitCode == 0 ? out : "";
}

// The demo frame of pass k at FPS, as the capture's virtual clock gives it.
double passFrame(int64_t k) {
    return double(float(double(float((k + 1) * 1000 / FPS - 1000 / FPS)) / 33.5));
}

std::string frameName(int64_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(n));
    return name;
}

TEST(RunIn, ARecordingFromAnyFrameShowsWhatTheWholeRecordingShows) {
    std::string err;
    std::string whole = recordPng({"--jobs", "1"}, err);
    ASSERT_FALSE(whole.empty()) << err;
    std::vector<std::string> all = namesIn(whole);
    ASSERT_GT(all.size(), 2000u);

    // Demo frames to start at: the titles over the first scene, its wireframe, the star sprites,
    // the replay with its lines, the fountain's first pass and two inside it, the second scene's
    // start and its pulsing overlay, the closing images and the demo's last frames.
    const double starts[] = {40, 1320, 1800, 2300, 2610.1, 3500, 5100, 5225, 6400, 7250, 7790};
    for (double from : starts) {
        SCOPED_TRACE("--from " + std::to_string(from));
        std::string part =
            recordPng({"--from", std::to_string(from), "--to", std::to_string(from + 6), "--jobs", "1"}, err);
        ASSERT_FALSE(part.empty()) << err;
        int64_t first = 0;
        while (passFrame(first) < from) ++first;
        std::vector<std::string> names = namesIn(part);
        ASSERT_FALSE(names.empty());
        for (size_t i = 0; i + 1 < names.size(); ++i) // the last name is soundtrack.flac
            EXPECT_EQ(readFile(part + "/" + names[i]), readFile(whole + "/" + frameName(first + int64_t(i))))
                << names[i] << " is not frame " << first + int64_t(i) << " of the whole recording";
    }

    // Segments start where the plan cuts them: their frames joined are the whole recording's.
    std::string jobs = recordPng({"--jobs", "5"}, err);
    ASSERT_FALSE(jobs.empty()) << err;
    ASSERT_EQ(namesIn(jobs), all);
    for (const std::string& n : all) EXPECT_EQ(readFile(jobs + "/" + n), readFile(whole + "/" + n)) << n;
}

// Scripted input changes what the passes draw (a left click steps the draw style): given before the
// first recorded frame, or after it, where it must come at its own pass, the frames are those of a
// recording from the start with the same input.
TEST(RunIn, ScriptedInputBeforeOrAfterTheFirstFrameIsReplayed) {
    const char* const inputs[] = {"500:lclick,600:lclick,1803:lclick", "1803:lclick"};
    for (const char* input : inputs) {
        SCOPED_TRACE(std::string("--input ") + input);
        std::string err;
        std::string whole = recordPng({"--to", "1806", "--input", input, "--jobs", "1"}, err);
        ASSERT_FALSE(whole.empty()) << err;
        std::string part =
            recordPng({"--from", "1800", "--to", "1806", "--input", input, "--jobs", "1"}, err);
        ASSERT_FALSE(part.empty()) << err;
        int64_t first = 0;
        while (passFrame(first) < 1800) ++first;
        std::vector<std::string> names = namesIn(part);
        ASSERT_GT(names.size(), 2u);
        for (size_t i = 0; i + 1 < names.size(); ++i)
            EXPECT_EQ(readFile(part + "/" + names[i]), readFile(whole + "/" + frameName(first + int64_t(i))))
                << names[i] << " is not frame " << first + int64_t(i) << " of the recording from the start";
    }
}

} // namespace
