// Interactive message boxes: SDL's simple message box; with no display, caption and text go to
// standard error and the box counts as answered.
#include "platform/messagebox.h"

#include <SDL.h>
#include <cstdio>

void showMessageBox(const char* caption, const char* text, unsigned style) {
    if (passMessageBoxToHandler(caption, text, style)) return;
    Uint32 flags = (style & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(flags, caption, text, nullptr) != 0) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        std::fflush(stderr);
    }
}
