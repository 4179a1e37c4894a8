// The interactive back-end's input translation: an SDL event becomes one window message with its
// Windows-shaped parameters. Pure: no SDL call, no queue, so it can be tested without a display.
// Depends on: SDL2 (event records only), platform/wintypes.h.
#pragma once

#include <SDL.h>
#include <cstdint>

#include "platform/wintypes.h"

struct TranslatedEvent {
    UINT message;      // WM_CLOSE, WM_KEYDOWN, WM_KEYUP, WM_MOUSEMOVE, WM_[LR]BUTTONDOWN/UP
    WPARAM wParam;     // virtual-key code, or the MK_* buttons held
    LPARAM lParam;     // key: repeat count 1, scan code << 16, bit 30 repeat/up, bit 31 up;
                       // mouse: x in the low 16 bits, y in the high 16 bits
    uint32_t windowId; // the SDL window the event names; 0 for none (the window in front)
};

// The virtual-key code of an SDL key: letters as 'A'..'Z', digits as '0'..'9', F1..F12, Escape,
// Return (both Enter keys), Backspace, Tab, Space, the arrows, Page Up and Down, Home, End, the
// brackets, Shift, Control and Alt (either side).
// 0 for keys the demo has no code for.
WPARAM virtualKeyOf(SDL_Keycode key);

// Translates event into out. buttonsHeld is SDL's mouse button state after the event (as
// SDL_GetMouseState gives it), used for the MK_* flags of button messages; motion events carry
// their own. Returns false for events that make no message (other keys, other buttons, other
// window events).
bool translateSdlEvent(const SDL_Event& event, uint32_t buttonsHeld, TranslatedEvent& out);
