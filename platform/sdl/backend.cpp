// The interactive back-end: an SDL2 window on a real display (X11 or Wayland), fullscreen through
// SDL's display modes, and SDL's input turned into window messages.
#include <SDL.h>
#include <cstring>

#include "platform/backend.h"
#include "platform/messages.h"
#include "platform/timer.h"

static NativeEventObserver eventObserver = nullptr; // main thread

void setNativeEventObserver(NativeEventObserver observer) {
    eventObserver = observer;
}

uint32_t timeGetTime() {
    return SDL_GetTicks();
}

bool backendStepFails(const char*) {
    return false;
}

void backendPrepareVideo() {}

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

static WPARAM virtualKeyOf(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<WPARAM>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<WPARAM>(key);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<WPARAM>(key - SDLK_F1);
    switch (key) {
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    }
    return 0;
}

static HWND windowOf(Uint32 windowId) {
    HWND hwnd = findWindowHandle(SDL_GetWindowFromID(windowId));
    return hwnd ? hwnd : GetForegroundWindow();
}

static LPARAM pointParam(int x, int y) {
    return static_cast<LPARAM>((x & 0xFFFF) | ((y & 0xFFFF) << 16));
}

static void postEvent(const SDL_Event& e) {
    if (eventObserver) eventObserver(&e);
    switch (e.type) {
    case SDL_QUIT:
        PostMessageA(GetForegroundWindow(), WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            PostMessageA(windowOf(e.window.windowID), WM_CLOSE, 0, 0);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        WPARAM vk = virtualKeyOf(e.key.keysym.sym);
        if (!vk) break;
        uint32_t lParam = 1u | (static_cast<uint32_t>(e.key.keysym.scancode & 0xFF) << 16);
        if (e.type == SDL_KEYUP)
            lParam |= 0xC0000000u;
        else if (e.key.repeat)
            lParam |= 0x40000000u;
        PostMessageA(windowOf(e.key.windowID), e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, vk,
                     static_cast<LPARAM>(static_cast<int32_t>(lParam)));
        break;
    }
    case SDL_MOUSEMOTION: {
        WPARAM held = 0;
        if (e.motion.state & SDL_BUTTON_LMASK) held |= MK_LBUTTON;
        if (e.motion.state & SDL_BUTTON_RMASK) held |= MK_RBUTTON;
        PostMessageA(windowOf(e.motion.windowID), WM_MOUSEMOVE, held, pointParam(e.motion.x, e.motion.y));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        UINT message;
        if (e.button.button == SDL_BUTTON_LEFT)
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        else if (e.button.button == SDL_BUTTON_RIGHT)
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        else
            break;
        WPARAM held = 0;
        Uint32 state = SDL_GetMouseState(nullptr, nullptr);
        if (state & SDL_BUTTON_LMASK) held |= MK_LBUTTON;
        if (state & SDL_BUTTON_RMASK) held |= MK_RBUTTON;
        PostMessageA(windowOf(e.button.windowID), message, held, pointParam(e.button.x, e.button.y));
        break;
    }
    }
}

void backendPumpEvents() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) postEvent(event);
}

void backendWaitEvents() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Delay(10);
        return;
    }
    SDL_Event event;
    if (SDL_WaitEvent(&event)) postEvent(event);
    backendPumpEvents();
}
