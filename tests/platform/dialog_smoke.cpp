// Smoke program for the interactive back-end's setup dialog: shows it, prints the viewer's choice
// as "dialog_smoke: start WxHxBITS windowed|fullscreen" or "dialog_smoke: exit", and, after Start,
// opens the demo window in the chosen size (always windowed, so that Xvfb keeps its screen) and
// presents frames until the quit message ends it (exit code 1). After Exit it returns 0, as the
// demo does. Exit code 4: nothing ended the demo window within 30 s.
#include <GL/gl.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/dialog.h"
#include "platform/messages.h"
#include "platform/timer.h"
#include "platform/window.h"

int main() {
    if (!runSetupDialog()) {
        std::printf("dialog_smoke: exit\n");
        return 0;
    }
    std::printf("dialog_smoke: start %dx%dx%d %s\n", displaySettings.width, displaySettings.height,
                displaySettings.bits, displaySettings.fullscreen ? "fullscreen" : "windowed");
    std::fflush(stdout);
    createGLWindow(displaySettings.width, displaySettings.height, displaySettings.bits, true, false);
    uint32_t start = timeGetTime();
    bool announced = false;
    MSG msg;
    while (!quitRequested) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&msg, nullptr, 0, 0)) std::exit(1);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        glClearColor(0.0f, 0.3f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        swapGLBuffers();
        if (!announced) {
            std::printf("dialog_smoke: presenting\n");
            std::fflush(stdout);
            announced = true;
        }
        if (timeGetTime() - start > 30000) return 4;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}
