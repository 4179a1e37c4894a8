// The demo window and its OpenGL context over SDL2, shared by both back-ends: the order of
// creation and release, the fatal-error path, the viewport and the window procedure. What differs
// between the back-ends (video driver, placement, display mode, swap) comes from platform/backend.h.
#include "platform/window.h"

#include <GL/gl.h>
#include <SDL.h>
#include <cmath>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/messagebox.h"
#include "platform/messages.h"
#include "platform/pixelformat.h"

uint8_t quitRequested = 0;
uint8_t drawStyleShift = 0;

static HWND glWindow = nullptr;              // the demo window's handle; null when there is none
static SDL_Window* glNativeWindow = nullptr; // its SDL window
static SDL_GLContext glContext = nullptr;    // the context current on it; null when released
static int32_t glWindowWidth = 0;            // pixels, as given to createGLWindow
static int32_t glWindowHeight = 0;
static uint8_t glLetterbox = 0;        // 1: the viewport is the centred 16:9 band
static uint8_t displayModeChanged = 0; // 1 from the display-mode switch until it is restored
static bool exitActionRegistered = false;

static void runExitAction() {
    destroyGLWindow();
}

GLViewport computeViewport(int32_t width, int32_t height, bool letterbox) {
    // nearbyint in the default rounding mode rounds ties to even (0.5625 * w is exact in double).
    int32_t bandHeight = letterbox ? static_cast<int32_t>(std::nearbyint(width * 0.5625)) : height;
    int32_t top = (height - bandHeight) / 2;
    return GLViewport{0, top, width, bandHeight};
}

void resetViewport() {
    GLViewport v = computeViewport(glWindowWidth, glWindowHeight, glLetterbox != 0);
    glViewport(v.x, v.y, v.width, v.height);
}

static void setPixelFormatAttributes(const PixelFormatRequest* format) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (!format) return;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, format->red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, format->green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, format->blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, backendAlphaBits());
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format->depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

HWND createGLWindow(int32_t width, int32_t height, int32_t bits, bool letterbox, bool fullscreen) {
    // What the viewport is computed from, now and by resetViewport.
    glLetterbox = letterbox ? 1 : 0;
    glWindowWidth = width;
    glWindowHeight = height;

    // Registering the window class: bringing up SDL's video subsystem.
    if (!backendStartVideo() || backendStepFails("RegisterClass")) fatalError("Fail: RegisterClass().");

    // The window. SDL binds the pixel format to a window when it makes it, so the closest
    // available format is found here by trying the candidates in order; the context step
    // below reports a failure to find one.
    if (!backendVideoDriverUsable()) fatalError("Fail: CreateWindowEx().");
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | backendWindowFlags(fullscreen);
    PixelFormatRequest candidates[8];
    int candidateCount = pixelFormatCandidates(bits, candidates, 8);
    bool formatChosen = false;
    SDL_Window* native = nullptr;
    for (int i = 0; i < candidateCount && !native; ++i) {
        setPixelFormatAttributes(&candidates[i]);
        native = SDL_CreateWindow("Kavrios", 0, 0, width, height, flags);
        formatChosen = native != nullptr;
    }
    if (!native) {
        // No candidate fits: a window without a chosen format tells the two failures apart.
        setPixelFormatAttributes(nullptr);
        native = SDL_CreateWindow("Kavrios", 0, 0, width, height, flags);
    }
    if (native && backendStepFails("CreateWindowEx")) {
        SDL_DestroyWindow(native);
        native = nullptr;
    }
    if (!native) fatalError("Fail: CreateWindowEx().");
    glNativeWindow = native;
    glWindow = createWindowHandle(windowProc, native);

    // Shown, in front, focused; the cursor hidden in both modes.
    SDL_ShowWindow(native);
    SDL_RaiseWindow(native);
    backendPlaceWindow(native, width, height, fullscreen);
    SDL_ShowCursor(SDL_DISABLE);

    // Fullscreen switches the display mode. A refused mode is not reported: the demo then
    // runs in the current mode.
    if (fullscreen) {
        backendSetDisplayMode(native, width, height, bits);
        displayModeChanged = 1;
    }

    // The rendering context.
    if (!formatChosen || backendStepFails("ChoosePixelFormat")) fatalError("Fail: ChoosePixelFormat.");
    if (backendStepFails("SetPixelFormat")) fatalError("Fail: SetPixelFormat.");
    glContext = SDL_GL_CreateContext(native);
    if (glContext && backendStepFails("wglCreateContext")) {
        SDL_GL_DeleteContext(glContext);
        glContext = nullptr;
    }
    if (!glContext) fatalError("Fail: wglCreateContext.");
    if (SDL_GL_MakeCurrent(native, glContext) != 0 || backendStepFails("wglMakeCurrent"))
        fatalError("Fail: wglMakeCurrent.");
    backendContextReady();
    // The exit action, registered once: runs destroyGLWindow on every way the process ends from
    // here on (failures before this point close the window in fatalError). Registered after the
    // context exists, so that it runs before the exit handlers the GL driver registered while
    // making it: releasing a context after those have stopped the driver's threads crashes.
    if (!exitActionRegistered) {
        std::atexit(runExitAction);
        exitActionRegistered = true;
    }
    int interval = backendSwapInterval();
    if (SDL_GL_SetSwapInterval(interval) != 0 && interval < 0) SDL_GL_SetSwapInterval(1);

    // The viewport: the centred 16:9 band, or the whole window without letterbox.
    resetViewport();
    return glWindow;
}

