// kavrios-capture under signals and stuck encoders, end to end: every stop signal ends a recording
// quickly by that signal with nothing left behind and no process of its own still running (one
// process, segments, the join, a PNG folder), an encoder that takes nothing or never ends is a
// failure with a message, and SIGKILL of the capture leaves no child behind, its partial folder
// being removed by the next run. Every wait is bounded: a capture that hangs fails the test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/demo/content.h"
#include "tests/support/process_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Polls condition every 10 ms for up to `seconds`; whether it held.
bool within(double seconds, const std::function<bool()>& condition) {
    Clock::time_point start = Clock::now();
    while (!condition()) {
        if (secondsSince(start) > seconds) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The process runs (a zombie does not count).
bool running(pid_t pid) {
    std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    return !status.empty() && status.find("State:\tZ") == std::string::npos;
}

// The processes whose parent is pid, and theirs, as /proc shows them now.
std::vector<pid_t> descendants(pid_t pid) {
    std::vector<pid_t> found = {pid};
    for (size_t i = 0; i < found.size(); ++i)
        for (const std::string& name : namesIn("/proc")) {
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::string stat = readFile("/proc/" + name + "/stat");
            size_t close = stat.rfind(')');
            int parent = 0;
            if (close != std::string::npos &&
                std::sscanf(stat.c_str() + close + 1, " %*c %d", &parent) == 1 && parent == found[i])
                found.push_back(std::stoi(name));
        }
    found.erase(found.begin());
    return found;
}

// The segment processes among pid's children.
int segmentProcesses(pid_t pid) {
    int count = 0;
    for (pid_t child : descendants(pid))
        if (readFile("/proc/" + std::to_string(child) + "/cmdline").find("--segment") != std::string::npos)
            ++count;
    return count;
}

// A kavrios-capture started in a content folder of its own, its standard error in a file beside it.
struct Started {
    pid_t pid = -1;
    std::string dir;     // the content folder: outputs land here
    std::string errPath; // its standard error
    std::string pids;    // where the fake encoders write their process ids and arguments, one a line
    int status = 0;      // once ended
    bool ended = false;
    std::string err() const { return readFile(errPath); }
    // The encoders started so far, a line each: "PID ARGUMENTS".
    std::vector<std::string> encoderLines() const {
        std::vector<std::string> lines;
        std::string text = readFile(pids);
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }
    int encoders() const { return int(encoderLines().size()); }
    // A soundtrack's own encoder has started (the sound on descriptor 3, no frames on 0).
    bool soundEncoderStarted() const {
        for (const std::string& line : encoderLines())
            if (line.find("pipe:3") != std::string::npos && line.find("pipe:0") == std::string::npos)
                return true;
        return false;
    }
    std::vector<pid_t> encoderPids() const {
        std::vector<pid_t> all;
        for (const std::string& line : encoderLines()) all.push_back(std::stoi(line));
        return all;
    }
    // Waits up to `seconds` for it to end; a capture still running then is killed and false
    // returned.
    bool waitEnded(double seconds) {
        ended = within(seconds, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        return ended;
    }
    ~Started() {
        if (pid > 0 && !ended && waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
};

// An "ffmpeg" for PATH that writes its process id and arguments to pidsPath, then acts as `mode` says: "real"
// runs the real ffmpeg, "stall" takes nothing and never ends, "hang" takes every frame and then
// never ends, "join-stall" runs the real one but stalls when it joins segments.
std::string fakeFfmpeg(const std::string& mode, const std::string& pidsPath) {
    std::string folder = testFolder();
    std::ofstream script(folder + "/ffmpeg");
    script << "#!/bin/sh\necho \"$$ $*\" >> '" << pidsPath << "'\n";
    if (mode == "stall") script << "exec sleep 1000\n";
    if (mode == "hang") script << "cat >/dev/null\nexec sleep 1000\n";
    if (mode == "join-stall") script << "case \"$*\" in *concat*) exec sleep 1000;; esac\n";
    script << "exec /usr/bin/ffmpeg \"$@\"\n";
    script.close();
    chmod((folder + "/ffmpeg").c_str(), 0755);
    return folder;
}

void startCapture(Started& s, const std::vector<std::string>& args, const std::string& mode,
                  const std::vector<std::string>& environment = {}) {
    s.dir = testFolder();
    writeDemoContent(s.dir);
    std::string side = testFolder();
    s.errPath = side + "/err.txt";
    s.pids = side + "/pids.txt";
    std::string path = fakeFfmpeg(mode, s.pids) + ":/usr/bin:/bin";
    std::vector<std::string> argv = {KAVRIOS_CAPTURE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::fflush(nullptr); // nothing buffered is written twice
    s.pid = fork();
    if (s.pid == 0) {
        if (chdir(s.dir.c_str()) != 0) _exit(126);
        setenv("PATH", path.c_str(), 1);
        for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
        freopen("/dev/null", "w", stdout);
        freopen(s.errPath.c_str(), "w", stderr);
        std::vector<char*> a;
        for (const std::string& arg : argv) a.push_back(const_cast<char*>(arg.c_str()));
        a.push_back(nullptr);
        execv(a[0], a.data());
        _exit(127);
    }
}

const std::vector<std::string> CONTENT = {"music", "scene", "texture"};

// Where a --jobs run is when the signal comes: its parent still decoding the soundtrack beside the
// first segments (no encoder for the sound yet), or with the soundtrack's encoder started.
enum SoundStage { SOUND_ANY, SOUND_DECODING, SOUND_ENCODING };

struct SignalCase {
    const char* name;
    int signal;
    std::vector<std::string> args;
    const char* encoder; // fakeFfmpeg's mode
    int encodersRunning; // the signal comes once this many encoders have started
    const char* subject; // what the closing line names
    SoundStage sound = SOUND_ANY;
};

TEST(CaptureStop, EverySignalEndsTheRecordingAtOnceWithNothingLeft) {
    const SignalCase cases[] = {
        {"SIGINT while frames flow", SIGINT, {"-o", "clip.mp4"}, "real", 1, "clip.mp4"},
        {"SIGTERM with a stalled encoder", SIGTERM, {"-o", "clip.mkv"}, "stall", 1, "clip.mkv"},
        {"SIGHUP in segments",
         SIGHUP,
         {"-o", "clip.mp4", "--jobs", "2"},
         "real",
         2,
         "clip.mp4",
         SOUND_ENCODING},
        {"SIGQUIT in segments with stalled encoders",
         SIGQUIT,
         {"-o", "clip.mp4", "--jobs", "2"},
         "stall",
         2,
         "clip.mp4",
         SOUND_ENCODING},
        // The segment processes start first, and then their parent makes the whole demo's sound.
        {"SIGINT while the soundtrack is made beside the first segments",
         SIGINT,
         {"-o", "clip.mp4", "--jobs", "2"},
         "real",
         2,
         "clip.mp4",
         SOUND_DECODING},
        {"SIGTERM while the segments are joined",
         SIGTERM,
         {"-o", "clip.mkv", "--jobs", "2", "--to", "40"},
         "join-stall",
         3,
         "clip.mkv"},
        {"SIGINT into a PNG folder", SIGINT, {"--png", "frames"}, "real", 0, "frames"},
        // The partial folder a segment of a batch made goes with it when nothing else is in it.
        {"SIGTERM in a segment of a batch",
         SIGTERM,
         {"-o", "clip.mp4", "--segment", "1/2"},
         "real",
         1,
         "clip.mp4"},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--size", "64x36", "--fps", "10"});
        Started s;
        startCapture(s, args, c.encoder);
        // Under way: its encoders started (or, for PNG frames, its first frames written), and a
        // moment more for frames to flow.
        bool underWay = within(30, [&] {
            if (c.sound == SOUND_DECODING) return segmentProcesses(s.pid) >= 2;
            if (c.sound == SOUND_ENCODING && !s.soundEncoderStarted()) return false;
            if (c.encodersRunning > 0) return s.encoders() >= c.encodersRunning;
            for (const std::string& n : namesIn(s.dir))
                if (n[0] == '.' && namesIn(s.dir + "/" + n).size() > 3) return true;
            return false;
        });
        ASSERT_TRUE(underWay) << s.err();
        // (The sound takes about half a second then: no time to lose.)
        if (c.sound != SOUND_DECODING) std::this_thread::sleep_for(std::chrono::milliseconds(700));
        std::vector<pid_t> children = descendants(s.pid);
        Clock::time_point sent = Clock::now();
        ASSERT_EQ(kill(s.pid, c.signal), 0);
        if (c.sound == SOUND_DECODING) {
            EXPECT_FALSE(s.soundEncoderStarted()) << "the soundtrack was made before the signal came";
        }
        ASSERT_TRUE(s.waitEnded(5)) << "still running 5 s after the signal\n" << s.err();
        double took = secondsSince(sent);
        EXPECT_LT(took, 3.0);
        EXPECT_TRUE(WIFSIGNALED(s.status) && WTERMSIG(s.status) == c.signal) << s.status << "\n" << s.err();
        std::string line = std::string("kavrios-capture: ") + c.subject + ": interrupted by SIG" +
                           sigabbrev_np(c.signal) + "; nothing was kept\n";
        std::string err = s.err();
        EXPECT_EQ(err.substr(err.size() - std::min(err.size(), line.size())), line) << err;
        EXPECT_EQ(namesIn(s.dir), CONTENT);
        std::vector<pid_t> all = s.encoderPids();
        all.insert(all.end(), children.begin(), children.end());
        for (pid_t p : all)
            EXPECT_TRUE(within(3, [&] { return !running(p); })) << "process " << p << " lives on";
        std::printf("%s: ended %.3f s after the signal\n", c.name, took);
    }
}

TEST(CaptureStop, AnEncoderThatTakesNothingOrNeverEndsIsAFailure) {
    struct Case {
        const char* mode;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"stall", {"-o", "clip.mp4"}, "kavrios-capture: clip.mp4: ffmpeg took no frame data for 1 s\n"},
        {"hang",
         {"-o", "clip.mp4", "--to", "20"},
         "kavrios-capture: clip.mp4: ffmpeg did no work for 1 s and was stopped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--size", "64x36", "--fps", "10", "--jobs", "1"});
        Started s;
        startCapture(s, args, c.mode, {"KAVRIOS_CAPTURE_STALL_SECONDS=1"});
        ASSERT_TRUE(s.waitEnded(30)) << "still running after 30 s\n" << s.err();
        EXPECT_TRUE(WIFEXITED(s.status) && WEXITSTATUS(s.status) == 1) << s.status;
        EXPECT_NE(s.err().find(c.message), std::string::npos) << s.err();
        EXPECT_EQ(namesIn(s.dir), CONTENT);
        for (pid_t p : s.encoderPids()) EXPECT_FALSE(running(p)) << "encoder " << p << " lives on";
    }
}

TEST(CaptureStop, SigkillLeavesNoChildAndTheNextRunRemovesItsPartialFolder) {
    Started s;
    startCapture(s, {"-o", "clip.mp4", "--jobs", "2", "--size", "64x36", "--fps", "10"}, "real");
    ASSERT_TRUE(within(30, [&] { return s.encoders() >= 2; })) << s.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<pid_t> children = descendants(s.pid);
    ASSERT_GE(children.size(), 4u); // two segment processes and their encoders
    ASSERT_EQ(kill(s.pid, SIGKILL), 0);
    ASSERT_TRUE(s.waitEnded(5));
    for (pid_t p : children)
        EXPECT_TRUE(within(5, [&] { return !running(p); })) << "process " << p << " lives on";
    std::vector<std::string> left = namesIn(s.dir);
    ASSERT_EQ(left.size(), CONTENT.size() + 1);
    std::string partial = left[0];
    EXPECT_EQ(partial, ".clip.mp4.partial"); // the segments' partial folder

    // A user's own hidden folder of that shape, without a record of its owner, is left alone.
    ASSERT_EQ(mkdir((s.dir + "/.mine.partial-abcdef").c_str(), 0777), 0);
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof previous) && chdir(s.dir.c_str()) == 0);
    ProgramRun next =
        runProgram(KAVRIOS_CAPTURE_PATH, {"-o", "clip.mp4", "--size", "64x36", "--fps", "10", "--to", "5"});
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_NE(
        next.err.find("kavrios-capture: ./" + partial + ": removed, left behind by a capture that ended"),
        std::string::npos)
        << next.err;
    std::vector<std::string> expected = {".mine.partial-abcdef", "clip.mp4", "music", "scene", "texture"};
    EXPECT_EQ(namesIn(s.dir), expected);
}

} // namespace
