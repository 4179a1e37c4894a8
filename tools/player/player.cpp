// kavrios-player's loop: start-up, the frames, the keys and the bar, seeks, reloads, pictures.
#include "tools/player/player.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "demo/demoloop.h"
#include "demo/runin.h"
#include "demo/startup.h"
#include "effects/renderstate.h"
#include "engine/camera.h"
#include "engine/renderer.h"
#include "engine/runerror.h"
#include "platform/dialog.h"
#include "platform/messagebox.h"
#include "platform/messages.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "sound/bass.h"
#include "sound/sound.h"
#include "tools/common/contentfolder.h"
#include "tools/common/imagewrite.h"
#include "tools/common/outputfiles.h"
#include "tools/player/overlay.h"
#include "tools/player/reload.h"
#include "tools/player/watch.h"

#ifndef KAVRIOS_VERSION
#define KAVRIOS_VERSION "unknown"
#endif

PlayerState player{};

namespace {

const int64_t CHECKPOINT_PASSES = 300; // the timeline's state is kept every 5 s at 60 passes a second
const int32_t MAX_SIDE = 16384;
const size_t LOG_KEPT = 8;
const int EXIT_START_FAILED = 1;
const int EXIT_NO_CONTENT = 2;

volatile sig_atomic_t stopSignal = 0; // the signal that asks the player to end; 0 none

// The player's run: what the loop works with.
struct Run {
    const PlayerOptions* options = nullptr;
    TimelineGLState gl{};                   // what GL holds of the passes
    std::vector<TimelineState> checkpoints; // [i]: the state before pass i * CHECKPOINT_PASSES
    std::vector<bool> haveCheckpoint;
    int64_t statePass = -1;           // the demo's state is the one before this pass; -1 unknown
    std::vector<uint8_t> pictureRgba; // the last pass drawn, read back from its band
    GLViewport pictureBand{};         // where it was drawn; width 0 when there is none
    GLuint picture = 0;               // a texture of it, for frames that draw no pass
    bool pictureUploaded = false;     // the texture holds pictureRgba
    bool pictureCurrent = false;      // pictureRgba is the pass on screen
    GLViewport drawnBand{};           // where the last pass was drawn
    bool behindClock = false;         // the last frame took a pass or more: the next draws one
    uint32_t lastFrame = 0;           // timeGetTime at the last frame
    int32_t width = 0, height = 0, pixelWidth = 0, pixelHeight = 0;
    AssetWatch watch;
    std::string picturesFolder;    // F12's pictures: the folder the player was started in, absolute
    bool contentElsewhere = false; // the content folder is not that folder
    std::vector<StatusLine> log;
    bool shotWanted = false; // F12: a picture at the end of this frame
    bool shift = false;      // Shift is held
    bool dragging = false;   // the bar is held down
    bool quit = false;
    uint32_t musicLap = 0;  // music restarts so far at the demo clock's position
    uint32_t rateSince = 0; // passes per second: counted since this reading
    uint64_t rateCount = 0;
    float passesPerSecond = 0;
};
Run run;

void onStopSignal(int signal) {
    stopSignal = signal;
}

void note(const std::string& text, bool error) {
    std::fprintf(stderr, "kavrios-player: %s\n", text.c_str());
    std::fflush(stderr);
    run.log.push_back(StatusLine{text, error});
    if (run.log.size() > LOG_KEPT) run.log.erase(run.log.begin());
    player.lastMessage = text;
}

Transport& transport() {
    return player.transport;
}

uint32_t passMs(int64_t pass) {
    return passClockTime(pass, transport().rate);
}

// --- Drawing ---

// The current size of the window, and the band the picture fills.
void readWindowSize() {
    getGLWindowSize(run.width, run.height, run.pixelWidth, run.pixelHeight);
}

GLViewport currentBand() {
    return fitBand(run.pixelWidth, run.pixelHeight);
}

void saveCheckpointIfDue() {
    if (run.statePass < 0 || run.statePass % CHECKPOINT_PASSES != 0) return;
    size_t index = static_cast<size_t>(run.statePass / CHECKPOINT_PASSES);
    if (index >= run.checkpoints.size()) {
        run.checkpoints.resize(index + 1);
        run.haveCheckpoint.resize(index + 1, false);
    }
    if (run.haveCheckpoint[index]) return;
    saveTimelineState(run.checkpoints[index], run.gl);
    run.haveCheckpoint[index] = true;
}

// Reads the band of the back buffer back, for frames that draw no pass and for F12 (a read-back
// costs a few ms where copying into a texture on the GL side takes over 10 on llvmpipe).
void keepPicture(const GLViewport& band) {
    run.pictureRgba.resize(static_cast<size_t>(band.width) * band.height * 4);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(band.x, band.y, band.width, band.height, GL_RGBA, GL_UNSIGNED_BYTE, run.pictureRgba.data());
    glPopClientAttrib();
    run.pictureBand = band;
    run.pictureUploaded = false;
}

// The picture of the last pass drawn again, texel for pixel, with black around it.
void drawPicture() {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glDisable(GL_SCISSOR_TEST);
    clearFrame();
    const GLViewport& b = run.pictureBand;
    glViewport(b.x, b.y, b.width, b.height);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    if (!run.picture) glGenTextures(1, &run.picture);
    glBindTexture(GL_TEXTURE_2D, run.picture);
    if (!run.pictureUploaded) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, b.width, b.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     run.pictureRgba.data());
        run.pictureUploaded = true;
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
}

