// ksf, the scene file tool, as one call: the command table below is the whole tool; a new command
// is one entry here, one in the usage (commands.cpp) and one function in its own file.
#include <cstdio>
#include <cstring>

#include "tools/ksf/commands.h"

#ifndef KSF_VERSION
#define KSF_VERSION "unknown"
#endif

namespace {

struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
};

const Command COMMANDS[] = {
    {"info", runInfo},     {"camera", runCamera},        {"render", runRenderCommand},
    {"import", runImport}, {"demo-scene", runDemoScene}, {"export", runExport},
};

} // namespace

int runKsf(int argc, char** argv) {
    if (argc < 2) return usageError("no command given");
    const char* name = argv[1];
    if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0) {
        printUsage(true);
        return finishOutput();
    }
    if (std::strcmp(name, "--version") == 0) {
        std::printf("ksf %s\n", KSF_VERSION);
        return finishOutput();
    }
    for (const Command& c : COMMANDS)
        if (std::strcmp(name, c.name) == 0) return c.run(argc - 1, argv + 1);
    return usageError(std::string("unknown command '") + name + "'");
}
