// kavrios: the demo on the interactive back-end. Reads no command line and no configuration; its
// content comes from scene/, texture/ and music/ in the working directory.
#include "demo/startup.h"

int main() {
    return runDemo();
}