// Draws pass as the demo's loop draws a pass, into the band; the state then stands before the next.
void drawPass(int64_t pass) {
    static TimelinePlan plan;
    GLViewport band = currentBand();
    glViewport(band.x, band.y, band.width, band.height);
    demoFrame = passDemoFrame(pass, transport().rate);
    clearFrame();
    planTimeline(demoFrame, plan);
    runTimelinePlan(plan);
    recordTimelineGL(plan, run.gl);
    run.statePass = pass + 1;
    transport().pass = pass;
    ++player.drawnPasses;
    ++run.rateCount;
    saveCheckpointIfDue();
    // A frame that draws no pass shows this picture again; while the player plays behind its clock
    // every frame draws one, and the read-back is spared.
    run.drawnBand = band;
    run.pictureCurrent = !(transport().playing && run.behindClock);
    if (run.pictureCurrent) keepPicture(band);
}

// Brings the state to the one before pass `to` from the one before `from`, keeping checkpoints.
void runIn(int64_t from, int64_t to) {
    int rate = transport().rate;
    while (from < to) {
        int64_t next = std::min(to, (from / CHECKPOINT_PASSES + 1) * CHECKPOINT_PASSES);
        runInTimeline(from, next, rate, run.gl);
        run.statePass = from = next;
        saveCheckpointIfDue();
    }
}

// Shows pass target: from the nearest saved state before it (or the current one when that is
// nearer), through the run-in, then the pass drawn.
void showPass(int64_t target) {
    target = clampPass(transport(), target);
    int64_t from = -1;
    for (size_t i = std::min<size_t>(run.checkpoints.size(), target / CHECKPOINT_PASSES + 1); i-- > 0;) {
        if (!run.haveCheckpoint[i]) continue;
        from = static_cast<int64_t>(i) * CHECKPOINT_PASSES;
        break;
    }
    bool goOn = run.statePass >= 0 && run.statePass <= target && run.statePass >= from;
    if (!goOn) {
        restoreTimelineState(run.checkpoints[static_cast<size_t>(from / CHECKPOINT_PASSES)], run.gl);
        run.statePass = from;
    }
    runIn(run.statePass, target);
    applyTimelineGL(run.gl);
    drawPass(target);
}

// The music where the pass on screen is, playing or held as the transport is.
void followWithMusic() {
    uint32_t ms = passMs(transport().pass);
    setMusicPosition(musicBytesAt(ms));
    if (transport().playing)
        resumeMusic();
    else
        pauseMusic();
    run.musicLap = 0;
    uint32_t length = musicLengthBytes();
    if (length > 0) run.musicLap = static_cast<uint32_t>(musicBytesUnwrapped(ms) / length);
}

// A seek asked for by the viewer: the pass shown, the clock and the music follow.
void seekTo(int64_t target) {
    showPass(target);
    startClock(transport(), timeGetTime());
    followWithMusic();
}

// --- Pictures ---

