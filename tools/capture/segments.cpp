// Segment planning, the segment processes and the join.
#include "tools/capture/segments.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tools/capture/child.h"
#include "tools/capture/encoder.h"
#include "tools/capture/stop.h"

unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

struct SegmentProcess {
    Segment segment;
    std::string output; // the segment's file (video) or "" (PNG frames go into the shared folder)
    pid_t pid = -1;
    int messages = -1;    // read end of its standard error
    std::string pending;  // a line not yet complete
    std::string lastLine; // the last line that was not progress
    int64_t done = 0;     // frames it reported
    StageSeconds stages;  // what it reported at its end
    bool ended = false;   // it ended well: its piece is complete
};

// Named as --segment K/N and the piece segment-K-of-N count them, from 0.
std::string segmentName(size_t index, const Segment& s) {
    return "segment " + std::to_string(index) + " (frames " + std::to_string(s.first) + " to " +
           std::to_string(s.end - 1) + ")";
}

// Takes what a segment process wrote; false at the end of its stream.
bool readMessages(SegmentProcess& p) {
    char buffer[4096];
    ssize_t got = read(p.messages, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (got <= 0) return false;
    p.pending.append(buffer, static_cast<size_t>(got));
    size_t newline;
    while ((newline = p.pending.find('\n')) != std::string::npos) {
        std::string line = p.pending.substr(0, newline);
        p.pending.erase(0, newline + 1);
        if (line.compare(0, std::strlen(SEGMENT_PROGRESS_PREFIX), SEGMENT_PROGRESS_PREFIX) == 0)
            p.done = std::atoll(line.c_str() + std::strlen(SEGMENT_PROGRESS_PREFIX));
        else if (line.compare(0, std::strlen(SEGMENT_STAGES_PREFIX), SEGMENT_STAGES_PREFIX) == 0)
            std::sscanf(line.c_str() + std::strlen(SEGMENT_STAGES_PREFIX), "%lf %lf %lf %lf %lf %lf",
                        &p.stages.render, &p.stages.readBack, &p.stages.pipe, &p.stages.encode,
                        &p.stages.wall, &p.stages.runIn);
        else if (!line.empty())
            p.lastLine = line;
    }
    return true;
}

// Ends the segment processes still running (their encoders die with them) and closes their pipes.
void stopAll(std::vector<SegmentProcess>& processes) {
    for (SegmentProcess& p : processes)
        if (p.pid > 0) kill(p.pid, SIGKILL);
    for (SegmentProcess& p : processes) {
        killChild(p.pid);
        p.pid = -1;
        if (p.messages >= 0) close(p.messages);
        p.messages = -1;
    }
}

bool writeWholeFile(const std::string& path, const std::string& text, std::string& error) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (!ok) error = path + ": " + std::strerror(errno);
    return ok;
}

} // namespace

std::string partialFolderOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.find_last_of('/');
    std::string dir = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    return dir + "." + base + ".partial";
}

int plannedSegmentWorkers() {
    const char* given = std::getenv(SEGMENT_WORKERS_ENV);
    return given ? std::max(0, std::atoi(given)) : 0;
}

bool planCapture(const CaptureSettings& whole, int count, std::vector<Segment>& plan, std::string& error,
                 int workers) {
    plan = planShrinkingSegments(whole.firstFrame, whole.firstFrame + whole.frameCount, whole.fps, count,
                                 workers, frameCostsForSize(whole.width, whole.height));
    if (count >= 1 && static_cast<int>(plan.size()) == count) return true;
    error = std::to_string(count) + " segments: the range has only " + std::to_string(whole.frameCount) +
            " frame" + (whole.frameCount == 1 ? "" : "s");
    return false;
}

