// ksf, the scene file tool: "ksf COMMAND ARGS...". The commands are the kavrios_ksf library.
#include "tools/ksf/commands.h"

int main(int argc, char** argv) {
    return runKsf(argc, argv);
}
