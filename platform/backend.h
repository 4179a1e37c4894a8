// What each back-end gives the common window and message code of the platform layer. Internal to
// platform/ (and its tests); the rest of the program uses the public headers.
// Depends on: SDL2, platform/wintypes.h.
#pragma once

#include <SDL.h>
#include <cstdint>

#include "platform/wintypes.h"

struct PlatformWindow {
    WNDPROC proc; // receives the window's messages
    void* native; // the back-end's window (SDL_Window*), or null
};

// One pixel format to ask SDL for; sizes are minimums, as SDL's GL attributes take them.
struct PixelFormatRequest {
    int red, green, blue, depth;
};

// Candidates for `bits` colour and depth bits, closest first: 16 gives 5/6/5 and depth 16; 32 gives
// 8/8/8 and depth 32, then depth 24 and 16, then the same depths with 5/6/5 colour.
int pixelFormatCandidates(int32_t bits, PixelFormatRequest out[], int capacity);

// True when the headless back-end was told to make this step fail; always false interactively.
bool backendStepFails(const char* step);

// Before SDL_Init of the video subsystem: names the video driver (headless: offscreen).
void backendPrepareVideo();

// False when the running video driver cannot show a window to a viewer (interactive back-end on
// the offscreen or dummy driver).
bool backendVideoDriverUsable();

// Extra SDL window flags for the demo window.
uint32_t backendWindowFlags(bool fullscreen);

// After the window is shown: makes the whole window, frame included, width x height at the top
// left corner of the screen, where the window system reports its frame.
void backendPlaceWindow(SDL_Window* window, int32_t width, int32_t height, bool fullscreen);

void backendSetDisplayMode(SDL_Window* window, int32_t width, int32_t height, int32_t bits);
void backendRestoreDisplayMode(SDL_Window* window);

// Alpha bits to ask for with every pixel format candidate (headless BGRA read-back: 8; else 0).
int backendAlphaBits();

// Once the context is made and current, before the viewport is set.
void backendContextReady();

// Swap interval to ask for once the context is current: -1 adaptive (falls back to 1), 0 none.
int backendSwapInterval();

// Right before SDL_GL_SwapWindow (headless: reads the frame for the sink).
void backendBeforeSwap(SDL_Window* window);

// Called with every SDL event the pump takes, before it becomes a message (a Dear ImGui window
// feeds its own input from here). Null: none. Main thread.
typedef void (*NativeEventObserver)(const SDL_Event* event);
void setNativeEventObserver(NativeEventObserver observer);

// Moves pending input of the back-end into the message queue with PostMessageA.
void backendPumpEvents();
// Waits until the back-end has input (then pumps it), or returns at once if it has some.
void backendWaitEvents();

// Dialog windows (platform/dialogwindow.h). Main thread.
struct DialogWindow;
// Makes the back-end's window for a new dialog, hidden, and sets dialog->native; false when it
// cannot be made (interactive: no display).
bool backendCreateDialog(DialogWindow* dialog);
// After ShowWindow changed dialog->visible.
void backendShowDialog(DialogWindow* dialog);
// Releases the window of a dialog being destroyed; dialog->native is null afterwards.
void backendDestroyDialog(DialogWindow* dialog);
