// The Windows-style handle and message types that the platform layer's window and message code
// speak. They carry no Windows header: a window handle is a pointer to a record of this layer.
// Depends on nothing.
#pragma once

#include <cstdint>

struct PlatformWindow;        // defined by the platform layer; callers only pass the pointer
typedef PlatformWindow* HWND; // a window of the platform layer; null means none
typedef uint32_t UINT;        // a message number
typedef uintptr_t WPARAM;     // first message parameter
typedef intptr_t LPARAM;      // second message parameter
typedef intptr_t LRESULT;     // a window procedure's result
typedef int BOOL;             // 0 false, anything else true
typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