// The picture of the pass on screen, without the overlay, as frame-N.png (N the demo frame) in
// the folder the player was started in: never over another file (frame-N-2.png, ... then), and
// not again when a file of that name holds the same picture already.
void writePicture() {
    const GLViewport& b = run.pictureBand;
    if (b.width <= 0) return;
    if (run.picturesFolder.empty()) {
        note("the folder the player was started in has no name any more; no picture was written", true);
        return;
    }
    size_t pixels = static_cast<size_t>(b.width) * b.height;
    std::vector<uint8_t> rgb(pixels * 3), png;
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = run.pictureRgba[i * 4 + c];
    std::string name = "frame-" + std::to_string(static_cast<long long>(std::floor(demoFrame))) + ".png";
    std::string used, error;
    OutputSet set;
    int index = -1;
    const std::string folder = run.picturesFolder == "/" ? "" : run.picturesFolder;
    if (encodePng(PixelRows{b.width, b.height, 3, rgb.data(), true}, png, &error))
        index = addUniqueOutputFile(set, folder + "/" + name, png.data(), png.size(), used, error);
    if (index < 0 || !commitOutputs(set, error)) {
        note(name + ": " + error + "; no picture was written", true);
        return;
    }
    used = used.substr(folder.size() + 1); // the name alone; where it is follows
    std::string where = run.contentElsewhere ? " in " + run.picturesFolder : "";
    if (set.files[static_cast<size_t>(index)].unchanged)
        note(used + where + " holds this frame already", false);
    else
        note(used + " written" + where + " (" + std::to_string(b.width) + "x" + std::to_string(b.height) +
                 ")",
             false);
}

// --- Input ---

void pressKey(WPARAM key) {
    Transport& t = transport();
    double step = run.shift ? 10.0 : 1.0;
    switch (key) {
    case VK_SPACE:
        if (t.playing) {
            t.playing = false;
            pauseMusic();
            return;
        }
        if (t.pass == t.passTotal - 1 && !t.looping) showPass(0); // played to the end: from the start
        t.playing = true;
        startClock(t, timeGetTime());
        followWithMusic();
        return;
    case VK_LEFT:
        return seekTo(passAfterSeconds(t, -step));
    case VK_RIGHT:
        return seekTo(passAfterSeconds(t, step));
    case VK_HOME:
        return seekTo(0);
    case VK_PRIOR:
        return seekTo(previousBlockStart(t));
    case VK_NEXT:
        return seekTo(nextBlockStart(t));
    case VK_OEM_4:
        return setLoopIn(t);
    case VK_OEM_6:
        return setLoopOut(t);
    case 'L':
        t.looping = !t.looping;
        if (t.looping && (t.pass > t.loopOut || t.pass < t.loopIn)) seekTo(t.loopIn);
        return;
    case 'H':
        player.overlayShown = !player.overlayShown;
        return;
    case VK_F1 + 11:
        run.shotWanted = true;
        return;
    case VK_ESCAPE:
        run.quit = true;
        return;
    case VK_SHIFT:
        run.shift = true;
        return;
    }
    if (key >= '1' && key <= '5') seekTo(blockStartPass(static_cast<TimelineBlock>(key - '1'), t.rate));
}

// A press, a move with the button held, and a release on the bar: seeks while held; the clock
// waits meanwhile.
void pointAt(UINT message, LPARAM lParam) {
    float x = static_cast<float>(static_cast<int16_t>(lParam & 0xFFFF));
    float y = static_cast<float>(static_cast<int16_t>((lParam >> 16) & 0xFFFF));
    BarRect bar = overlayBar(run.width, run.height);
    if (message == WM_LBUTTONDOWN) {
        bool onBar = player.overlayShown && x >= bar.left - 4 && x <= bar.left + bar.width + 4 &&
                     y >= bar.top - 12 && y <= bar.top + bar.height + 8;
        if (!onBar) return;
        run.dragging = true;
    }
    if (!run.dragging) return;
    if (message == WM_LBUTTONUP) run.dragging = false;
    int64_t target = passAtBar(transport(), x, bar.left, bar.width);
    if (target != transport().pass || message == WM_LBUTTONUP) seekTo(target);
}

void pumpInput() {
    static MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        switch (message.message) {
        case WM_QUIT:
        case WM_CLOSE:
            run.quit = true;
            break;
        case WM_KEYDOWN:
            pressKey(message.wParam);
            break;
        case WM_KEYUP:
            if (message.wParam == VK_SHIFT) run.shift = false;
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            pointAt(message.message, message.lParam);
            break;
        case WM_MOUSEMOVE:
            if (run.dragging && (message.wParam & MK_LBUTTON)) pointAt(message.message, message.lParam);
            break;
        default:
            DispatchMessageA(&message);
        }
    }
}

// --- Reloads ---

void setStartVisibility(int scene) {
    TimelineState& start = run.checkpoints[0];
    const Scene& s = scene == 1 ? scene1 : scene4;
    std::vector<uint8_t>& flags = scene == 1 ? start.visible1 : start.visible4;
    flags.resize(s.objects.size());
    for (size_t i = 0; i < flags.size(); ++i) flags[i] = s.objects[i].visible;
}

