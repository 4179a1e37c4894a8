// kavrios-music OUT.mp3: writes the demo's music.
#include "tools/music/music.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifndef KAVRIOS_VERSION
// Used when the build passes no version of its own. A replacement must be a string literal too,
// since it is printed through %s.
#define KAVRIOS_VERSION "unknown"
#endif

static const char USAGE[] = "usage: kavrios-music OUT.mp3\n";

static void printHelp() {
    // The help text is itself the format string and USAGE fills its leading %s, so a literal
    // percent sign added here must be doubled.
    std::printf("%s"
                "Synthesizes the demo's music, \"Farroad\" (263 s), and writes it as a 44.1 kHz stereo\n"
                "MP3 at 192 kbit/s with a LAME tag for gapless decoding. Every run writes the same\n"
                "bytes. OUT.mp3 is checked before the synthesis starts (15 to 20 s on one core) and\n"
                "written under a temporary name beside it, so a failed run leaves nothing behind.\n"
                "\n"
                "Options:\n"
                "  --help     show this help and exit\n"
                "  --version  show the version and exit\n"
                "\n"
                "Exit status:\n"
                "  0  the file is written\n"
                "  1  the file cannot be written (one line on standard error)\n"
                "  2  the command line is wrong\n"
                "\n"
                "Examples:\n"
                "  kavrios-music mydemo/music/Farroad.mp3\n",
                USAGE);
}

int main(int argc, char** argv) {
    // Options count only as the sole argument: "--help x" falls through to the usage error and
    // exits with 2.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        printHelp();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("kavrios-music %s\n", KAVRIOS_VERSION);
        return 0;
    }
    // The count is tested first, so argv[1] exists when it is read. A leading dash is refused so
    // that a mistyped option does not become a file name; ./-x.mp3 still works.
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        std::fprintf(stderr, "%sTry 'kavrios-music --help' for more information.\n", USAGE);
        return 2;
    }
    std::string error;
    if (!writeDemoMusic(argv[1], error)) {
        std::fprintf(stderr, "kavrios-music: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
