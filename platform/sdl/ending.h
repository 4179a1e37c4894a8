// How the interactive program ends when something outside ends it: a termination signal (SIGINT,
// SIGTERM, SIGHUP) or the loss of the display connection. Internal to the interactive back-end.
//
// A termination signal closes the window in front, as the window system's close button does (the
// setup dialog then leaves as Exit, exit code 0; the demo window ends the demo, exit code 1, with
// the display mode restored). A program that does not take the close request within
// TERMINATION_GRACE_SECONDS (it is loading, a message box is open, the display server has stopped
// answering), or a second signal, ends at once with the signal's default action.
//
// A lost connection to the X server ends the process at once with the code its window's close
// would give: 0 while the setup dialog is shown, 1 otherwise. Nothing is torn down first: every
// call on a dead connection would wait for the server for ever.
// Depends on: SDL2, Xlib, platform/sdl/dialog.h.
#pragma once

const unsigned TERMINATION_GRACE_SECONDS = 2;

// Takes the termination signals from now on (those the program was started with ignored stay
// ignored, as after nohup) and tells SDL to leave them alone. Call before SDL starts any
// subsystem; later calls do nothing. Main thread.
void watchTerminationSignals();

// Once SDL's video subsystem runs on X11: a lost connection to the display server ends the process
// as said above, also when a write into the dead connection raises SIGPIPE first (unless SIGPIPE
// is ignored). Does nothing on other video drivers. Main thread.
void watchDisplayConnection();

// True once, after the first termination signal arrived: the event pump then posts WM_CLOSE to the
// window in front. Main thread.
bool takeTerminationRequest();

// The exit code of a lost display connection in the program's present state: 0 while the setup
// dialog is made or shown, 1 otherwise.
int lostDisplayExitCode();
