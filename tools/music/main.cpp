// kavrios-music OUT.mp3: writes the demo's music.
#include "tools/music/music.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    bool help = argc == 2 && std::strcmp(argv[1], "--help") == 0;
    if (help || argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        std::fprintf(help ? stdout : stderr,
                     "usage: kavrios-music OUT.mp3\n"
                     "Synthesizes the demo's music and writes it as a 192 kbit/s stereo MP3.\n");
        return help ? 0 : 2;
    }
    std::string error;
    if (!writeDemoMusic(argv[1], error)) {
        std::fprintf(stderr, "kavrios-music: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