std::string formatPlan(const CaptureSettings& whole, const std::vector<Segment>& plan) {
    FrameCosts costs = frameCostsForSize(whole.width, whole.height);
    char line[200];
    std::snprintf(line, sizeof line,
                  "# %zu segments of %lld frames of %dx%d at %d fps: segment first end demo-from demo-to "
                  "estimated-cpu-seconds\n",
                  plan.size(), static_cast<long long>(whole.frameCount), whole.width, whole.height,
                  whole.fps);
    std::string text = line;
    for (size_t k = 0; k < plan.size(); ++k) {
        std::snprintf(line, sizeof line, "%zu %lld %lld %.2f %.2f %.1f\n", k,
                      static_cast<long long>(plan[k].first), static_cast<long long>(plan[k].end),
                      demoFrameAtVideoFrame(plan[k].first, whole.fps),
                      demoFrameAtVideoFrame(plan[k].end - 1, whole.fps),
                      segmentCostMs(plan[k], whole.fps, costs) / 1000.0);
        text += line;
    }
    return text;
}

namespace {

std::string segmentBaseName(int index, int count) {
    return "segment-" + std::to_string(index) + "-of-" + std::to_string(count);
}

std::string segmentExtension(const CaptureSettings& whole) {
    return whole.lossless ? ".mkv" : ".mp4";
}

// The file that holds segments [from, to) of count joined beside the segments still rendering.
std::string joinedFileName(const CaptureSettings& whole, int from, int to, int count) {
    return "joined-" + std::to_string(from) + "-to-" + std::to_string(to - 1) + "-of-" +
           std::to_string(count) + segmentExtension(whole);
}

// The time from the start of video frame `first` to the start of frame `end`, in microseconds, from
// the rounded starts of both: the durations of consecutive files add up to their frames' exact time.
int64_t microsecondsBetween(int64_t first, int64_t end, int fps) {
    auto start = [fps](int64_t frame) { return (frame * 1000000 + fps / 2) / fps; };
    return start(end) - start(first);
}

// Segments [from, to) as a concat list: each one's file, or the joined file that begins with it,
// timed by its frames from the start of segment `from`.
std::vector<ConcatEntry> concatEntries(const CaptureSettings& whole, int count,
                                       const std::vector<Segment>& plan, int from, int to,
                                       const std::vector<JoinedSegments>& joined) {
    std::vector<ConcatEntry> entries;
    const int64_t base = plan[from].first;
    for (int k = from; k < to;) {
        auto piece =
            std::find_if(joined.begin(), joined.end(), [k](const JoinedSegments& j) { return j.from == k; });
        int end = piece == joined.end() ? k + 1 : piece->to;
        entries.push_back(
            {piece == joined.end() ? segmentBaseName(k, count) + segmentExtension(whole) : piece->file,
             microsecondsBetween(plan[k].first - base, plan[end - 1].end - base, whole.fps)});
        k = end;
    }
    return entries;
}

// The encoder job that joins the files of list into output (a `container` file), a video only,
// without re-encoding.
EncodeJob joiningJob(const CaptureSettings& whole, const std::string& list, const std::string& output,
                     const std::string& container) {
    EncodeJob job{};
    job.source = SOURCE_SEGMENTS;
    job.codec = whole.lossless ? VIDEO_FFV1 : VIDEO_H264;
    job.fps = whole.fps;
    job.segmentList = list;
    job.soundFd = -1;
    job.firstFrame = whole.firstFrame;
    job.frameCount = whole.frameCount;
    job.container = container;
    job.outputPath = output;
    return job;
}

// What a segment's record says: the capture it belongs to and its frames.
std::string segmentRecord(const CaptureSettings& whole, int index, int count, const Segment& segment) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "kavrios-capture segment %d/%d: frames %lld to %lld of %lld to %lld, %dx%d at %d fps, %s, "
                  "crf %d, preset %s\n",
                  index, count, static_cast<long long>(segment.first), static_cast<long long>(segment.end),
                  static_cast<long long>(whole.firstFrame),
                  static_cast<long long>(whole.firstFrame + whole.frameCount), whole.width, whole.height,
                  whole.fps,
                  whole.kind == OUTPUT_PNG ? "png"
                  : whole.lossless         ? "ffv1"
                                           : "h264",
                  whole.crf, encoderSetting(whole.preset).c_str());
    return text;
}

