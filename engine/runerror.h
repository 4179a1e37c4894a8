// The run-time error report: how a scene file that cannot be opened or read (and a console write
// that fails) ends the program. Prints two lines to standard output,
//   An unhandled exception occurred at 0x%08X :
//   <kind>: <message>
// where the address is the offset of the failing call inside the executable (stable across runs),
// then ends the process with exit code 217. Exit actions registered with atexit still run.
// Depends on nothing.
#pragma once

enum class RunError {
    FileNotFound,   // "File not found"
    ReadPastEnd,    // "Read past end of file"
    OutOfMemory,    // "Out of memory"
    InvalidPointer, // "Invalid pointer operation" (a negative count)
    System,         // any other failure of the operating system; the message comes from errno
};

// codeAddress is a code address inside the failing operation, normally RUN_ERROR_ADDRESS.
// systemError is the errno value for RunError::System (ignored otherwise).
[[noreturn]] void raiseRunError(RunError error, const void* codeAddress, int systemError = 0);

// The message of the report's second line, without its kind: "File not found", "Read past end of
// file", ... (the text of strerror for RunError::System).
const char* runErrorMessage(RunError error, int systemError = 0);

// The return address of the current function: the instruction after the call to it.
#define RUN_ERROR_ADDRESS __builtin_return_address(0)
