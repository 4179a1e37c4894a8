// Stopping a recording on a signal. SIGINT, SIGTERM, SIGHUP and SIGQUIT ask it to stop: its child
// processes are killed, what it was writing is removed, one line says so, and the process ends by
// that signal, as the shell expects of a program it interrupted (SIGQUIT without a core dump).
//
// The handler only records the signal (and removes the output writer's temporaries, which the
// writer leaves to a tool with handlers of its own). The main thread looks at stopRequested() wherever it
// waits (a frame into the encoder, a child to end, the segments' progress, every presented frame) and calls
// endStopped. A watchdog thread ends the process itself STOP_GRACE_MS after the signal when the main thread
// has not done so by then (a long frame, the demo loading its files), doing the same work from the records
// below. Depends on: POSIX threads and signals, tools/capture/output.h (removing temporaries),
// tools/common/outputfiles.h.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <string>

const int STOP_GRACE_MS = 400; // how long the watchdog leaves the main thread to stop on its own

// Installs the handlers and starts the watchdog (once per process). Call before the recording
// starts anything that must be undone.
void installStopHandlers();

// A stop signal has arrived (its number is in stopSignal).
bool stopRequested();
extern volatile sig_atomic_t stopSignal; // 0, or the signal that asked to stop; written by the handler

// What a stop must undo, kept from the moment it exists until it is done with: child processes to
// kill and wait for (up to 128), temporaries to remove (removeTemporary), and the name the closing
// line gives ("clip.mp4: interrupted by SIGTERM; nothing was kept"). Any thread.
void keepChildForStop(pid_t pid);
void forgetChildForStop(pid_t pid);
void keepTemporaryForStop(const std::string& path);
void forgetTemporaryForStop(const std::string& path);
// A folder the run made that a stop removes only when nothing is in it (once its temporaries are
// gone), such as a partial folder other processes may be filling.
void keepEmptyFolderForStop(const std::string& path);
void setStopSubject(const std::string& name);

// Undoes what the records above name (children first, then the temporaries), prints the closing
// line and ends the process by the signal that asked to stop. Once only: a second caller, on
// another thread, waits for the first to end the process. Call only when stopRequested().
[[noreturn]] void endStopped();