// The partial folder that prepareSegment made in this process, "" when it found one there (another
// segment's, or the --jobs parent's). Main thread.
std::string madePartialFolder;

// Makes the partial folder, or finds it there (made false). False with the cause.
bool makePartialFolder(const std::string& folder, bool& made, std::string& error) {
    struct stat st {};
    made = mkdir(folder.c_str(), 0777) == 0;
    if (made || (errno == EEXIST && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return true;
    error = folder + ": cannot make the partial folder: " + std::strerror(errno == EEXIST ? ENOTDIR : errno);
    return false;
}

bool readWholeFile(const std::string& path, std::string& text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char buffer[512];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 && text.size() < 4096)
        text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return got == 0;
}

} // namespace

bool prepareSegment(const CaptureSettings& whole, int index, int count, const std::vector<Segment>& plan,
                    CaptureSettings& segment, std::string& error) {
    if (index < 0 || index >= count || static_cast<int>(plan.size()) != count) {
        error = "--segment " + std::to_string(index) + "/" + std::to_string(count) + ": no such segment";
        return false;
    }
    std::string folder = partialFolderOf(whole.path);
    bool made = false;
    if (!makePartialFolder(folder, made, error)) return false;
    if (made) {
        madePartialFolder = folder;
        keepEmptyFolderForStop(folder);
    }
    // A segment of a batch run: the folder holds pieces that wait for a join, which no later run may
    // take for abandoned.
    if (!std::getenv(SEGMENT_PARENT_ENV)) forgetPartialOwner(folder);
    segment = whole;
    segment.segment = true;
    segment.soundFd = -1;
    segment.firstFrame = plan[index].first;
    segment.frameCount = plan[index].end - plan[index].first;
    segment.numberBase = whole.firstFrame;
    segment.path = whole.kind == OUTPUT_PNG
                       ? folder
                       : folder + "/" + segmentBaseName(index, count) + segmentExtension(whole);
    // A record left by an earlier try is no longer true once this one starts.
    unlink((folder + "/" + segmentBaseName(index, count) + ".done").c_str());
    return true;
}

bool finishSegment(const CaptureSettings& whole, int index, int count, const std::vector<Segment>& plan,
                   std::string& error) {
    std::string folder = partialFolderOf(whole.path);
    std::string record = folder + "/" + segmentBaseName(index, count) + ".done";
    std::string temporary = record + ".new";
    if (!writeWholeFile(temporary, segmentRecord(whole, index, count, plan[index]), error)) return false;
    if (rename(temporary.c_str(), record.c_str()) == 0) return true;
    error = record + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
}

void abandonSegment() {
    if (!madePartialFolder.empty()) rmdir(madePartialFolder.c_str()); // only when nothing is in it
    madePartialFolder.clear();
}

