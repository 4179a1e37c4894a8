// The run-in's cost: the demo started on the headless back-end in a content folder, then a seek from
// the start to demo frames 2000, 5000 and 7700 at 60 passes a second, five times each, in two ways:
// the run-in without GL (runInTimeline, then the GL state applied), and every pass through the whole
// GL path with an empty scissor rectangle (what a run that skips pixels does); and the run-in
// followed by the target pass drawn, as a seek of kavrios-player costs. Prints the median
// and the spread of the processor time (user + system of the whole process, the GL driver's threads
// included) and of the wall time. Asserts nothing.
//   bench_runin [--without-gl-only] [CONTENT-DIR]      (default: the working directory)
// --without-gl-only leaves out the passes through GL (minutes on one core).
// On one core: taskset -c 0 env LP_NUM_THREADS=0 bench_runin build/content
#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "demo/runin.h"
#include "demo/startup.h"
#include "effects/renderstate.h"
#include "platform/dialog.h"
#include "platform/headless/headless.h"
#include "tests/bench-demo/benchdemo.h"

namespace {

const int RATE = 60;
const int REPEATS = 5;

struct Timing {
    std::vector<double> cpu, wall;
};

void report(const char* way, float frame, int64_t passes, const Timing& t) {
    std::printf(
        "  %-34s frame %5.0f (%5lld passes): cpu median %7.1f ms (%.1f .. %.1f), wall median %7.1f ms\n", way,
        static_cast<double>(frame), static_cast<long long>(passes), 1000 * median(t.cpu),
        1000 * *std::min_element(t.cpu.begin(), t.cpu.end()),
        1000 * *std::max_element(t.cpu.begin(), t.cpu.end()), 1000 * median(t.wall));
}

} // namespace

int main(int argc, char** argv) {
    bool withGL = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--without-gl-only") == 0) {
            withGL = false;
        } else if (chdir(argv[i]) != 0) {
            std::perror(argv[i]);
            return 1;
        }
    }
    startBenchDemo(1280, 720);

    TimelineGLState startGL{}, gl{};
    readTimelineGL(startGL);
    TimelineState start;
    saveTimelineState(start, startGL);
    static TimelinePlan plan;

    std::printf("bench_runin: seeks from the start at %d passes a second, 1280x720, median of %d\n", RATE,
                REPEATS);
    for (float frame : {2000.0f, 5000.0f, 7700.0f}) {
        int64_t target = passAtOrAfter(frame, RATE);
        Timing without, drawn, with;
        for (int r = 0; r < REPEATS; ++r) {
            restoreTimelineState(start, gl);
            double c = cpuSeconds(), w = wallSeconds();
            runInTimeline(0, target, RATE, gl);
            applyTimelineGL(gl);
            glFinish();
            without.cpu.push_back(cpuSeconds() - c);
            without.wall.push_back(wallSeconds() - w);
            // What a seek of the player costs: the run-in, then the target pass drawn.
            clearFrame();
            planTimeline(passDemoFrame(target, RATE), plan);
            runTimelinePlan(plan);
            glFinish();
            drawn.cpu.push_back(cpuSeconds() - c);
            drawn.wall.push_back(wallSeconds() - w);

            if (!withGL) continue;
            restoreTimelineState(start, gl);
            applyTimelineGL(gl);
            setHeadlessPixelSkip(true);
            c = cpuSeconds(), w = wallSeconds();
            for (int64_t pass = 0; pass < target; ++pass) {
                clearFrame();
                planTimeline(passDemoFrame(pass, RATE), plan);
                runTimelinePlan(plan);
            }
            glFinish();
            with.cpu.push_back(cpuSeconds() - c);
            with.wall.push_back(wallSeconds() - w);
            setHeadlessPixelSkip(false);
        }
        report("run-in without GL", frame, target, without);
        report("run-in, then the pass drawn", frame, target, drawn);
        if (withGL) report("every pass with GL, empty scissor", frame, target, with);
    }
    std::fflush(stdout);
    _exit(0);
}
