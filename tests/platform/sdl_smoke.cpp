// Smoke program for the interactive back-end: opens the 640x480x32 windowed demo window (with the
// argument "fullscreen": 1024x768x16 fullscreen), clears
// the letterbox band to green and presents frames in a loop shaped like the demo's main loop until
// the quit message ends it (exit code 1) or quitRequested is seen (exit code 0).
// Exit codes of its own: 3 the band was not green when read back, 4 nothing ended it in 30 s,
// 5 fullscreen was asked for and the window is not fullscreen.
#include <GL/gl.h>
#include <SDL.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/messages.h"
#include "platform/timer.h"
#include "platform/window.h"

int main(int argc, char** argv) {
    bool fullscreen = argc > 1 && std::strcmp(argv[1], "fullscreen") == 0;
    int width = fullscreen ? 1024 : 640, height = fullscreen ? 768 : 480;
    createGLWindow(width, height, fullscreen ? 16 : 32, true, fullscreen);
    if (fullscreen && !(SDL_GetWindowFlags(SDL_GL_GetCurrentWindow()) & SDL_WINDOW_FULLSCREEN)) return 5;
    uint32_t start = timeGetTime();
    bool announced = false;
    MSG msg;
    while (!quitRequested) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&msg, nullptr, 0, 0)) std::exit(1);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        unsigned char centre[4] = {};
        glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
        if (centre[0] != 0 || centre[1] != 255 || centre[2] != 0) {
            std::fprintf(stderr, "sdl_smoke: band reads %u %u %u\n", centre[0], centre[1], centre[2]);
            return 3;
        }
        swapGLBuffers();
        if (!announced) {
            std::printf("sdl_smoke: presenting\n");
            std::fflush(stdout);
            announced = true;
        }
        if (timeGetTime() - start > 30000) return 4;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}
