// kavrios-player: the demo with a transport, a timeline bar and live reload, for the people who make
// its content. The demo's own start-up, timeline, renderer and sound code run it; its loop is the
// player's: each frame draws the pass that the clock has reached on the grid of a fixed pass rate
// (the passes skipped on the way carried out without drawing, so the picture is always the one a
// run from the start at that rate shows), seeks with the run-in, and reloads what changes in the
// content folder. Two programs link it: kavrios-player on the interactive back-end and
// kavrios-player-headless, which scripts it for the tests.
// Depends on: demo/ (start-up, timeline, run-in), tools/player/ (transport, overlay, watch,
// reload), platform/, sound/. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/args.h"
#include "tools/player/transport.h"

struct PlayerOptions {
    double fromFrame = 0.0;          // --from: the demo frame to start at
    bool loop = false;               // --loop A:B given
    double loopFrom = 0, loopTo = 0; // its demo frames
    int32_t width = 1280;            // --size: the window, in screen coordinates
    int32_t height = 720;
    bool fullscreen = false;   // --fullscreen: the whole screen, at its own mode
    bool paused = false;       // --paused: start paused
    bool watch = true;         // --no-watch clears it
    std::string contentFolder; // --content: where scene/, texture/ and music/ are; "" to choose
                               // (chooseContentFolder: the working directory or the installed)
    int rate = 60;             // passes a second of the demo clock
    bool virtualClock = false; // the headless program: the clock moves by one pass a frame
    bool help = false, version = false;
};

// The options both programs take; applyPlayerOption reads one of them (name without "--"). False
// with a one-line reason for a value it cannot use.
const std::vector<OptionDef>& playerOptionDefs();
bool applyPlayerOption(const std::string& name, const char* value, PlayerOptions& options,
                       std::string& error);
// The lines of --help for them.
void printPlayerOptionsHelp();

// Parses argv[1 ..): the player's options into options, those of extraDefs handed to extra (which
// returns false with a reason for a value it cannot use). False with a one-line reason for an
// unknown option, a bad value or an argument that is not an option.
typedef bool (*ExtraOption)(const std::string& name, const char* value, std::string& error);
bool parsePlayerCommandLine(int argc, char** argv, const std::vector<OptionDef>& extraDefs, ExtraOption extra,
                            PlayerOptions& options, std::string& error);

// What the player shows, for the headless program's trace. Main thread.
struct PlayerState {
    Transport transport;     // the pass on screen, the clock, the loop
    bool overlayShown;       // H hides it
    uint64_t drawnPasses;    // passes drawn since the loop started
    std::string lastMessage; // the last reload or error
};
extern PlayerState player;

// Runs the player until Escape, the window's close button or a signal; returns the exit code: 0,
// 1 when it could not start, 2 when there is no content folder to play (the reason on standard
// error), 128 + the signal's number. It plays in the content folder (the working directory is
// changed to it); F12's pictures go to the folder it was started in.
int runPlayer(const PlayerOptions& options);

// For scripted runs: waits up to timeout seconds until changes in the content folder are ready to
// be reloaded, all of them (the next frame reloads them). False when none came, or a signal asks the player
// to end (playerStopSignal says which; the player then ends at the next frame).
bool waitForContentChange(double timeout);
int playerStopSignal();