bool joinSegments(const CaptureSettings& whole, int count, const std::vector<Segment>& plan,
                  const std::string& ffmpeg, double& cpuSeconds, std::string& error,
                  const std::string& soundFile, const std::vector<JoinedSegments>& joined) {
    std::string folder = partialFolderOf(whole.path);
    for (int k = 0; k < count; ++k) {
        std::string text;
        std::string name = segmentBaseName(k, count);
        if (!readWholeFile(folder + "/" + name + ".done", text)) {
            error = folder + ": segment " + std::to_string(k) + "/" + std::to_string(count) +
                    " is missing (or not complete); record it with --segment " + std::to_string(k) + "/" +
                    std::to_string(count);
            return false;
        }
        if (text != segmentRecord(whole, k, count, plan[k])) {
            error = folder + "/" + name + ": belongs to another capture (" + text.substr(0, text.find('\n')) +
                    "); record it again with --segment " + std::to_string(k) + "/" + std::to_string(count);
            return false;
        }
    }
    if (!checkDestination(whole, error)) return false;
    if (whole.kind == OUTPUT_PNG) {
        // The frames are in place: the records go, the soundtrack comes, and the folder is renamed.
        if (whole.soundFd >= 0 && !writeSoundtrackFile(whole, ffmpeg, folder, cpuSeconds, error))
            return false;
        // Only the frames and the soundtrack go on: records and strays of other tries are left out.
        std::vector<std::string> keep = {SOUNDTRACK_FILE};
        for (int64_t n = 0; n < whole.frameCount; ++n) keep.push_back(pngFrameName(n));
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != ".." && !std::binary_search(keep.begin() + 1, keep.end(), n) &&
                    n != keep[0])
                    unlink((folder + "/" + n).c_str());
            }
            closedir(d);
        }
        if (rename(folder.c_str(), whole.path.c_str()) == 0) {
            forgetTemporaryForStop(folder);
            return true;
        }
        error = whole.path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    std::string output;
    if (!reserveTemporary(whole.path, false, output, error)) return false;
    EncodeJob job = joiningJob(whole, folder + "/segments-of-" + std::to_string(count) + ".ffconcat", output,
                               containerForPath(whole.path));
    job.soundFd = soundFile.empty() ? whole.soundFd : -1;
    job.soundFile = soundFile;
    bool ok = writeWholeFile(job.segmentList, concatList(concatEntries(whole, count, plan, 0, count, joined)),
                             error);
    if (ok) {
        double joinCpu = 0;
        ok = runEncoder(ffmpeg, job, joinCpu, error) &&
             checkEncodedFile(ffmpeg, output, whole.frameCount, whole.soundFd >= 0, error);
        cpuSeconds += joinCpu;
        if (!ok) error = whole.path + ": joining the segments: " + error;
    }
    unlink(job.segmentList.c_str());
    if (!ok) {
        removeTemporary(output);
        return false;
    }
    if (!commitTemporary(output, whole.path, error)) return false;
    removeTemporary(folder); // with any strays of other tries
    return true;
}

namespace {

// Joins the finished segments at the front of the plan while later ones render, `batch` or more at
// a time, so that the final join opens a few files instead of every segment: ffmpeg's concat
// demuxer decodes a picture of each file it opens (about 70 ms a 1080p segment), which the final
// join would spend alone. A join that fails leaves the rest to the final join.
struct EarlyJoin {
    int batch = 0; // 0: none
    std::vector<JoinedSegments> joined;
    int joinedTo = 0; // segments [0, joinedTo) are in `joined`
    JoinedSegments running{0, 0, ""};
    EncoderProcess joiner;
    bool gaveUp = false;
    double cpuSeconds = 0;
};

// The concat list of a joined file, beside it.
std::string listOfJoined(const std::string& folder, const JoinedSegments& piece) {
    return folder + "/" + piece.file.substr(0, piece.file.rfind('.')) + ".ffconcat";
}

void startEarlyJoin(EarlyJoin& early, const CaptureSettings& whole, const std::vector<Segment>& plan,
                    const std::vector<SegmentProcess>& processes, const std::string& ffmpeg) {
    int count = static_cast<int>(plan.size());
    if (early.batch == 0 || early.gaveUp || early.joiner.pid > 0) return;
    int to = early.joinedTo;
    while (to < count && processes[to].ended) ++to;
    if (to == count || to - early.joinedTo < early.batch) return; // the final join takes them then
    std::string folder = partialFolderOf(whole.path);
    early.running = {early.joinedTo, to, joinedFileName(whole, early.joinedTo, to, count)};
    std::string list = listOfJoined(folder, early.running), why;
    early.gaveUp =
        !writeWholeFile(list, concatList(concatEntries(whole, count, plan, early.joinedTo, to, {})), why) ||
        !startEncoder(
            early.joiner, ffmpeg,
            joiningJob(whole, list, folder + "/" + early.running.file, containerForPath(early.running.file)),
            why);
}

// Takes the running join once it has ended (or waits for it with `wait`).
void collectEarlyJoin(EarlyJoin& early, const CaptureSettings& whole, bool wait) {
    if (early.joiner.pid <= 0 || (!wait && !childHasEnded(early.joiner.pid))) return;
    std::string why;
    bool ok = finishEncoder(early.joiner, why);
    early.cpuSeconds += early.joiner.cpuSeconds;
    std::string folder = partialFolderOf(whole.path);
    unlink(listOfJoined(folder, early.running).c_str());
    if (ok) {
        early.joined.push_back(early.running);
        early.joinedTo = early.running.to;
    } else {
        unlink((folder + "/" + early.running.file).c_str());
        early.gaveUp = true;
    }
}

} // namespace

