// kavrios-player's reloads: the demo started on the headless back-end in a content folder, then
// each asset read again five times as the player reads a saved file (reloadAsset): each scene, a
// single image (the particles' star), the first texture a material of the first scene names, and
// the music (read, checked, and playing again from where it was). Prints the median and the spread
// of the processor time (user + system of the whole process) and the median wall time. What the
// player does after a reload, drawing the frame again through the run-in, is bench_runin's figure.
// Asserts nothing.
//   bench_reload [CONTENT-DIR]      (default: the working directory)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/startup.h"
#include "engine/text.h"
#include "platform/dialog.h"
#include "platform/messagebox.h"
#include "sound/bass.h"
#include "tests/bench-demo/benchdemo.h"
#include "tools/player/reload.h"

namespace {

const int REPEATS = 5;

// The first texture a material of scene names, as a path inside the content folder; "" for none.
std::string materialTexture(const Scene& scene) {
    for (const Material& material : scene.materials)
        if (material.textureName.length > 0)
            return "texture/" + cp1250ToUtf8(nameToString(material.textureName));
    return "";
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    setMessageBoxHandler(collectMessageBox);
    startBenchDemo(1280, 720);
    ReloadResult first = loadMusicCopy(0, true);
    if (!first.ok) std::fprintf(stderr, "bench_reload: %s\n", first.message.c_str());

    std::printf("bench_reload: each asset read again as kavrios-player reloads it, median of %d\n", REPEATS);
    for (const std::string& path :
         {std::string("scene/part1.ksf"), std::string("scene/part4.ksf"), std::string("texture/star.jpg"),
          materialTexture(scene1), std::string("music/Farroad.mp3")}) {
        if (path.empty()) continue;
        std::vector<double> cpu, wall;
        std::string problem;
        for (int r = 0; r < REPEATS; ++r) {
            double c = cpuSeconds(), w = wallSeconds();
            ReloadResult result = reloadAsset(path, false, 44100 * 4 * 60, true);
            cpu.push_back(cpuSeconds() - c);
            wall.push_back(wallSeconds() - w);
            if (!result.ok) problem = result.message;
        }
        std::printf("  %-24s cpu median %7.1f ms (%.1f .. %.1f), wall median %7.1f ms%s%s\n", path.c_str(),
                    1000 * median(cpu), 1000 * *std::min_element(cpu.begin(), cpu.end()),
                    1000 * *std::max_element(cpu.begin(), cpu.end()), 1000 * median(wall),
                    problem.empty() ? "" : "; FAILED: ", problem.c_str());
    }
    std::fflush(stdout);
    _exit(0);
}