void destroyGLWindow() {
    if (displayModeChanged) {
        backendRestoreDisplayMode(glNativeWindow);
        displayModeChanged = 0;
    }
    if (glContext) {
        SDL_GL_MakeCurrent(glNativeWindow, nullptr);
        SDL_GL_DeleteContext(glContext);
        glContext = nullptr;
    }
    if (glWindow) {
        // Forgotten before WM_DESTROY runs, so that a procedure calling back in finds nothing.
        HWND window = glWindow;
        SDL_Window* native = glNativeWindow;
        glWindow = nullptr;
        glNativeWindow = nullptr;
        DestroyWindow(window);
        SDL_DestroyWindow(native);
    }
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(SDL_ENABLE);
}

void swapGLBuffers() {
    if (!glNativeWindow || !glContext) return;
    backendBeforeSwap(glNativeWindow);
    SDL_GL_SwapWindow(glNativeWindow);
}

void getGLWindowSize(int32_t& width, int32_t& height, int32_t& pixelWidth, int32_t& pixelHeight) {
    int w = 0, h = 0, pw = 0, ph = 0;
    if (glNativeWindow) {
        SDL_GetWindowSize(glNativeWindow, &w, &h);
        SDL_GL_GetDrawableSize(glNativeWindow, &pw, &ph);
    }
    width = w, height = h, pixelWidth = pw, pixelHeight = ph;
}

bool setGLWindowFullscreen(bool fullscreen) {
    if (!glNativeWindow) return false;
    return SDL_SetWindowFullscreen(glNativeWindow, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

void fatalError(const char* text) {
    destroyGLWindow();
    showMessageBox("Error ...", text, MB_ICONERROR);
    std::exit(1);
}

LRESULT windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        quitRequested = 1;
        PostQuitMessage(0);
        return 0;
    case WM_CLOSE:
        destroyGLWindow();
        return 0;
    case WM_CHAR:
        if (wParam == 27) {
            quitRequested = 1;
            destroyGLWindow();
        }
        return 0;
    case WM_LBUTTONDOWN:
        if (drawStyleShift == 0)
            drawStyleShift = 1;
        else if (drawStyleShift == 1)
            drawStyleShift = 2;
        else if (drawStyleShift == 2)
            drawStyleShift = 0;
        return 0;
    case WM_RBUTTONDOWN:
        PostQuitMessage(0);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_MOUSEMOVE:
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
