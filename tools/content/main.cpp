// kavrios-content: writes the demo's content folder (scenes and pictures) from code.
//   kavrios-content OUTDIR [--fonts DIR]                  the content folder
//   kavrios-content --resources FILE.cpp [--fonts DIR]    the source of the compiled-in pictures
//   kavrios-content --icons DIR [--fonts DIR]             the program icon at a desktop's sizes
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/content/content.h"
#include "tools/content/typeset.h"

#ifndef KAVRIOS_FONT_DIR
// Fallback for a build that does not define the directory itself. A definition from the build must
// be a quoted string, since it initialises a std::string and fills a %s in the help text.
#define KAVRIOS_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif
#ifndef KAVRIOS_VERSION
#define KAVRIOS_VERSION "unknown"
#endif

// Shared by usage() and help(). It ends in a newline so that whatever either prints next starts on
// its own line.
static const char USAGE[] = "usage: kavrios-content OUTDIR [--fonts DIR]\n"
                            "  or:  kavrios-content --resources FILE.cpp [--fonts DIR]\n"
                            "  or:  kavrios-content --icons DIR [--fonts DIR]\n";

// Returns the exit status for main to pass on: 2 marks a wrong command line, apart from 1 for a
// failed write.
static int usage() {
    std::fprintf(stderr, "%sTry 'kavrios-content --help' for more information.\n", USAGE);
    return 2;
}

// Goes to standard output with status 0, as help was asked for. The two %s take USAGE and the
// built-in font directory in that order, so a --fonts given earlier does not change the default
// shown.
static int help() {
    std::printf("%s"
                "Writes the demo's content folder from code: the scenes OUTDIR/scene/part1.ksf and\n"
                "OUTDIR/scene/part4.ksf and every picture under OUTDIR/texture, making the folders it\n"
                "needs (the music, OUTDIR/music/Farroad.mp3, is written by kavrios-music). Every run\n"
                "writes the same bytes; each file is written under a temporary name and renamed.\n"
                "\n"
                "Options:\n"
                "  --fonts DIR           the DejaVu fonts that the pictures' text is set in\n"
                "                        (default: %s)\n"
                "  --resources FILE.cpp  write instead the C++ source of the pictures compiled into\n"
                "                        the programs: the setup dialog's title picture and the icon\n"
                "  --icons DIR           write instead the program icon at the sizes a desktop menu\n"
                "                        uses, as DIR/hicolor/NxN/apps/kavrios.png (16 to 256)\n"
                "  --help                show this help and exit\n"
                "  --version             show the version and exit\n"
                "\n"
                "Exit status:\n"
                "  0  the files are written\n"
                "  1  a file cannot be written or a font cannot be read (one line on standard error)\n"
                "  2  the command line is wrong\n"
                "\n"
                "Examples:\n"
                "  kavrios-content mydemo && kavrios-music mydemo/music/Farroad.mp3\n"
                "  cd mydemo && kavrios\n",
                USAGE, KAVRIOS_FONT_DIR);
    return 0;
}

int main(int argc, char** argv) {
    std::string outDir, fontDir = KAVRIOS_FONT_DIR, resources, icons;
    for (int i = 1; i < argc; ++i) {
        // Takes effect as soon as the loop reaches it, before anything is written. An error
        // further left wins: "a b --help" stops at b with status 2.
        if (std::strcmp(argv[i], "--help") == 0) return help();
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kavrios-content %s\n", KAVRIOS_VERSION);
            return 0;
        }
        // An option that comes last has no value, fails the i + 1 < argc test and falls through to
        // the '-' branch, which ends in usage(). A value is taken as it stands, even one starting
        // with '-', and a repeated option keeps its last value.
        if (std::strcmp(argv[i], "--fonts") == 0 && i + 1 < argc)
            fontDir = argv[++i];
        else if (std::strcmp(argv[i], "--resources") == 0 && i + 1 < argc)
            resources = argv[++i];
        else if (std::strcmp(argv[i], "--icons") == 0 && i + 1 < argc)
            icons = argv[++i];
        else if (argv[i][0] == '-' || !outDir.empty())
            return usage();
        else
            outDir = argv[i];
    }
    // Each ! gives 0 or 1, so the sum counts the targets named, and exactly one is allowed: "out
    // --icons d" gives 1 + 0 + 1 = 2 and is refused, as is --fonts alone with 0. An empty argument
    // counts as not given.
    if (!outDir.empty() + !resources.empty() + !icons.empty() != 1) return usage();
    std::string error;
    // With exactly one target set, the last branch is reached only when outDir is the one.
    const bool done = !resources.empty() ? writeResourceSource(resources, fontDir, error)
                      : !icons.empty()   ? writeIconFolder(icons, fontDir, error)
                                         : writeContentFolder(outDir, fontDir, error);
    // Comes before the result is tested so that success and failure both pass through it.
    closeFonts();
    if (!done) {
        std::fprintf(stderr, "kavrios-content: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
