// Runs loadScene on one file in a process of its own, for the tests of the run-time error report:
//   engine_load_scene_helper FILE [ADDRESS_SPACE_MB]
// registers an exit action that prints "exit action", limits the address space when asked, loads
// the file and prints "loaded" when loadScene returns. A load that waits ends the helper after 30 s
// (SIGALRM), so a test of it fails rather than hangs.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/scene.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    alarm(30);
    std::atexit([] { std::printf("exit action\r\n"); });
    if (argc > 2) {
        rlim_t bytes = static_cast<rlim_t>(std::atoll(argv[2])) << 20;
        struct rlimit limit = {bytes, bytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return 3;
    }
    static Scene scene{};
    loadScene(scene, argv[1]);
    std::printf("loaded %d objects\r\n", scene.objectCount);
    return 0;
}
