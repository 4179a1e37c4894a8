// The music synthesizer: loudness and true-peak meters and the limiter on signals made here, then
// the demo's piece as the build wrote it, decoded with the audio library and judged by its sound:
// length, peaks, loudness, the ending, and section changes found in the energy of its bands at
// the demo frames where the pictures change.
#include "sound/bass.h"
#include "tests/support/process_support.h"
#include "tools/music/mastering.h"
#include "tools/music/music.h"
#include "tools/music/synth.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <thread>

static const double PI = 3.14159265358979323846;
static const double DEMO_FRAME_SECONDS = 0.0335;

static std::vector<float> sine(double seconds, double frequency, double amplitude, double phase = 0) {
    std::vector<float> x(static_cast<size_t>(seconds * MUSIC_RATE));
    for (size_t i = 0; i < x.size(); i++)
        x[i] = static_cast<float>(amplitude * std::sin(2 * PI * frequency * i / MUSIC_RATE + phase));
    return x;
}

static double peakDb(const std::vector<float>& x) {
    float peak = 0;
    for (float v : x) peak = std::max(peak, std::abs(v));
    return 20 * std::log10(peak);
}

TEST(MusicMeters, LoudnessOfSteadyTonesAndGating) {
    // A 1 kHz tone of peak amplitude A in both channels measures 20 log10(A) LUFS.
    struct Case {
        double amplitude, seconds;
    } cases[] = {{0.1, 5}, {0.5, 5}, {0.01, 2}};
    for (const Case& c : cases) {
        std::vector<float> tone = sine(c.seconds, 1000, c.amplitude);
        EXPECT_NEAR(measureLoudness(tone, tone), 20 * std::log10(c.amplitude), 0.1) << c.amplitude;
    }
    // Silence, and a piece with long silent stretches: gating leaves the silence out.
    std::vector<float> silence(5 * MUSIC_RATE, 0.0f);
    EXPECT_LE(measureLoudness(silence, silence), -70.0);
    std::vector<float> gapped = sine(4, 1000, 0.1);
    gapped.insert(gapped.end(), 20 * MUSIC_RATE, 0.0f);
    EXPECT_NEAR(measureLoudness(gapped, gapped), -20.0, 0.2);
}

TEST(MusicMeters, TruePeakFindsPeaksBetweenSamples) {
    // A quarter-rate tone sampled 45 degrees off its crests: every sample is 3 dB below the crest.
    std::vector<float> tone = sine(1, MUSIC_RATE / 4.0, 0.5, PI / 4);
    std::vector<float> silence(tone.size(), 0.0f);
    EXPECT_NEAR(peakDb(tone), 20 * std::log10(0.5) - 3.01, 0.05);
    EXPECT_NEAR(measureTruePeak(tone, silence), 20 * std::log10(0.5), 0.2);
    EXPECT_NEAR(measureTruePeak(silence, tone), 20 * std::log10(0.5), 0.2);
    EXPECT_LE(measureTruePeak(silence, silence), -150.0);
}

TEST(MusicMeters, LimiterHoldsTheCeilingAndLeavesQuietPartsAlone) {
    // One second of a quiet tone, then a burst twice the ceiling, then the quiet tone again.
    std::vector<float> left = sine(3, 440, 0.1), right = sine(3, 660, 0.1);
    for (size_t i = MUSIC_RATE; i < 2 * static_cast<size_t>(MUSIC_RATE); i++) {
        left[i] *= 16.0f;
        right[i] *= 12.0f;
    }
    std::vector<float> quietLeft = left;
    const float CEILING = 0.8f;
    limitTruePeak(left, right, CEILING);
    EXPECT_LE(measureTruePeak(left, right), 20 * std::log10(CEILING) + 0.05);
    // Well before the burst nothing changes; the release has recovered a second after it.
    for (size_t i = 0; i < MUSIC_RATE - MUSIC_RATE / 100; i++) ASSERT_FLOAT_EQ(left[i], quietLeft[i]) << i;
    size_t late = 2 * MUSIC_RATE + MUSIC_RATE * 9 / 10;
    EXPECT_NEAR(left[late], quietLeft[late], 0.002);
}

// The piece decoded once per test program: 16-bit stereo at 44.1 kHz, as the demo hears it.
struct DecodedPiece {
    std::vector<float> left, right; // full scale 1.0
    int peak;                       // largest sample magnitude, 0..32768
};

