// The demo window: one window with an OpenGL context current on the main thread, the optional
// display-mode change for fullscreen, the centred 16:9 viewport, and the fatal-error path used
// while the window and context are made. Back-end (interactive or headless) chosen at link time.
// Depends on: platform/wintypes.h, platform/messagebox.h (fatalError's box).
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

extern uint8_t quitRequested;  // 0 or 1; set by windowProc when the window is destroyed or Escape is
                               // typed; read by the main loop; never cleared; main thread only
extern uint8_t drawStyleShift; // 0..2; cycled by the left mouse button in windowProc, added by the
                               // timeline to the draw styles it passes; main thread only

// Opens the window (width x height pixels, the whole window with its frame when windowed), with an
// OpenGL context of `bits` colour and depth bits (16 or 32; the closest available format is taken),
// switches the display mode when fullscreen, sets the viewport and returns the window. The first
// call registers an exit action that runs destroyGLWindow when the process ends. Returns only on
// success: every failure ends the program through fatalError.
HWND createGLWindow(int32_t width, int32_t height, int32_t bits, bool letterbox, bool fullscreen);

// Restores the display mode if it was changed, releases the context, destroys the window (sending
// WM_DESTROY to windowProc at once) and shows the mouse cursor. Safe to call any number of times;
// a call with nothing left only shows the cursor.
void destroyGLWindow();

// Presents the back buffer. Does nothing when there is no window.
void swapGLBuffers();

// The window's size now, in screen coordinates (the unit of mouse messages) and in pixels of its
// drawing area (more on a scaled screen); all 0 when there is no window. The window may have been
// resized by the viewer: the viewport is not changed here.
void getGLWindowSize(int32_t& width, int32_t& height, int32_t& pixelWidth, int32_t& pixelHeight);

// Makes the window cover the screen it is on at the screen's own mode (true), or a window again
// (false); the display mode is not switched. False when the window system refuses or there is no
// window.
bool setGLWindowFullscreen(bool fullscreen);

// Closes the window (restoring the display mode first), shows a box with `text` and the caption
// "Error ...", then ends the program with exit code 1.
[[noreturn]] void fatalError(const char* text);

// Sets the viewport again as createGLWindow does. Needs a current context.
void resetViewport();

struct GLViewport {
    int32_t x, y, width, height; // as glViewport takes them, pixels from the lower left
};

// The viewport for a window of width x height: the whole window, or with letterbox a band of
// height nearbyint(width * 0.5625) centred vertically. Makes no GL call.
GLViewport computeViewport(int32_t width, int32_t height, bool letterbox);

// The demo window's procedure:
//   WM_DESTROY      sets quitRequested, PostQuitMessage(0)
//   WM_CLOSE        destroyGLWindow
//   WM_CHAR 27      sets quitRequested, destroyGLWindow (other characters: nothing)
//   WM_LBUTTONDOWN  drawStyleShift 0 -> 1 -> 2 -> 0 (other values left alone)
//   WM_RBUTTONDOWN  PostQuitMessage(0) only
//   WM_KEYDOWN, WM_KEYUP, WM_MOUSEMOVE consumed
// returning 0 for each; everything else goes to DefWindowProcA.
LRESULT windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