void reloadChanges() {
    if (run.watch.fd < 0) return;
    double now = watchClock();
    pollWatch(run.watch, now);
    WatchedChange change;
    bool redraw = false, music = false;
    std::vector<StatusLine> lines;
    while (takeQuietChange(run.watch, now, change)) {
        uint32_t ms = passMs(transport().pass);
        ReloadResult r = reloadAsset(change.path, change.removed, musicBytesAt(ms), transport().playing);
        if (!r.tried) continue;
        lines.push_back(StatusLine{r.message, !r.ok});
        if (r.sceneReplaced) setStartVisibility(r.sceneReplaced);
        if (r.particleImage)
            for (TimelineState& state : run.checkpoints) state.particles.texture = texStar;
        if (r.timelineState) {
            // Only the start holds whatever the content: the rest is made again as it is needed.
            std::fill(run.haveCheckpoint.begin() + 1, run.haveCheckpoint.end(), false);
            run.statePass = -1;
        }
        redraw = true;
        music = music || r.musicReplaced;
    }
    // The clock ran on meanwhile, and so did the music: the next frame catches up with both. A new
    // music starts where the pass shown is.
    double redrawn = watchClock();
    if (redraw) showPass(transport().pass);
    if (music) {
        startClock(transport(), timeGetTime());
        followWithMusic();
    }
    if (redraw) {
        glFinish();
        char took[64];
        std::snprintf(took, sizeof took, " (the frame drawn again in %.1f ms)",
                      1000.0 * (watchClock() - redrawn));
        lines.back().text += took;
    }
    for (const StatusLine& line : lines) note(line.text, line.error);
}

// --- The frame ---

// The names of the blocks that run at frame.
std::string blockNames(float frame) {
    static const char* const NAMES[TIMELINE_BLOCK_COUNT] = {
        "first scene", "particle fountain", "second scene", "title overlays", "closing images"};
    std::string names;
    for (int b = 0; b < TIMELINE_BLOCK_COUNT; ++b)
        if (timelineBlockRuns(static_cast<TimelineBlock>(b), frame))
            names += std::string(names.empty() ? "" : ", ") + NAMES[b];
    return names;
}

void measureRate(uint32_t now) {
    if (now - run.rateSince < 1000) return;
    run.passesPerSecond = static_cast<float>(run.rateCount * 1000.0 / (now - run.rateSince));
    run.rateSince = now;
    run.rateCount = 0;
}

// The music started again where the demo's repeat mode would have, once the clock passes its end.
void keepMusicInStep(uint32_t ms) {
    uint32_t length = musicLengthBytes();
    if (length == 0 || !transport().playing) return;
    uint32_t lap = static_cast<uint32_t>(musicBytesUnwrapped(ms) / length);
    if (lap != run.musicLap) followWithMusic();
}

void runFrame() {
    Transport& t = transport();
    pumpInput();
    if (run.quit || stopSignal) return;
    reloadChanges();
    int32_t oldWidth = run.pixelWidth, oldHeight = run.pixelHeight;
    readWindowSize();
    bool resized = run.pixelWidth != oldWidth || run.pixelHeight != oldHeight;
    uint32_t now = timeGetTime();
    // The virtual clock moves one pass a frame: never a frame without a new pass while playing.
    run.behindClock =
        run.options->virtualClock || static_cast<uint64_t>(now - run.lastFrame) * t.rate >= 1000;
    run.lastFrame = now;
    bool drew = false;
    if (!run.dragging && t.playing) {
        ClockStep step = stepClock(t, now);
        if (step.pass != t.pass || step.ended) {
            if (step.pass > t.pass && run.statePass >= 0 && run.statePass <= step.pass) {
                // Played on: the passes the clock went past carried out without drawing.
                runIn(run.statePass, step.pass);
                applyTimelineGL(run.gl);
                drawPass(step.pass);
            } else {
                showPass(step.pass);
            }
            drew = true;
            if (step.wrapped || step.ended) followWithMusic();
        }
        keepMusicInStep(passMs(t.pass));
    }
    if (!drew && resized) {
        showPass(t.pass);
        drew = true;
    }
    if (!drew && !run.pictureCurrent) {
        // The picture was not kept (the player was playing behind its clock): the pass again.
        showPass(t.pass);
        drew = true;
    }
    if (!drew) drawPicture();
    if (run.shotWanted) {
        run.shotWanted = false;
        if (!run.pictureCurrent) keepPicture(run.drawnBand); // the back buffer holds the pass
        run.pictureCurrent = true;
        writePicture();
    }
    measureRate(now);
    if (player.overlayShown) {
        OverlayView view{};
        view.transport = &t;
        view.frame = passDemoFrame(t.pass, t.rate);
        view.blocks = blockNames(view.frame);
        view.passesPerSecond = run.passesPerSecond;
        view.firstSceneFrames = scene1.frameCount;
        view.secondSceneFrames = scene4.frameCount;
        view.log = run.log;
        drawPlayerOverlay(view, run.width, run.height, run.pixelWidth, run.pixelHeight);
    }
    swapGLBuffers();
    if (!run.options->virtualClock && !drew) {
        // Nothing new to draw: wait for the next pass rather than spin (a display that does not
        // wait for its refresh, Xvfb for one).
        uint32_t wait = 10;
        if (t.playing) {
            uint32_t due = passMs(t.pass + 1) - (timeGetTime() - t.origin);
            wait = std::min<uint32_t>(wait, due < 0x80000000u ? due : 0);
        }
        if (wait > 0) usleep(wait * 1000);
    }
}

