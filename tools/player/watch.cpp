// The content folder's watch: inotify events gathered per file until it is quiet.
#include "tools/player/watch.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

const char* const WATCHED_FOLDERS[3] = {"scene", "texture", "music"};

static const uint32_t FILE_EVENTS = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;
static const uint32_t FOLDER_GONE = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;
static const double RETRY_SECONDS = 1.0; // how often a missing folder is tried again

double watchClock() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

static void noteChange(AssetWatch& watch, const std::string& path, bool removed, double now) {
    for (WatchedChange& change : watch.pending) {
        if (change.path != path) continue;
        change.removed = removed;
        change.lastEvent = now;
        return;
    }
    watch.pending.push_back(WatchedChange{path, removed, now});
}

// Every entry of a folder that has just come to be watched counts as changed: its files may have
// been written before the watch saw them (a folder made again and filled at once).
static void noteFolderEntries(AssetWatch& watch, const char* folder, double now) {
    DIR* dir = opendir(folder);
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        noteChange(watch, std::string(folder) + "/" + entry->d_name, false, now);
    }
    closedir(dir);
}

// Watches the folders that are not watched yet and exist now; after the start (initial false),
// what a folder that appears already holds counts as changed.
static void addMissingFolders(AssetWatch& watch, double now, bool initial) {
    watch.lastRetry = now;
    for (int i = 0; i < 3; ++i) {
        if (watch.folders[i] >= 0) continue;
        watch.folders[i] =
            inotify_add_watch(watch.fd, WATCHED_FOLDERS[i], FILE_EVENTS | FOLDER_GONE | IN_ONLYDIR);
        if (watch.folders[i] >= 0 && !initial) noteFolderEntries(watch, WATCHED_FOLDERS[i], now);
    }
}

bool startWatch(AssetWatch& watch, std::string& error) {
    watch = AssetWatch{};
    watch.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch.fd < 0) {
        error = std::string("cannot watch the content folder: ") + std::strerror(errno);
        return false;
    }
    watch.buffer.resize(64 * 1024);
    addMissingFolders(watch, watchClock(), true);
    return true;
}

void stopWatch(AssetWatch& watch) {
    if (watch.fd >= 0) close(watch.fd);
    watch = AssetWatch{};
}

void pollWatch(AssetWatch& watch, double now) {
    if (watch.fd < 0) return;
    for (;;) {
        ssize_t got = read(watch.fd, watch.buffer.data(), watch.buffer.size());
        if (got <= 0) break; // EAGAIN: nothing more now
        for (ssize_t at = 0; at < got;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(watch.buffer.data() + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: every asset may have changed.
                noteChange(watch, "", false, now);
                continue;
            }
            int folder = -1;
            for (int i = 0; i < 3; ++i)
                if (watch.folders[i] == event->wd) folder = i;
            if (folder < 0) continue;
            if (event->mask & FOLDER_GONE) {
                // A folder moved away would be followed to its new name: the watch ends with it,
                // and the folder of that name is watched again once there is one.
                if (event->mask & IN_MOVE_SELF) inotify_rm_watch(watch.fd, event->wd);
                watch.folders[folder] = -1;
                continue;
            }
            if (event->len == 0 || (event->mask & IN_ISDIR)) continue;
            bool removed = (event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
            noteChange(watch, std::string(WATCHED_FOLDERS[folder]) + "/" + event->name, removed, now);
        }
    }
    bool missing = false;
    for (int folder : watch.folders) missing = missing || folder < 0;
    if (missing && now - watch.lastRetry >= RETRY_SECONDS) addMissingFolders(watch, now, false);
}

bool takeQuietChange(AssetWatch& watch, double now, WatchedChange& change) {
    for (size_t i = 0; i < watch.pending.size(); ++i) {
        if (now - watch.pending[i].lastEvent < WATCH_QUIET_SECONDS) continue;
        change = watch.pending[i];
        watch.pending.erase(watch.pending.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

bool waitForQuietChange(AssetWatch& watch, double timeout) {
    double end = watchClock() + timeout;
    for (;;) {
        double now = watchClock();
        pollWatch(watch, now);
        bool allQuiet = !watch.pending.empty();
        for (const WatchedChange& change : watch.pending)
            allQuiet = allQuiet && now - change.lastEvent >= WATCH_QUIET_SECONDS;
        if (allQuiet) return true;
        if (now >= end || watch.fd < 0) return false;
        pollfd p{watch.fd, POLLIN, 0};
        poll(&p, 1, 20);
    }
}
