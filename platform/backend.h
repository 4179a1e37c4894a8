// What each back-end gives the common window and message code of the platform layer. Internal to
// platform/ (and its tests); the rest of the program uses the public headers.
//
// This is not a neutral interface: there is one SDL platform, with two policies over it. The
// interactive back-end (platform/sdl/) shows a real window on a display; the headless one
// (platform/headless/) runs on SDL's offscreen driver with a virtual clock and scripted input. The
// common code (window.cpp, messages.cpp, backend.cpp) calls SDL directly, and the functions below
// pass SDL_Window* and SDL_Event. A back-end that is not SDL would start by changing this header.
// Depends on: SDL2, platform/wintypes.h.
#pragma once

#include <SDL.h>
#include <cstdint>

#include "platform/wintypes.h"

struct PlatformWindow {
    WNDPROC proc; // receives the window's messages
    void* native; // the back-end's window (SDL_Window*), or null
};

// True when the headless back-end was told to make this step fail; always false interactively.
bool backendStepFails(const char* step);

// Starts SDL's video subsystem as the back-end needs it (headless: on the offscreen driver;
// interactive: with the termination signals and a lost display connection taken care of, see
// platform/sdl/ending.h). False when it does not start. Main thread.
bool backendStartVideo();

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

// Moves pending input of the back-end into the message queue with PostMessageA. Each SDL event it
// takes goes to observeNativeEvent first.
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
// After the state of one of the dialog's controls changed: it is drawn again at the next pump.
void backendDialogChanged(DialogWindow* dialog);

// Common to both back-ends (platform/backend.cpp):

// Called with every SDL event the pump takes, before it becomes a message (a Dear ImGui window
// feeds its own input from here). Null: none. Main thread.
typedef void (*NativeEventObserver)(const SDL_Event* event);
void setNativeEventObserver(NativeEventObserver observer);

// Hands event to the observer set, if any. The back-ends' pumps call it. Main thread.
void observeNativeEvent(const SDL_Event* event);
