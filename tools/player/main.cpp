// kavrios-player: the demo with a transport, a timeline bar and live reload on the interactive
// back-end, run in a content folder. See tools/player/player.h.
#include <cstdio>
#include <string>

#include "tools/player/player.h"

#ifndef KAVRIOS_VERSION
// Used when the build defines no version of its own; the guard lets a definition given on the
// compiler's command line win.
#define KAVRIOS_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    PlayerOptions options;
    std::string error;
    // No extra options and no callback: unlike the headless program, this one adds nothing to the
    // shared set. A bad command line ends with status 2 before runPlayer is called.
    if (!parsePlayerCommandLine(argc, argv, {}, nullptr, options, error)) {
        std::fprintf(stderr, "kavrios-player: %s (see --help)\n", error.c_str());
        return 2;
    }
    // Help is tested before version, so giving both prints only the help. Either one returns 0
    // without calling runPlayer.
    if (options.help) {
        std::printf("usage: kavrios-player [OPTIONS]\n\n"
                    "Plays the Kavrios demo from a content folder's scene/, texture/ and music/ with a\n"
                    "transport: Space pauses, Left/Right seek one second (Shift ten), Home, Page Up/Down\n"
                    "and 1-5 go to the starts of the blocks, [ and ] set the loop, L turns it on, a click\n"
                    "or drag on the bar seeks, H hides the overlay, F12 writes the frame as frame-N.png\n"
                    "in the working directory (never over a file), Escape quits. Files changed in the\n"
                    "three folders are reloaded as they are saved.\n\n"
                    "options:\n");
        printPlayerOptionsHelp();
        return 0;
    }
    if (options.version) {
        std::printf("kavrios-player %s\n", KAVRIOS_VERSION);
        return 0;
    }
    return runPlayer(options);
}