bool runSegments(SegmentRun& run, const CaptureSettings& given, const std::vector<Segment>& plan,
                 Progress& progress, std::string& error) {
    CaptureSettings whole = given; // its soundFd made below when run.makeSoundtrack says how
    bool png = whole.kind == OUTPUT_PNG;
    int count = static_cast<int>(plan.size());
    // A name made and removed beside the destination proves its folder writable before any work.
    std::string probe;
    if (!checkCaptureSettings(whole, error) || !checkDestination(whole, error) ||
        !reserveTemporary(whole.path, false, probe, error))
        return false;
    removeTemporary(probe);
    // The partial folder is this run's: pieces of an earlier try are overwritten one by one, a stop
    // removes it with the pieces, and after a kill a later run does (its owner record).
    std::string folder = partialFolderOf(whole.path);
    bool made = false;
    if (!makePartialFolder(folder, made, error)) return false;
    keepTemporaryForStop(folder);
    if (!recordPartialOwner(folder, error)) {
        error = folder + ": " + error;
        removeTemporary(folder);
        return false;
    }
    std::vector<SegmentProcess> processes(plan.size());
    int workers = run.workers > 0 && run.workers < count ? run.workers : count;
    std::vector<std::string> environment = {"LP_NUM_THREADS=" + std::to_string(run.threadsEach),
                                            std::string(SEGMENT_PARENT_ENV) + "=1"};
    if (workers < count)
        environment.push_back(std::string(SEGMENT_WORKERS_ENV) + "=" + std::to_string(workers));
    auto start = [&](int i) {
        SegmentProcess& p = processes[i];
        p.segment = plan[i];
        std::vector<std::string> args = run.arguments;
        args.push_back("--segment");
        args.push_back(std::to_string(i) + "/" + std::to_string(count));
        args.insert(args.end(), {png ? "--png" : "-o", whole.path});
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            error = std::string("cannot make a pipe: ") + std::strerror(errno);
            return false;
        }
        ChildStreams streams;
        streams.error = ends[1];
        std::string why;
        bool started = spawnChild(run.program, args, environment, streams, p.pid, why);
        close(ends[1]);
        p.messages = ends[0];
        if (!started) error = segmentName(i, p.segment) + ": cannot start " + why;
        return started;
    };
    bool ok = true;
    int next = 0; // the next segment to start
    while (ok && next < workers) ok = start(next++);
    // The soundtrack is decoded while they start up rather than before them (about a second for the
    // whole demo, which would hold every one of them back).
    if (ok && run.makeSoundtrack) ok = run.makeSoundtrack(whole.soundFd, error);
    // The soundtrack of a video is encoded beside the segments (AAC takes about 20 s for the whole
    // demo, which the join would otherwise spend alone), and the join copies it.
    EncoderProcess sound;
    std::string soundFile;
    if (ok && !png && whole.soundFd >= 0) {
        soundFile = folder + "/soundtrack-of-" + std::to_string(count) + (whole.lossless ? ".flac" : ".m4a");
        std::string why;
        if (!startEncoder(sound, run.ffmpeg, soundtrackJob(whole, whole.lossless ? "flac" : "mp4", soundFile),
                          why)) {
            error = whole.path + ": encoding the soundtrack: " + why;
            ok = false;
        }
    }

    EarlyJoin early;
    if (!png && workers < count) early.batch = std::max(2, workers);

    // Summed progress until every segment has closed its standard error and ended; each one that ends
    // well makes room for the next.
    size_t open = ok ? static_cast<size_t>(next) : 0;
    while (ok && open > 0) {
        std::vector<pollfd> watched;
        std::vector<size_t> owners;
        for (size_t i = 0; i < processes.size(); ++i)
            if (processes[i].messages >= 0) {
                watched.push_back(pollfd{processes[i].messages, POLLIN, 0});
                owners.push_back(i);
            }
        int ready = poll(watched.data(), watched.size(), 100);
        if (stopRequested()) endStopped(); // the processes and the folder are kept for it
        if (ready < 0 && errno != EINTR) {
            error = std::string("poll: ") + std::strerror(errno);
            ok = false;
            break;
        }
        for (size_t k = 0; ready > 0 && k < watched.size(); ++k) {
            if (!(watched[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            SegmentProcess& p = processes[owners[k]];
            if (readMessages(p)) continue;
            close(p.messages);
            p.messages = -1;
            --open;
            // Its standard error is closed: it is ending, or has closed it and hangs.
            ChildExit exit{};
            ChildWait waited = waitChild(p.pid, exit, encoderStallSeconds());
            if (waited == CHILD_STOP_REQUESTED) endStopped();
            if (waited == CHILD_IDLE) killChild(p.pid);
            p.pid = -1;
            if (waited != CHILD_ENDED || !exit.exited || exit.code != 0) {
                error = segmentName(owners[k], p.segment) + " failed (" +
                        (waited == CHILD_ENDED ? describeChildExit(exit) : std::string("stuck")) + ")" +
                        (p.lastLine.empty() ? "" : ": " + p.lastLine);
                ok = false;
            }
            p.ended = ok;
            if (ok && next < count) {
                ok = start(next++);
                if (ok) ++open;
            }
        }
        if (ok) {
            collectEarlyJoin(early, whole, false);
            startEarlyJoin(early, whole, plan, processes, run.ffmpeg);
        }
        int64_t done = 0;
        for (const SegmentProcess& p : processes) done += p.done;
        updateProgress(progress, done);
    }
    stopAll(processes);
    run.segmentStages.clear();
    for (const SegmentProcess& p : processes) {
        run.segmentStages.push_back(p.stages);
        run.segmentStages.back().frames = p.segment.end - p.segment.first;
        run.stageTotals.render += p.stages.render;
        run.stageTotals.readBack += p.stages.readBack;
        run.stageTotals.pipe += p.stages.pipe;
        run.stageTotals.encode += p.stages.encode;
        run.stageTotals.wall += p.stages.wall;
        run.stageTotals.runIn += p.stages.runIn;
    }
    if (sound.pid > 0) {
        if (!ok) {
            stopEncoder(sound);
        } else {
            std::string why;
            ok = finishEncoder(sound, why) && checkEncodedFile(run.ffmpeg, soundFile, 0, true, why);
            run.encodeCpuSeconds += sound.cpuSeconds;
            if (!ok) error = whole.path + ": encoding the soundtrack: " + why;
        }
    }
    if (ok)
        collectEarlyJoin(early, whole, true);
    else
        stopEncoder(early.joiner);
    run.encodeCpuSeconds += early.cpuSeconds;
    if (ok)
        ok = joinSegments(whole, count, plan, run.ffmpeg, run.encodeCpuSeconds, error, soundFile,
                          early.joined);
    if (!ok && stopRequested()) endStopped();
    if (!ok) {
        // Every piece of the destination goes: those of this run and whatever a stopped process left.
        removeTemporary(partialFolderOf(whole.path));
    }
    return ok;
}