static const DecodedPiece& decodedPiece() {
    static DecodedPiece piece = [] {
        DecodedPiece p{};
        if (!BASS_Init(0, MUSIC_RATE, 2, nullptr)) return p;
        BASS_Stop();
        HSTREAM stream = BASS_StreamCreateFile(0, KAVRIOS_MUSIC_FILE, 0, 0, 0);
        if (stream && BASS_StreamPlay(stream, 1, 0)) {
            std::vector<int16_t> chunk(4096 * 2);
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED &&
                   std::chrono::steady_clock::now() < deadline) {
                DWORD before = BASS_ChannelGetPosition(stream);
                bassMixOutput(chunk.data(), 4096);
                DWORD frames = (BASS_ChannelGetPosition(stream) - before) / 4;
                for (DWORD i = 0; i < frames; i++) {
                    p.left.push_back(chunk[2 * i] / 32768.0f);
                    p.right.push_back(chunk[2 * i + 1] / 32768.0f);
                    p.peak = std::max({p.peak, std::abs(chunk[2 * i]), std::abs(chunk[2 * i + 1])});
                }
                if (frames < 4096) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        BASS_Free();
        return p;
    }();
    return piece;
}

TEST(DemoMusic, DecodesToTheWholePieceUnclippedAtTheTargetLoudness) {
    const DecodedPiece& piece = decodedPiece();
    ASSERT_FALSE(piece.left.empty()) << "cannot decode " << KAVRIOS_MUSIC_FILE;
    double seconds = piece.left.size() / static_cast<double>(MUSIC_RATE);
    EXPECT_GE(seconds, 262.0);
    // Exactly the synthesized samples, none of the encoder's delay or padding (the LAME tag tells
    // the decoder to drop them), so every beat is heard where it was placed.
    EXPECT_EQ(piece.left.size(), static_cast<size_t>(MUSIC_LENGTH_SECONDS * MUSIC_RATE));
    size_t first = 0;
    while (first < piece.left.size() && piece.left[first] == 0 && piece.right[first] == 0) first++;
    EXPECT_LT(first, static_cast<size_t>(MUSIC_RATE / 200)) << "the music starts late";
    EXPECT_LT(piece.peak, 32767) << "clipped";
    EXPECT_LT(measureTruePeak(piece.left, piece.right), -1.0);
    EXPECT_NEAR(measureLoudness(piece.left, piece.right), -14.0, 0.5);
}

// RMS level in dB of a band of the piece over windows of a quarter beat (ten demo frames make a
// beat), both sides summed.
struct BandLevels {
    double window;              // seconds
    std::vector<double> bass;   // below about 150 Hz: kick and bass line
    std::vector<double> treble; // above about 5 kHz: cymbals and hats
    std::vector<double> whole;
};

static BandLevels bandLevels(const DecodedPiece& piece) {
    BandLevels levels{10 * DEMO_FRAME_SECONDS / 4, {}, {}, {}};
    OnePole low1 = makeOnePole(150), low2 = makeOnePole(150), high1 = makeOnePole(5000),
            high2 = makeOnePole(5000);
    double sums[3] = {0, 0, 0};
    size_t count = 0;
    double next = levels.window * MUSIC_RATE;
    auto db = [&](double sum) { return std::max(-90.0, 10 * std::log10(sum / count + 1e-12)); };
    for (size_t i = 0; i < piece.left.size(); i++) {
        float mono = 0.5f * (piece.left[i] + piece.right[i]);
        float low = stepLowPass1(low2, stepLowPass1(low1, mono));
        float high = stepHighPass1(high2, stepHighPass1(high1, mono));
        sums[0] += low * low;
        sums[1] += high * high;
        sums[2] += mono * mono;
        count++;
        if (i + 1 >= next) {
            levels.bass.push_back(db(sums[0]));
            levels.treble.push_back(db(sums[1]));
            levels.whole.push_back(db(sums[2]));
            sums[0] = sums[1] = sums[2] = 0;
            count = 0;
            next += levels.window * MUSIC_RATE;
        }
    }
    return levels;
}

// How much a band's mean level differs between the span windows after and before index at.
static double stepAt(const std::vector<double>& level, long at, long span) {
    if (at - span < 0 || at + span > static_cast<long>(level.size())) return 0;
    double before = 0, after = 0;
    for (long i = at - span; i < at; i++) before += level[i];
    for (long i = at; i < at + span; i++) after += level[i];
    return std::abs(after - before) / span;
}

TEST(DemoMusic, SectionsChangeAtTheFramesWhereThePicturesChange) {
    const DecodedPiece& piece = decodedPiece();
    ASSERT_FALSE(piece.left.empty());
    BandLevels levels = bandLevels(piece);
    const long PER_BEAT = 4, SPAN = 8 * PER_BEAT, SEARCH = 6 * PER_BEAT;
    // The music starts with the demo: sound within the first beat.
    EXPECT_GT(*std::max_element(levels.whole.begin(), levels.whole.begin() + PER_BEAT), -50.0);
    for (int frame : {1300, 2000, 2610, 5220, 7000}) {
        long expected = std::lround(frame * DEMO_FRAME_SECONDS / levels.window);
        long best = expected;
        double strongest = 0;
        for (long at = expected - SEARCH; at <= expected + SEARCH; at++) {
            double change = std::max({stepAt(levels.bass, at, SPAN), stepAt(levels.treble, at, SPAN),
                                      stepAt(levels.whole, at, SPAN)});
            if (change > strongest) {
                strongest = change;
                best = at;
            }
        }
        EXPECT_GE(strongest, 6.0) << "no clear change near frame " << frame;
        EXPECT_LE(std::abs(best - expected), PER_BEAT) << "the change near frame " << frame << " is at frame "
                                                       << best * levels.window / DEMO_FRAME_SECONDS;
    }
}

TEST(DemoMusic, DiesAwayBeforeTheDemoEndsAndStaysSilent) {
    const DecodedPiece& piece = decodedPiece();
    ASSERT_FALSE(piece.left.empty());
    size_t lastSound = 0;
    for (size_t i = 0; i < piece.left.size(); i++)
        if (std::abs(piece.left[i]) > 0.001f || std::abs(piece.right[i]) > 0.001f) lastSound = i;
    double end = lastSound / static_cast<double>(MUSIC_RATE);
    double demoEnd = 7800 * DEMO_FRAME_SECONDS;
    EXPECT_GT(end, demoEnd - 8.0) << "the music stops long before the pictures";
    EXPECT_LT(end, demoEnd) << "the demo would hear the music being cut or restarted";
}

// Also: the music was once written through the fixed name OUT.part; a link planted there is left
// alone, and no temporary stays behind.
TEST(DemoMusic, EveryRunWritesTheSameBytes) {
    std::string folder = testFolder();
    std::string path = folder + "/again.mp3", victim = folder + "/victim";
    ASSERT_TRUE(writeFile(victim, {'k', 'e', 'e', 'p'}));
    ASSERT_EQ(symlink(victim.c_str(), (path + ".part").c_str()), 0);
    std::string error;
    ASSERT_TRUE(writeDemoMusic(path.c_str(), error)) << error;
    std::string built = readFile(KAVRIOS_MUSIC_FILE), again = readFile(path);
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(built == again) << "sizes " << built.size() << " and " << again.size();
    EXPECT_EQ(readFile(victim), "keep");
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"again.mp3", "again.mp3.part", "victim"}));
}

