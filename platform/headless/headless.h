// Control of the headless back-end (kavrios_platform_headless): the virtual clock, scripted
// input, the frame sink, the record of message boxes and display-mode changes, and failures
// injected into the steps of createGLWindow. The window is a real OpenGL context on SDL's offscreen
// video driver; no display server is needed and a buffer swap never waits.
// Depends on: platform/wintypes.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// The virtual clock that timeGetTime reads: starts at 0, moves only when told. Any thread.
void setHeadlessClock(uint32_t ms);
void advanceHeadlessClock(uint32_t ms); // wraps at 2^32 like the real timer

// Scripted input, delivered into the message queue at the next pump (PeekMessageA, GetMessageA,
// WaitMessage), in the order given. A null target means the window in front at delivery time
// (GetForegroundWindow); such events wait while no window exists, and the ones after them too.
// Any thread: a GetMessageA waiting on an empty queue wakes up.
void postHeadlessEvent(UINT message, WPARAM wParam, LPARAM lParam, HWND target = nullptr);
void queueHeadlessKey(WPARAM virtualKey);  // WM_KEYDOWN, then WM_KEYUP
void queueHeadlessMouseButton(bool left);  // WM_LBUTTONDOWN/UP or WM_RBUTTONDOWN/UP at 0, 0
void queueHeadlessMouseMove(int x, int y); // WM_MOUSEMOVE
void queueHeadlessClose();                 // WM_CLOSE, as the window system's close button

// The viewer's actions in a dialog, scripted like the input above and delivered in the same order,
// to the newest dialog, once one exists (they wait until then, and the events after them too).
void queueHeadlessDialogSelect(int position); // picks list position `position` of the dialog's list
                                              // (out of range: no selection)
void queueHeadlessDialogClick(int controlId); // clicks a button: 1 Start, 2 Exit, 1001 Fullscreen

// Receives every presented frame: swapGLBuffers reads the whole window with glReadPixels before
// the swap and passes the pixels, 4 bytes each in the order setHeadlessPixelOrder chose (RGBA
// unless told), bottom row first as OpenGL gives them, width * height * 4 bytes, valid only during
// the call. Null sink: no read-back. Main thread.
typedef void (*HeadlessFrameSink)(const uint8_t* pixels, int width, int height, void* user);
void setHeadlessFrameSink(HeadlessFrameSink sink, void* user);

// The byte order of the pixels the frame sink and readHeadlessFramebuffer give. BGRA also makes
// createGLWindow ask for an 8-bit alpha channel: with it, llvmpipe reads BGRA back as a plain copy
// (without it, every pixel is converted). The demo never blends with the destination alpha, so the
// colours are the same either way; the alpha bytes are then whatever the drawing left there. Set it
// before the window is made. Main thread.
enum HeadlessPixelOrder { HEADLESS_PIXELS_RGBA, HEADLESS_PIXELS_BGRA };
void setHeadlessPixelOrder(HeadlessPixelOrder order);

// Pixel skipping: while on, the window draws through an enabled, empty scissor rectangle, so every
// drawing call does its work (state, matrices, vertices, textures) but fills no pixel, and the frame
// sink is not called. Turning it off disables the scissor test and gives the box the whole window
// again, the state a program that never skipped sees. Applies at once to the current window and to
// a window made later. Main thread.
void setHeadlessPixelSkip(bool skip);

// Time spent on the frames read for the sink since the last resetHeadlessRecords: waiting for the
// renderer to finish the frame (glFinish) and reading its pixels. Main thread.
struct HeadlessFrameTiming {
    double renderSeconds; // in glFinish before the read-back
    double readSeconds;   // in glReadPixels
    uint64_t frames;      // frames read for the sink
};
extern HeadlessFrameTiming headlessFrameTiming;

// Called at every buffer swap on the main thread, before the frame is read for the sink: the place
// to move the virtual clock by one presented frame, and to set or clear the sink for this frame
// only (a frame nobody looks at is then not read back). Null: none.
typedef void (*HeadlessPresentHook)(void* user);
void setHeadlessPresentHook(HeadlessPresentHook hook, void* user);

// Reads the back buffer of the demo window as the frame sink would see it. False when there is no
// window (pixels left empty, width and height 0).
bool readHeadlessFramebuffer(std::vector<uint8_t>& pixels, int& width, int& height);

// Every message box is answered at once. It is recorded in headlessMessageBoxes and written as one
// line "[message box] <caption>: <text>" to standard error, or, once a path is set, appended to
// that file instead. While a log file is set, display-mode changes are appended to it as well, as
// "[display mode] set <w>x<h>x<bits>" and "[display mode] restored", so that a test can see the
// order of events of a process that has ended. Null path: back to standard error.
void setHeadlessMessageLog(const char* path);
extern std::string headlessMessageLogPath; // the path set; "" for standard error; main thread
extern int headlessMessageLogError;        // errno of the first line that could not be appended to the log
                                           // file (a full disk); 0 while none; set again to 0 with the path

struct HeadlessMessageBox {
    std::string caption;
    std::string text;
    unsigned style;          // MB_OK or MB_ICONERROR
    bool displayModeChanged; // the display mode was still switched when the box was shown
};
extern std::vector<HeadlessMessageBox> headlessMessageBoxes; // in order shown; main thread

struct HeadlessDisplayModeChange {
    bool restored;               // false: switched to the mode below; true: switched back
    int32_t width, height, bits; // the mode asked for (0 when restored)
};
// In order; the headless back-end only records, the screen it draws to is never switched.
extern std::vector<HeadlessDisplayModeChange> headlessDisplayModeChanges;

extern uint32_t headlessSwapCount; // buffer swaps presented since the start; main thread

// Makes one step of createGLWindow fail as if the system refused it: "RegisterClass",
// "CreateWindowEx", "ChoosePixelFormat", "SetPixelFormat", "wglCreateContext" or "wglMakeCurrent";
// or "CreateDialog": CreateDialogParamA cannot make the dialog's window.
// Null or "" makes none fail.
void setHeadlessFailStep(const char* step);

// Clears the recorded boxes, display-mode changes, swap count, frame timing, scripted input not yet
// delivered, the fail step, the frame sink and the present hook, and goes back to RGBA pixels
// without skipping; the clock is left alone.
void resetHeadlessRecords();
