// What both back-ends share behind platform/backend.h: the observer of native events.
#include "platform/backend.h"

static NativeEventObserver eventObserver = nullptr; // set by setNativeEventObserver; main thread

void setNativeEventObserver(NativeEventObserver observer) {
    eventObserver = observer;
}

void observeNativeEvent(const SDL_Event* event) {
    if (eventObserver) eventObserver(event);
}
