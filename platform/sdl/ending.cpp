// The interactive program's ending from outside: termination signals and a lost display connection.
#include "platform/sdl/ending.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/sdl/dialog.h"

static volatile sig_atomic_t terminationSignal = 0; // the first termination signal, 0 before one;
                                                    // written by the handler on any thread
static bool terminationTaken = false;               // takeTerminationRequest said so; main thread
static bool signalsWatched = false;                 // main thread

static const int TERMINATION_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Ends the process with sig's default action, so that its parent sees the signal. Safe in a
// signal handler.
static void endBySignal(int sig) {
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

// The first signal asks for the close and gives the program the grace period to take it; a
// second one does not wait.
static void onTerminationSignal(int sig) {
    if (terminationSignal != 0) endBySignal(sig);
    terminationSignal = sig;
    alarm(TERMINATION_GRACE_SECONDS);
}

static void onGraceOver(int) {
    endBySignal(terminationSignal);
}

// Installs handler for sig; a signal the program was started with ignored (as after nohup) stays
// ignored unless always. File reads under way go on as if nothing happened (SA_RESTART).
static void takeSignal(int sig, void (*handler)(int), bool always) {
    struct sigaction old;
    if (!always && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = handler;
    sigaction(sig, &action, nullptr);
}

void watchTerminationSignals() {
    if (signalsWatched) return;
    signalsWatched = true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    for (int sig : TERMINATION_SIGNALS) takeSignal(sig, onTerminationSignal, false);
    takeSignal(SIGALRM, onGraceOver, true);
}

bool takeTerminationRequest() {
    if (terminationSignal == 0 || terminationTaken) return false;
    terminationTaken = true;
    return true;
}

int lostDisplayExitCode() {
    return dialogWindowOpen() ? 0 : 1;
}

// Xlib calls this when the connection is gone; returning would let Xlib call exit(), whose exit
// actions would wait on the dead connection.
static int onDisplayLost(Display*) {
    static const char TEXT[] = "The connection to the display was lost.\n";
    ssize_t written = write(STDERR_FILENO, TEXT, sizeof TEXT - 1);
    (void)written;
    _exit(lostDisplayExitCode());
}

// A write into a connection whose other end is gone raises SIGPIPE before Xlib sees the error, so
// a display that goes away can end the program by that signal instead of onDisplayLost. A broken
// standard output or error keeps the signal's own ending; any other is the display's socket.
static void onBrokenPipe(int sig) {
    pollfd streams[2] = {{STDOUT_FILENO, POLLOUT, 0}, {STDERR_FILENO, POLLOUT, 0}};
    if (poll(streams, 2, 0) > 0 && ((streams[0].revents | streams[1].revents) & (POLLERR | POLLHUP)))
        endBySignal(sig);
    onDisplayLost(nullptr);
}

void watchDisplayConnection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    XSetIOErrorHandler(onDisplayLost);
    takeSignal(SIGPIPE, onBrokenPipe, false);
}
