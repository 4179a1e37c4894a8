// kavrios-content: writes the demo's content folder (scenes and pictures) from code.
//   kavrios-content OUTDIR [--fonts DIR]       the content folder
//   kavrios-content --resources FILE.cpp [--fonts DIR]   the source of the compiled-in pictures
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/content/content.h"
#include "tools/content/typeset.h"

#ifndef KAVRIOS_FONT_DIR
#define KAVRIOS_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

static int usage() {
    std::fprintf(stderr, "usage: kavrios-content OUTDIR [--fonts DIR]\n"
                         "       kavrios-content --resources FILE.cpp [--fonts DIR]\n");
    return 2;
}

int main(int argc, char** argv) {
    std::string outDir, fontDir = KAVRIOS_FONT_DIR, resources;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fonts") == 0 && i + 1 < argc)
            fontDir = argv[++i];
        else if (std::strcmp(argv[i], "--resources") == 0 && i + 1 < argc)
            resources = argv[++i];
        else if (argv[i][0] == '-' || !outDir.empty())
            return usage();
        else
            outDir = argv[i];
    }
    if (outDir.empty() == resources.empty()) return usage();
    std::string error;
    const bool done = resources.empty() ? writeContentFolder(outDir, fontDir, error)
                                        : writeResourceSource(resources, fontDir, error);
    closeFonts();
    if (!done) {
        std::fprintf(stderr, "kavrios-content: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