TEST(DemoMusic, UnwritablePathsFailWithTheReasonAndLeaveNothing) {
    std::string folder = testFolder();
    ASSERT_TRUE(writeFile(folder + "/plain", {'x'}));
    struct Case {
        std::string path, reason;
    } cases[] = {{folder + "/missing/music.mp3", "No such file or directory"},
                 {folder + "/plain/music.mp3", "Not a directory"}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(writeDemoMusic(c.path.c_str(), error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(readFile(folder + "/plain"), "x");
}

TEST(MusicProgram, ExitCodesAndMessages) {
    std::string folder = testFolder();
    std::string missing = folder + "/missing/Farroad.mp3";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err; // expected in standard error
    } cases[] = {
        {{}, 2, "usage: kavrios-music OUT.mp3"},
        {{"a.mp3", "b.mp3"}, 2, "usage:"},
        {{"--loud"}, 2, "usage:"},
        {{""}, 2, "usage:"},
        {{missing}, 1, "kavrios-music: " + missing + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        ProgramRun run = runProgram(KAVRIOS_MUSIC_PROGRAM, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    ProgramRun help = runProgram(KAVRIOS_MUSIC_PROGRAM, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: kavrios-music OUT.mp3"), std::string::npos);
}

// A signal while the program works ends it with that signal; its temporary goes and the file it
// was to replace stays as it was.
TEST(MusicProgram, ASignalMidwayLeavesTheOldFileAndNoTemporary) {
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        const std::string folder = testFolder(), old = folder + "/Farroad.mp3";
        ASSERT_TRUE(writeFile(old, {'o', 'l', 'd'}));
        const pid_t program = startProgram(KAVRIOS_MUSIC_PROGRAM, {old});
        ASSERT_GT(program, 0);
        // The output is opened before the synthesis starts: its temporary shows at once.
        EXPECT_TRUE(waitForHiddenName(folder, 10)) << "no temporary appeared";
        usleep(200 * 1000);
        kill(program, signalNumber);
        const int status = waitForProgram(program, 10);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"Farroad.mp3"}));
        EXPECT_EQ(readFile(old), "old");
    }
}

// A device node named as the output (as root) is opened where it is, never replaced: while the
// program works it holds the node itself open, no temporary is made beside it, and the node stays.
TEST(MusicProgram, ADeviceIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    const std::string folder = testFolder(), node = folder + "/null";
    ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    const pid_t program = startProgram(KAVRIOS_MUSIC_PROGRAM, {node});
    ASSERT_GT(program, 0);
    // The output is opened before the synthesis starts: look for it among the program's files.
    bool holdsNode = false;
    for (int wait = 0; wait < 5000 && !holdsNode; ++wait) {
        for (int fd = 3; fd < 16 && !holdsNode; ++fd) {
            char link[64], target[4096];
            std::snprintf(link, sizeof link, "/proc/%d/fd/%d", int(program), fd);
            const ssize_t length = readlink(link, target, sizeof target - 1);
            holdsNode = length > 0 && std::string(target, size_t(length)) == node;
        }
        if (!holdsNode) usleep(1000);
    }
    EXPECT_TRUE(holdsNode) << "the program never opened the device node";
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"null"}));
    kill(program, SIGTERM);
    const int status = waitForProgram(program, 10);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    struct stat info {};
    ASSERT_EQ(lstat(node.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device node was replaced";
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"null"}));
}
