// SDL events to window messages for the interactive back-end.
#include "platform/sdl/translate.h"

#include "platform/messages.h"

// Each SDL event yields one window message or none. translateSdlEvent picks the message by event
// type and has virtualKeyOf supply the key code, pointParam pack the mouse position and buttonsOf
// the held buttons. Nothing is remembered between calls, so the button state for presses and
// releases must come from the caller. On a false return the output is left as it was and must not
// be read.
WPARAM virtualKeyOf(SDL_Keycode key) {
    // SDL's letter keycodes are lower-case ASCII, so SDLK_c becomes 'A' + 2 = 'C'.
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
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_END:
        return VK_END;
    case SDLK_LEFTBRACKET:
        return VK_OEM_4;
    case SDLK_RIGHTBRACKET:
        return VK_OEM_6;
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

// The masks keep a negative coordinate inside its own half: x = -1, y = 2 packs to 0x0002FFFF.
static LPARAM pointParam(int x, int y) {
    return static_cast<LPARAM>((x & 0xFFFF) | ((y & 0xFFFF) << 16));
}

static WPARAM buttonsOf(uint32_t state) {
    WPARAM held = 0;
    if (state & SDL_BUTTON_LMASK) held |= MK_LBUTTON;
    if (state & SDL_BUTTON_RMASK) held |= MK_RBUTTON;
    return held;
}

bool translateSdlEvent(const SDL_Event& e, uint32_t buttonsHeld, TranslatedEvent& out) {
    switch (e.type) {
    case SDL_QUIT:
        out = TranslatedEvent{WM_CLOSE, 0, 0, 0};
        return true;
    case SDL_WINDOWEVENT:
        if (e.window.event != SDL_WINDOWEVENT_CLOSE) return false;
        out = TranslatedEvent{WM_CLOSE, 0, 0, e.window.windowID};
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        WPARAM vk = virtualKeyOf(e.key.keysym.sym);
        // A key without a code is dropped here, on press and release alike.
        if (!vk) return false;
        uint32_t lParam = 1u | (static_cast<uint32_t>(e.key.keysym.scancode & 0xFF) << 16);
        // With scan code 4, a first press gives 0x00040001, a repeat 0x40040001 and a release
        // 0xC0040001.
        if (e.type == SDL_KEYUP)
            lParam |= 0xC0000000u;
        else if (e.key.repeat)
            lParam |= 0x40000000u;
        // Going through int32_t makes a release negative, so bit 31 is sign-extended where LPARAM
        // is wider than 32 bits.
        out = TranslatedEvent{e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, vk,
                              static_cast<LPARAM>(static_cast<int32_t>(lParam)), e.key.windowID};
        return true;
    }
    case SDL_MOUSEMOTION:
        out = TranslatedEvent{WM_MOUSEMOVE, buttonsOf(e.motion.state), pointParam(e.motion.x, e.motion.y),
                              e.motion.windowID};
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        UINT message;
        if (e.button.button == SDL_BUTTON_LEFT)
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        else if (e.button.button == SDL_BUTTON_RIGHT)
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        else
            return false;
        // As buttonsHeld is the state after the event, a left press includes MK_LBUTTON and its
        // release does not.
        out = TranslatedEvent{message, buttonsOf(buttonsHeld), pointParam(e.button.x, e.button.y),
                              e.button.windowID};
        return true;
    }
    }
    return false;
}
