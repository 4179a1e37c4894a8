// The interactive back-end: an SDL2 window on a real display (X11 or Wayland), fullscreen through
// SDL's display modes, and SDL's input turned into window messages.
#include <SDL.h>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/messages.h"
#include "platform/sdl/dialog.h"
#include "platform/sdl/ending.h"
#include "platform/sdl/translate.h"

bool backendStepFails(const char*) {
    return false;
}

bool backendStartVideo() {
    watchTerminationSignals();
    // SDL 2 picks X11 first, through XWayland on a Wayland desktop; there Wayland comes first
    // (X11 when it fails). SDL_VIDEODRIVER, when the user sets it, still decides.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    watchDisplayConnection();
    return true;
}

bool backendVideoDriverUsable() {
    // With no display SDL falls back to drivers that show nothing; a demo nobody can see or quit
    // is refused instead, as a window that cannot be made.
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0 &&
           std::strcmp(driver, "evdev") != 0;
}

uint32_t backendWindowFlags(bool fullscreen) {
    return fullscreen ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE;
}

void backendPlaceWindow(SDL_Window* window, int32_t width, int32_t height, bool fullscreen) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!fullscreen && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
        int clientWidth = width - left - right, clientHeight = height - top - bottom;
        if (clientWidth > 0 && clientHeight > 0) SDL_SetWindowSize(window, clientWidth, clientHeight);
    }
    // SDL places the client area; the frame's top left corner goes to the screen's.
    SDL_SetWindowPosition(window, left, top);
}

void backendSetDisplayMode(SDL_Window* window, int32_t width, int32_t height, int32_t bits) {
    SDL_DisplayMode wanted{};
    wanted.format = bits <= 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    wanted.w = width;
    wanted.h = height;
    int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode closest{};
    // Only the size asked for will do: a larger mode would leave the picture in one corner. A mode
    // the display lacks is refused quietly and the window stays a frameless one at the top left.
    if (!SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &wanted, &closest)) return;
    if (closest.w != width || closest.h != height) return;
    if (SDL_SetWindowDisplayMode(window, &closest) == 0)
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
}

void backendRestoreDisplayMode(SDL_Window* window) {
    if (window) SDL_SetWindowFullscreen(window, 0);
}

int backendAlphaBits() {
    return 0;
}

void backendContextReady() {}

int backendSwapInterval() {
    return -1;
}

void backendBeforeSwap(SDL_Window*) {}

static HWND windowOf(Uint32 windowId) {
    HWND hwnd = findWindowHandle(SDL_GetWindowFromID(windowId));
    return hwnd ? hwnd : GetForegroundWindow();
}

static void postEvent(const SDL_Event& e) {
    observeNativeEvent(&e);
    TranslatedEvent t{};
    bool buttonEvent = e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP;
    uint32_t buttonsHeld = buttonEvent ? SDL_GetMouseState(nullptr, nullptr) : 0;
    if (!translateSdlEvent(e, buttonsHeld, t)) return;
    PostMessageA(windowOf(t.windowId), t.message, t.wParam, t.lParam);
}

void backendPumpEvents() {
    // A termination signal closes the window in front, as the close button does.
    if (takeTerminationRequest()) PostMessageA(GetForegroundWindow(), WM_CLOSE, 0, 0);
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) postEvent(event);
    drawPendingDialogFrames();
}

// How long a wait for input sleeps at most before it looks for a termination request again.
const int WAIT_SLICE_MS = 50;

void backendWaitEvents() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Delay(10);
        backendPumpEvents();
        return;
    }
    SDL_Event event;
    for (;;) {
        if (SDL_WaitEventTimeout(&event, WAIT_SLICE_MS)) {
            postEvent(event);
            break;
        }
        if (takeTerminationRequest()) {
            PostMessageA(GetForegroundWindow(), WM_CLOSE, 0, 0);
            break;
        }
    }
    backendPumpEvents();
}
