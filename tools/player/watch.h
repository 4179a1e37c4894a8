// kavrios-player's watch on the content folder: inotify on scene/, texture/ and music/, each file's
// changes gathered until it has been quiet for a moment (an editor or a copy that writes in several
// steps gives one change), then handed out as that file's path. A folder that is missing, or
// removed or moved away while watched, is watched again once there is one of its name, and the
// files it holds then count as changed.
// Depends on: inotify (Linux). Main thread.
#pragma once

#include <string>
#include <vector>

const double WATCH_QUIET_SECONDS = 0.15; // a change is handed out once its file is this quiet

struct WatchedChange {
    std::string path; // "scene/part1.ksf", relative to the content folder; "" when events were
                      // lost (the queue overflowed) and any file may have changed
    bool removed;     // the file was deleted or moved away, rather than written
    double lastEvent; // monotonic seconds of its latest event
};

struct AssetWatch {
    int fd = -1;                        // the inotify descriptor; -1 when the watch could not start
    int folders[3] = {-1, -1, -1};      // watch descriptor of scene/, texture/, music/; -1 none
    double lastRetry = 0;               // when missing folders were last tried
    std::vector<WatchedChange> pending; // changes not yet handed out, one per path
    std::vector<char> buffer;           // the events read
};

// The three folders watched, relative to the content folder.
extern const char* const WATCHED_FOLDERS[3];

// Starts watching the folders of the working directory; false with the reason when inotify cannot
// start (a folder that is missing is not an error: it is watched once it appears).
bool startWatch(AssetWatch& watch, std::string& error);
void stopWatch(AssetWatch& watch);

// Reads what happened since the last call, never waiting. A file's change counts when it was
// written and closed (IN_CLOSE_WRITE), moved in (IN_MOVED_TO), or deleted or moved away.
void pollWatch(AssetWatch& watch, double now);

// The first change whose file has been quiet for WATCH_QUIET_SECONDS at now, taken off the list;
// false when none is ready.
bool takeQuietChange(AssetWatch& watch, double now, WatchedChange& change);

// Waits up to timeout seconds until changes have come and every one of them is ready (for scripted
// runs: a burst of changes, a folder removed file by file, is then taken whole); true when they are.
bool waitForQuietChange(AssetWatch& watch, double timeout);

// Monotonic seconds.
double watchClock();
