// The notifier thread: calls the end syncs that the mixer queued, one at a time and without the
// library lock, so a sync procedure may start, stop and free streams.
#include <mutex>

#include "sound/audio/internal.h"

namespace audio {

void runNotifier() {
    std::unique_lock<std::mutex> lock(libraryMutex);
    while (true) {
        notifierWake.wait(lock, [] { return notifierQuit || !pendingSyncs.empty(); });
        if (notifierQuit) return;
        Notification call = pendingSyncs.front();
        pendingSyncs.pop_front();
        lock.unlock();
        call.proc(call.sync, call.channel, 0, call.user);
        lock.lock();
    }
}

} // namespace audio
