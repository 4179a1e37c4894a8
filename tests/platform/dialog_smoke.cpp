// Smoke program for the interactive back-end's setup dialog: shows it, prints the viewer's choice
// as "dialog_smoke: start WxHxBITS windowed|fullscreen" or "dialog_smoke: exit", and, after Start,
// opens the demo window in the chosen size (always windowed, so that Xvfb keeps its screen) and
// presents one frame and waits for messages until the quit message ends it (exit code 1). After
// Exit it returns 0, as the demo does.
#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>

#include "platform/dialog.h"
#include "platform/messages.h"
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
    glClearColor(0.0f, 0.3f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    swapGLBuffers();
    std::printf("dialog_smoke: presenting\n");
    std::fflush(stdout);
    // Escape destroys the window, whose WM_DESTROY posts the quit message.
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 1;
}
