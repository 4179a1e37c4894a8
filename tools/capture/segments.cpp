// Segment planning, the segment processes and the join.
#include "tools/capture/segments.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "demo/demoloop.h"
#include "demo/timeline.h"
#include "tools/capture/child.h"
#include "tools/capture/encoder.h"
#include "tools/capture/stop.h"

// Measured at 1280x720 with two llvmpipe threads a process on the generated content: a rendered and
// encoded frame takes 35 to 60 ms in every block (the particle block 33 to 51 ms as its cloud grows),
// a pass without pixels 1.1 to 1.5 ms, 2.9 ms in the particle block (its particles still move).
const FrameCosts MEASURED_FRAME_COSTS = {1.0, 0.03, 0.065};

unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

double demoFrameAtVideoFrame(int64_t frame, int fps) {
    return static_cast<double>(frame) * 1000.0 / fps / DEMO_FRAME_MS;
}

static bool inParticleBlock(int64_t frame, int fps) {
    double d = demoFrameAtVideoFrame(frame, fps);
    return d >= TIMELINE_FOUNTAIN_FROM && d < TIMELINE_SECOND_SCENE_FROM;
}

std::vector<Segment> planSegments(int64_t first, int64_t end, int fps, int jobs, const FrameCosts& costs) {
    std::vector<Segment> plan;
    if (end <= first || jobs < 1) return plan;
    jobs = static_cast<int>(std::min<int64_t>(jobs, end - first));
    // Prefix sums from the demo's start: rendered cost and cost without pixels.
    std::vector<double> rendered(static_cast<size_t>(end) + 1, 0.0),
        skipped(static_cast<size_t>(end) + 1, 0.0);
    for (int64_t f = 0; f < end; ++f) {
        bool particles = inParticleBlock(f, fps);
        rendered[f + 1] = rendered[f] + (particles ? costs.particleFrame : 1.0);
        skipped[f + 1] = skipped[f] + (particles ? costs.skippedParticleFrame : costs.skippedFrame);
    }
    auto cost = [&](int64_t a, int64_t b) { return skipped[a] + rendered[b] - rendered[a]; };
    // Greedy cut for a cost ceiling: each segment as long as it stays under it.
    auto cut = [&](double ceiling, std::vector<Segment>* out) {
        int64_t at = first;
        for (int i = 0; i < jobs && at < end; ++i) {
            if (cost(at, at + 1) > ceiling) return false;
            int64_t low = at + 1, high = end; // the last end that fits
            while (low < high) {
                int64_t mid = (low + high + 1) / 2;
                if (cost(at, mid) <= ceiling)
                    low = mid;
                else
                    high = mid - 1;
            }
            if (out) out->push_back(Segment{at, low});
            at = low;
        }
        return at == end;
    };
    double low = 0.0, high = cost(first, end);
    for (int i = 0; i < 60; ++i) {
        double mid = (low + high) / 2;
        if (cut(mid, nullptr))
            high = mid;
        else
            low = mid;
    }
    cut(high, &plan);
    return plan;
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
    bool ended = false;
};

std::string segmentFileName(size_t index, const std::string& extension) {
    return "segment-" + std::to_string(index) + extension;
}

std::string segmentName(size_t index, const Segment& s) {
    return "segment " + std::to_string(index + 1) + " (frames " + std::to_string(s.first) + " to " +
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
            std::sscanf(line.c_str() + std::strlen(SEGMENT_STAGES_PREFIX), "%lf %lf %lf %lf %lf",
                        &p.stages.render, &p.stages.readBack, &p.stages.pipe, &p.stages.encode,
                        &p.stages.wall);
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

bool runSegments(SegmentRun& run, const CaptureSettings& settings, const std::vector<Segment>& plan,
                 Progress& progress, std::string& error) {
    bool png = settings.kind == OUTPUT_PNG;
    // Segments in a hidden folder beside the destination; a PNG capture's frames go straight
    // into the folder that becomes the destination.
    std::string work;
    if (!checkCaptureSettings(settings, error) || !checkDestination(settings, error) ||
        !reserveTemporary(settings.path, true, work, error))
        return false;
    std::string extension = settings.lossless ? ".mkv" : ".mp4";

    std::vector<SegmentProcess> processes(plan.size());
    bool ok = true;
    for (size_t i = 0; i < plan.size() && ok; ++i) {
        SegmentProcess& p = processes[i];
        p.segment = plan[i];
        std::vector<std::string> args = run.arguments;
        args.push_back("--segment");
        args.push_back(std::to_string(p.segment.first) + ":" + std::to_string(p.segment.end) + ":" +
                       std::to_string(settings.firstFrame));
        if (png) {
            args.insert(args.end(), {"--png", work});
        } else {
            p.output = work + "/" + segmentFileName(i, extension);
            args.insert(args.end(), {"-o", p.output});
        }
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            error = std::string("cannot make a pipe: ") + std::strerror(errno);
            ok = false;
            break;
        }
        ChildStreams streams;
        streams.error = ends[1];
        std::string why;
        ok = spawnChild(run.program, args, {"LP_NUM_THREADS=" + std::to_string(run.threadsEach)}, streams,
                        p.pid, why);
        close(ends[1]);
        p.messages = ends[0];
        if (!ok) error = segmentName(i, p.segment) + ": cannot start " + why;
    }

    // Summed progress until every segment has closed its standard error and ended.
    size_t open = ok ? processes.size() : 0;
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
    }

    std::string joined;
    if (ok && !png) {
        // Named relative to the list, which is how the concat demuxer reads them.
        std::vector<std::string> files;
        for (size_t i = 0; i < processes.size(); ++i) files.push_back(segmentFileName(i, extension));
        EncodeJob job{};
        job.source = SOURCE_SEGMENTS;
        job.codec = settings.lossless ? VIDEO_FFV1 : VIDEO_H264;
        job.fps = settings.fps;
        job.segmentList = work + "/segments.ffconcat";
        job.musicPath = settings.musicPath;
        job.firstFrame = settings.firstFrame;
        job.frameCount = settings.frameCount;
        job.container = containerForPath(settings.path);
        ok = writeWholeFile(job.segmentList, concatList(files), error) &&
             reserveTemporary(settings.path, false, joined, error);
        if (ok) {
            job.outputPath = joined;
            ok = runEncoder(run.ffmpeg, job, run.encodeCpuSeconds, error);
            if (!ok && stopRequested()) endStopped();
            if (!ok) error = settings.path + ": joining the segments: " + error;
        }
        removeTemporary(work);
        if (!ok) removeTemporary(joined);
        return ok && commitTemporary(joined, settings.path, error);
    }
    if (ok && png && !settings.musicPath.empty())
        ok = writeSoundtrackFile(settings, run.ffmpeg, work, run.encodeCpuSeconds, error);
    if (!ok && stopRequested()) endStopped();
    if (!ok) {
        removeTemporary(work);
        return false;
    }
    return commitTemporary(work, settings.path, error);
}
