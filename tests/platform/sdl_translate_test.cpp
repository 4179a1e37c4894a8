// The interactive back-end's input translation, from hand-made SDL events: no display is needed.
#include <gtest/gtest.h>

#include <SDL.h>
#include <string>

#include "platform/messages.h"
#include "platform/sdl/translate.h"

namespace {

// Builds a key press or release for window 3, an id the parameter test looks for in the translated
// event. The event starts zeroed, so the fields not set here read as 0.
SDL_Event keyEvent(Uint32 type, SDL_Keycode key, SDL_Scancode scancode, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = 3;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scancode;
    e.key.repeat = repeat;
    return e;
}

// The table serves two checks per key: the code virtualKeyOf returns, and whether
// translateSdlEvent makes a message from it. A code of 0 stands for both "no virtual key" and a
// false return.
TEST(SdlKeyTranslation, EveryKeyToItsVirtualKeyCode) {
    struct Case {
        SDL_Keycode key;
        WPARAM virtualKey; // 0: no message
    } cases[] = {
        {SDLK_a, 'A'},
        {SDLK_m, 'M'},
        {SDLK_z, 'Z'},
        {SDLK_0, '0'},
        {SDLK_9, '9'},
        {SDLK_F1, VK_F1},
        {SDLK_F5, VK_F1 + 4},
        {SDLK_F12, VK_F1 + 11},
        {SDLK_ESCAPE, VK_ESCAPE},
        {SDLK_RETURN, VK_RETURN},
        {SDLK_KP_ENTER, VK_RETURN},
        {SDLK_BACKSPACE, VK_BACK},
        {SDLK_TAB, VK_TAB},
        {SDLK_SPACE, VK_SPACE},
        {SDLK_LEFT, VK_LEFT},
        {SDLK_UP, VK_UP},
        {SDLK_RIGHT, VK_RIGHT},
        {SDLK_DOWN, VK_DOWN},
        {SDLK_PAGEUP, VK_PRIOR},
        {SDLK_PAGEDOWN, VK_NEXT},
        {SDLK_HOME, VK_HOME},
        {SDLK_END, VK_END},
        {SDLK_LEFTBRACKET, VK_OEM_4},
        {SDLK_RIGHTBRACKET, VK_OEM_6},
        {SDLK_LSHIFT, VK_SHIFT},
        {SDLK_RSHIFT, VK_SHIFT},
        {SDLK_LCTRL, VK_CONTROL},
        {SDLK_RCTRL, VK_CONTROL},
        {SDLK_LALT, VK_MENU},
        {SDLK_RALT, VK_MENU},
        // Keys the demo has no code for make no message.
        {SDLK_F13, 0},
        {SDLK_CAPSLOCK, 0},
        {SDLK_KP_1, 0},
        {SDLK_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("key ") + SDL_GetKeyName(c.key));
        EXPECT_EQ(virtualKeyOf(c.key), c.virtualKey);
        // The scan code is the one of the A key in every row, so a right answer can only come from
        // the key code. Taking the virtual key from the scan code would give the same result for
        // all rows.
        TranslatedEvent out{};
        bool made = translateSdlEvent(keyEvent(SDL_KEYDOWN, c.key, SDL_SCANCODE_A), 0, out);
        EXPECT_EQ(made, c.virtualKey != 0);
        if (made) {
            EXPECT_EQ(out.message, WM_KEYDOWN);
            EXPECT_EQ(out.wParam, c.virtualKey);
        }
    }
}

// The low 16 bits hold a repeat count of 1, bits 16 to 23 the scan code, bit 30 is set when the
// key was already down, and bit 31 on release. Escape has scan code 41, or 0x29, which gives
// 0x00290001; a repeat adds 0x40000000 and a release adds both top bits, 0xC0000000. Scan code 262
// is 0x106, of which 0x06 is kept.
TEST(SdlKeyTranslation, KeyParametersCarryScanCodeRepeatAndRelease) {
    struct Case {
        const char* name;
        SDL_Event event;
        UINT message;
        uint32_t lParam;
    } cases[] = {
        {"down", keyEvent(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), WM_KEYDOWN, 0x00290001u},
        {"repeat", keyEvent(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 1), WM_KEYDOWN, 0x40290001u},
        {"up", keyEvent(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), WM_KEYUP, 0xC0290001u},
        // Only the low 8 bits of the scan code fit (SDL_SCANCODE_AUDIOMUTE is 262).
        {"wide scan code", keyEvent(SDL_KEYUP, SDLK_a, SDL_SCANCODE_AUDIOMUTE), WM_KEYUP, 0xC0060001u},
    };
    for (const Case& c : cases) {
        TranslatedEvent out{};
        ASSERT_TRUE(translateSdlEvent(c.event, 0, out)) << c.name;
        EXPECT_EQ(out.message, c.message) << c.name;
        // The cast compares the low 32 bits only, so the sign bits a wider LPARAM gets from a
        // release (bit 31 set) do not matter here.
        EXPECT_EQ(static_cast<uint32_t>(out.lParam), c.lParam) << c.name;
        EXPECT_EQ(out.windowId, 3u) << c.name;
    }
}

// Builds a press or release for window 5. The event has no mask of the buttons held, which is why
// translateSdlEvent takes that state as a separate argument.
SDL_Event buttonEvent(Uint32 type, Uint8 button, Sint32 x, Sint32 y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = 5;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// Here state is the mask of buttons held during the move, carried in the event itself.
SDL_Event motionEvent(Uint32 state, Sint32 x, Sint32 y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = 5;
    e.motion.state = state;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// The position is packed with x in the low 16 bits and y in the high 16: (10, 20) gives 20 * 65536
// + 10 = 0x0014000A. wParam names the buttons held after the event, so a press includes its own
// button and a release does not.
TEST(SdlMouseTranslation, ButtonsAndMovesToTheirMessages) {
    const Uint32 L = SDL_BUTTON_LMASK, R = SDL_BUTTON_RMASK;
    struct Case {
        const char* name;
        SDL_Event event;
        uint32_t buttonsHeld; // SDL's button state after the event
        bool made;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } cases[] = {
        {"left down", buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20), L, true, WM_LBUTTONDOWN,
         MK_LBUTTON, (20 << 16) | 10},
        {"left up", buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20), 0, true, WM_LBUTTONUP, 0,
         (20 << 16) | 10},
        {"right down, left held", buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 2), L | R, true,
         WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, (2 << 16) | 1},
        {"right up", buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 0, 0), 0, true, WM_RBUTTONUP, 0, 0},
        {"middle button", buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, 2), 0, false, 0, 0, 0},
        {"side button", buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_X1, 1, 2), 0, false, 0, 0, 0},
        // A move carries its own button state; the state passed in is for button events only.
        {"move", motionEvent(0, 639, 479), L, true, WM_MOUSEMOVE, 0, (479 << 16) | 639},
        {"move, right held", motionEvent(R, 3, 4), 0, true, WM_MOUSEMOVE, MK_RBUTTON, (4 << 16) | 3},
        {"move, both held", motionEvent(L | R, 3, 4), 0, true, WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON,
         (4 << 16) | 3},
        // Coordinates are 16 bits each: a position left of or above the window wraps. The parameter
        // is a 32-bit value, widened with its sign as the key parameters are.
        {"move outside", motionEvent(0, -1, -2), 0, true, WM_MOUSEMOVE, 0,
         static_cast<LPARAM>(static_cast<int32_t>(0xFFFEFFFFu))},
    };
    for (const Case& c : cases) {
        TranslatedEvent out{};
        EXPECT_EQ(translateSdlEvent(c.event, c.buttonsHeld, out), c.made) << c.name;
        // For a refused event only the false return is checked; the zeros in its row are never
        // compared.
        if (!c.made) continue;
        EXPECT_EQ(out.message, c.message) << c.name;
        EXPECT_EQ(out.wParam, c.wParam) << c.name;
        // This compares the full width of LPARAM, unlike the key test. For (-1, -2) the halves are
        // 0xFFFF and 0xFFFE, joined to 0xFFFEFFFF, and the result must also be negative.
        EXPECT_EQ(out.lParam, c.lParam) << c.name;
        EXPECT_EQ(out.windowId, 5u) << c.name;
    }
}

// Two SDL events lead to WM_CLOSE. SDL_QUIT names no window and gives id 0, while a close event
// for one window passes on that window's id.
TEST(SdlWindowTranslation, CloseRequestsBecomeWmClose) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    TranslatedEvent out{};
    ASSERT_TRUE(translateSdlEvent(quit, 0, out));
    EXPECT_EQ(out.message, WM_CLOSE);
    EXPECT_EQ(out.windowId, 0u); // the window in front

    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = 9;
    // The same out is used again, so the id 9 below also shows that the 0 left by the first
    // translation is overwritten.
    ASSERT_TRUE(translateSdlEvent(close, 0, out));
    EXPECT_EQ(out.message, WM_CLOSE);
    EXPECT_EQ(out.windowId, 9u);

    // Other window events and other event types make no message.
    SDL_Event moved = close;
    // Only the kind of window event differs from the accepted one, so the refusal must depend on
    // window.event and not on the event type alone.
    moved.window.event = SDL_WINDOWEVENT_MOVED;
    EXPECT_FALSE(translateSdlEvent(moved, 0, out));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    EXPECT_FALSE(translateSdlEvent(text, 0, out));
}

} // namespace
