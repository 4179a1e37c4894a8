// The console: the standard output of the process, driven with ANSI/VT sequences. Every function
// flushes before it returns. Main thread only.
// Depends on nothing.
#pragma once

// Fills the terminal with blanks in the current colours and puts the cursor in the top left corner.
void clearConsole();

// Moves the cursor to a 1-based column and row.
void placeConsoleCursor(int column, int row);

// Writes text (UTF-8) with no line end.
void writeConsole(const char* text);

// Writes text followed by "\r\n".
void writeConsoleLine(const char* text);
