// demo_test_content DIR: writes the demo tests' small content folder into DIR, for the scripts
// that run the built programs (the sanitizer run, the smoke test under Xvfb).
#include <cstdio>
#include <exception>

#include "tests/demo/content.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo_test_content DIR\n");
        return 2;
    }
    try {
        writeDemoContent(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo_test_content: %s\n", e.what());
        return 1;
    }
    return 0;
}