// --- Start-up ---

// The scenes must be readable and drawable before the demo's start-up, which would end the
// program over them.
bool checkScenes() {
    for (const char* path : {"scene/part1.ksf", "scene/part4.ksf"}) {
        std::vector<uint8_t> bytes;
        std::string error;
        Scene scene{};
        SceneReadError readError{};
        if (!readWholeFile(path, bytes, error)) {
        } else if (!readSceneFromMemory(scene, bytes.data(), bytes.size(), readError)) {
            error = runErrorMessage(readError.error, readError.systemError);
        } else if (!cameraTracksUsable(scene)) {
            error = "the scene has no camera animation it can be drawn with";
        }
        if (!error.empty()) {
            std::fprintf(stderr, "kavrios-player: %s: %s\n", path, error.c_str());
            return false;
        }
    }
    return true;
}

// Plays silent on SDL's dummy driver when no sound device opens, rather than not at all.
void chooseSoundOutput() {
    if (BASS_Init(0, 44100, 2, nullptr)) {
        BASS_Free();
        return;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::fprintf(stderr, "kavrios-player: no sound device can be opened; the demo plays silent\n");
}

void catchSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    // A picture beyond a file size limit fails with EFBIG instead of ending the player.
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace

int playerStopSignal() {
    return stopSignal;
}

bool waitForContentChange(double timeout) {
    // In short waits, so that a signal ends the wait too.
    for (double waited = 0; waited < timeout && !stopSignal; waited += 0.1)
        if (waitForQuietChange(run.watch, 0.1)) return true;
    return false;
}

int runPlayer(const PlayerOptions& options) {
    run = Run{};
    run.options = &options;
    catchSignals();
    std::string folder, error;
    if (!chooseContentFolder(options.contentFolder, folder, error)) {
        std::fprintf(stderr, "kavrios-player: %s\n", error.c_str());
        return EXIT_NO_CONTENT;
    }
    char here[PATH_MAX];
    if (getcwd(here, sizeof here)) run.picturesFolder = here;
    run.contentElsewhere = folder != ".";
    if (run.contentElsewhere && chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "kavrios-player: %s: %s\n", folder.c_str(), std::strerror(errno));
        return EXIT_START_FAILED;
    }
    if (!checkScenes()) return EXIT_START_FAILED;
    chooseSoundOutput();
    setMessageBoxHandler(collectMessageBox);
    displaySettings = DisplaySettings{options.width, options.height, 32, 0};
    startDemoQuietly();
    if (options.fullscreen && !setGLWindowFullscreen(true))
        note("the window could not cover the screen", true);
    // The start-up's boxes were written to standard error as they came; the overlay shows them too.
    for (const std::string& box : collectedBoxes) run.log.push_back(StatusLine{box, true});

    startOverlay();
    Transport& t = transport();
    initTransport(t, options.rate);
    player.overlayShown = true;
    readTimelineGL(run.gl);
    run.statePass = 0;
    saveCheckpointIfDue();
    readWindowSize();

    int64_t start = clampPass(t, passAtOrAfter(options.fromFrame, options.rate));
    if (options.loop) {
        t.loopIn = clampPass(t, passAtOrAfter(options.loopFrom, options.rate));
        t.loopOut = clampPass(t, passAtOrAfter(std::nextafter(options.loopTo, 1e9), options.rate) - 1);
        t.looping = true;
        if (start < t.loopIn || start > t.loopOut) start = t.loopIn;
    }
    t.playing = !options.paused;
    showPass(start);
    ReloadResult music = loadMusicCopy(musicBytesAt(passMs(start)), t.playing);
    if (!music.ok) note(music.message, true);
    startClock(t, timeGetTime());
    followWithMusic();
    run.rateSince = timeGetTime();

    if (options.watch) {
        if (!startWatch(run.watch, error)) note(error, true);
    }
    while (!run.quit && !stopSignal) runFrame();
    stopWatch(run.watch);
    stopOverlay();
    if (stopSignal) return 128 + stopSignal;
    return 0;
}

