// --shots: the frame sink that saves the frames chosen by demo frame.
#include "tools/capture/shots.h"

#include <cstdio>
#include <cstdlib>

#include "demo/demoloop.h"
#include "platform/headless/headless.h"
#include "tools/capture/options.h"
#include "tools/common/imagewrite.h"
#include "tools/common/outputfiles.h"

namespace {

struct Shots {
    std::vector<int32_t> frames; // demo frames, ascending
    std::string folder;
    size_t next = 0;          // first shot not yet saved
    std::vector<uint8_t> rgb; // a shot's pixels, top row first
};
Shots shots;

bool due() {
    return shots.next < shots.frames.size() && static_cast<double>(shots.frames[shots.next]) <= demoFrame;
}

// The frame sink, set only for frames that a shot is waiting for: saves the frame under the name
// of every shot it is the first frame for.
void saveShot(const uint8_t* rgba, int width, int height, void*) {
    shots.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = rgba + static_cast<size_t>(height - 1 - y) * width * 4;
        uint8_t* to = shots.rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x, from += 4, to += 3) to[0] = from[0], to[1] = from[1], to[2] = from[2];
    }
    for (; due(); ++shots.next) {
        std::string path = shots.folder + "/" + std::to_string(shots.frames[shots.next]) + ".png";
        std::string why;
        if (!writePng(path.c_str(), width, height, 3, shots.rgb.data(), false, &why)) {
            std::fprintf(stderr, "kavrios-capture: %s: %s\n", path.c_str(), why.c_str());
            shots.frames.clear(); // none is reported as missed: the run failed
            std::fflush(stdout);
            std::exit(CAPTURE_EXIT_OWN_FAILURE);
        }
    }
}

} // namespace

bool startShots(const std::vector<int32_t>& frames, const std::string& folder, std::string& error) {
    shots = Shots{};
    shots.frames = frames;
    shots.folder = folder;
    std::string why;
    if (frames.empty() || makeOutputFolder(folder, why)) return true;
    error = folder + ": " + why;
    return false;
}

void takeShotsDue() {
    if (!shots.frames.empty()) setHeadlessFrameSink(due() ? saveShot : nullptr, nullptr);
}

void reportMissedShots() {
    if (shots.next < shots.frames.size())
        std::fprintf(stderr, "kavrios-capture: no frame was presented at or after demo frame %d%s\n",
                     static_cast<int>(shots.frames[shots.next]),
                     shots.next + 1 < shots.frames.size() ? " and the later shots" : "");
}
