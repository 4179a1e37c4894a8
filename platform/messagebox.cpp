// The message box handler that a program may set in place of the back-end's boxes; shared by every
// back-end.
#include "platform/messagebox.h"

static MessageBoxHandler boxHandler = nullptr; // set by setMessageBoxHandler; main thread

void setMessageBoxHandler(MessageBoxHandler handler) {
    boxHandler = handler;
}

bool passMessageBoxToHandler(const char* caption, const char* text, unsigned style) {
    if (!boxHandler) return false;
    boxHandler(caption, text, style);
    return true;
}
