// The message queue of the platform layer, in the shape of the Windows one: back-ends turn their
// input into posted messages, the main loop takes them with PeekMessageA/GetMessageA and hands
// them to the window procedure with DispatchMessageA. The demo window's own procedure, windowProc,
// is part of platform/window.h. Main thread only, except where a function says otherwise.
// Depends on: platform/wintypes.h.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// Message numbers, as Windows numbers them.
const UINT WM_DESTROY = 0x0002;
const UINT WM_CLOSE = 0x0010;
const UINT WM_QUIT = 0x0012;
const UINT WM_KEYDOWN = 0x0100; // wParam virtual-key code; lParam repeat count, scan code << 16
const UINT WM_KEYUP = 0x0101;   // as WM_KEYDOWN, with bits 30 and 31 set
const UINT WM_CHAR = 0x0102;    // wParam character code (27 for Escape)
const UINT WM_INITDIALOG = 0x0110;
const UINT WM_COMMAND = 0x0111;     // low 16 bits of wParam: control identifier
const UINT WM_MOUSEMOVE = 0x0200;   // lParam: x in the low 16 bits, y in the high 16 bits
const UINT WM_LBUTTONDOWN = 0x0201; // lParam as WM_MOUSEMOVE; wParam MK_* buttons held
const UINT WM_LBUTTONUP = 0x0202;
const UINT WM_RBUTTONDOWN = 0x0204;
const UINT WM_RBUTTONUP = 0x0205;

const UINT PM_NOREMOVE = 0x0000;
const UINT PM_REMOVE = 0x0001;

const WPARAM MK_LBUTTON = 0x0001;
const WPARAM MK_RBUTTON = 0x0002;

// Virtual-key codes (letters and digits are their upper-case ASCII codes).
const WPARAM VK_BACK = 0x08;
const WPARAM VK_TAB = 0x09;
const WPARAM VK_RETURN = 0x0D;
const WPARAM VK_SHIFT = 0x10;
const WPARAM VK_CONTROL = 0x11;
const WPARAM VK_MENU = 0x12;
const WPARAM VK_ESCAPE = 0x1B;
const WPARAM VK_SPACE = 0x20;
const WPARAM VK_PRIOR = 0x21; // Page Up
const WPARAM VK_NEXT = 0x22;  // Page Down
const WPARAM VK_END = 0x23;
const WPARAM VK_HOME = 0x24;
const WPARAM VK_LEFT = 0x25;
const WPARAM VK_UP = 0x26;
const WPARAM VK_RIGHT = 0x27;
const WPARAM VK_DOWN = 0x28;
const WPARAM VK_F1 = 0x70;    // F2..F12 follow
const WPARAM VK_OEM_4 = 0xDB; // [
const WPARAM VK_OEM_6 = 0xDD; // ]

struct MSG {
    HWND hwnd;    // the window it is for; null for a thread message such as WM_QUIT
    UINT message; // WM_*
    WPARAM wParam;
    LPARAM lParam;
    uint32_t time; // timeGetTime when it was posted
};

// Reports whether a message in the filter is waiting, and copies it to msg; with PM_REMOVE it is
// also taken off the queue. hwnd null takes messages for any window; min = max = 0 takes every
// message number. First moves the back-end's pending input into the queue. Never waits.
// WM_QUIT is reported only when no other message in the filter is waiting. Allocates nothing.
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT min, UINT max, UINT removeFlags);

// Takes the next message in the filter, waiting for one when none is there (the headless back-end
// waits until another thread posts scripted input). Returns 0 when it is WM_QUIT, else 1.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT min, UINT max);

// A WM_KEYDOWN of Escape puts a WM_CHAR with code 27 at the head of the queue, so that it is the
// next message taken. Returns 1 when it made a character message, else 0 (also when the queue is
// full).
BOOL TranslateMessage(const MSG* msg);

// Calls the procedure of msg->hwnd and returns its result; 0 and no call for a null or destroyed
// window.
LRESULT DispatchMessageA(const MSG* msg);

// Asks for a WM_QUIT with wParam = exitCode, delivered once the queue holds nothing else.
void PostQuitMessage(int exitCode);

// Appends a message for hwnd to the queue. Returns 0 when hwnd is not a live window or when the
// queue already holds 10,000 messages, the Windows limit. Never allocates.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Calls hwnd's procedure at once; 0 for a null or destroyed window.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Returns at once when a message is waiting, else waits until the back-end has input.
BOOL WaitMessage();

// What a window procedure hands on for messages it does not handle: returns 0.
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The window in front: the most recently created window that still exists; null when none.
HWND GetForegroundWindow();

// Makes a window handle whose messages go to proc. native is the back-end's own window (an
// SDL_Window*), used to route its input; may be null.
HWND createWindowHandle(WNDPROC proc, void* native);

// Sends WM_DESTROY to the window's procedure at once, drops its queued messages and forgets the
// handle. Does not touch the back-end's window. Returns 0 for a null or unknown handle.
BOOL DestroyWindow(HWND hwnd);

// The handle made for a back-end window; null when none.
HWND findWindowHandle(const void* native);
