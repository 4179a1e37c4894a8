// Message boxes: a caption, a text and an OK button; returns when the viewer dismisses the box.
// Implemented by each back-end: the interactive one shows a real box (and writes caption and text
// to standard error when no display is there); the headless and the null one answer at once and
// record it.
// Texts are UTF-8; callers convert Windows-1250 bytes from data files first (engine/text.h).
#pragma once

const unsigned MB_OK = 0x00;
const unsigned MB_ICONERROR = 0x10;

// Shows the box and waits for OK. style is MB_OK or MB_ICONERROR. Main thread only.
void showMessageBox(const char* caption, const char* text, unsigned style);

// A program that shows the boxes its own way (in its window, say) hands them to a handler: while one
// is set, showMessageBox calls it and returns at once, showing and recording nothing itself. Null:
// the back-end shows them again. Main thread.
typedef void (*MessageBoxHandler)(const char* caption, const char* text, unsigned style);
void setMessageBoxHandler(MessageBoxHandler handler);

// For the back-ends: hands the box to the handler set; false when there is none.
bool passMessageBoxToHandler(const char* caption, const char* text, unsigned style);
