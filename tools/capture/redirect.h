// Where a capture run's text goes: the demo's console (its standard output) into a file, nowhere or
// the terminal, the tool's own report kept on the real standard output; the message boxes into a
// log file.
// Depends on: POSIX, platform/headless/headless.h (the message log).
#pragma once

#include <cstdio>
#include <string>

// Sends the process's standard output, where the demo writes its console, to path (nowhere for "",
// left as it is for "-"), and sets report to the real standard output for the tool's own figures.
// False with the reason when path cannot be opened. A file's writes are watched from then on
// (stdout becomes a stream that records the first one that fails), for checkConsoleWritten.
bool redirectConsole(const std::string& path, FILE*& report, std::string& error);

// Flushes the console; false with "PATH: REASON" when a write into the --console file has failed
// (a full disk, a file size limit), so that the file does not hold the whole console.
bool checkConsoleWritten(std::string& error);

// False with "PATH: REASON" when a line could not be appended to the --messages log.
bool checkMessageLogWritten(std::string& error);

// Makes path an empty log and has the headless back-end append one line per message box to it.
// False with the reason when it cannot be written.
bool startMessageLog(const std::string& path, std::string& error);