// --- Options ---

namespace {

bool applySize(const char* value, PlayerOptions& o, std::string& error) {
    if (parseSize(value, MAX_SIDE, o.width, o.height)) return true;
    error = std::string("--size needs WIDTHxHEIGHT from 1 to ") + std::to_string(MAX_SIDE) + ", not '" +
            value + "'";
    return false;
}

bool applyFrom(const char* value, PlayerOptions& o, std::string& error) {
    if (parseDemoTime(value, o.fromFrame)) return true;
    error = std::string("--from needs a demo frame or seconds (\"67s\"), not '") + value + "'";
    return false;
}

bool applyLoop(const char* value, PlayerOptions& o, std::string& error) {
    std::vector<std::string> parts = splitList(value, ':');
    if (parts.size() == 2 && parseDemoTime(parts[0], o.loopFrom) && parseDemoTime(parts[1], o.loopTo) &&
        o.loopFrom <= o.loopTo && o.loopFrom <= DEMO_END_FRAME) {
        o.loop = true;
        return true;
    }
    error = std::string("--loop needs A:B, two demo frames or seconds with A <= B and A <= 7800, not '") +
            value + "'";
    return false;
}

} // namespace

const std::vector<OptionDef>& playerOptionDefs() {
    static const std::vector<OptionDef> defs = {{"from", true},        {"loop", true},    {"size", true},
                                                {"fullscreen", false}, {"paused", false}, {"no-watch", false},
                                                {"content", true},     {"version", false}};
    return defs;
}

bool applyPlayerOption(const std::string& name, const char* value, PlayerOptions& o, std::string& error) {
    if (name == "from") return applyFrom(value, o, error);
    if (name == "loop") return applyLoop(value, o, error);
    if (name == "size") return applySize(value, o, error);
    if (name == "fullscreen") return o.fullscreen = true;
    if (name == "paused") return o.paused = true;
    if (name == "no-watch") return !(o.watch = false);
    if (name == "content") {
        o.contentFolder = value;
        return true;
    }
    if (name == "version") return o.version = true;
    error = "unknown option '--" + name + "'";
    return false;
}

void printPlayerOptionsHelp() {
    std::printf("  --content DIR\n"
                "      Plays the content folder DIR (scene/, texture/, music/). Default: the working\n"
                "      directory when it has a scene folder, else the content installed with the\n"
                "      program. F12's pictures go to the working directory all the same.\n"
                "  --from FRAME | SECONDSs\n"
                "      Starts at this demo frame (\"2610\") or time (\"78s\"); default the start.\n"
                "  --loop A:B\n"
                "      Loops demo frames (or times) A to B, looping on.\n"
                "  --size WxH\n"
                "      The window's size (default 1280x720); it can be resized.\n"
                "  --fullscreen\n"
                "      Covers the screen at its own mode.\n"
                "  --paused\n"
                "      Starts paused.\n"
                "  --no-watch\n"
                "      Does not reload what changes in scene/, texture/ and music/.\n"
                "  --help, --version\n");
}

bool parsePlayerCommandLine(int argc, char** argv, const std::vector<OptionDef>& extraDefs, ExtraOption extra,
                            PlayerOptions& options, std::string& error) {
    std::vector<OptionDef> defs = playerOptionDefs();
    defs.insert(defs.end(), extraDefs.begin(), extraDefs.end());
    ParsedArgs args;
    if (!parseArgs(argc, argv, 1, defs, args, error)) return false;
    if (!args.positional.empty()) {
        error = std::string("unexpected argument '") + args.positional[0] + "'";
        return false;
    }
    options.help = args.help;
    for (const auto& [name, value] : args.options) {
        bool own = false;
        for (const OptionDef& def : extraDefs) own = own || name == def.name;
        if (!(own ? extra(name, value, error) : applyPlayerOption(name, value, options, error))) return false;
    }
    return true;
}
