// The setup dialog shown before anything else: the viewer picks one of twelve screen modes and
// window or fullscreen, then starts the demo or leaves. The choice is left in displaySettings.
// Depends on: platform/dialogwindow.h (the dialog manager it runs on), platform/resources.h.
#pragma once

#include <cstdint>

#include "platform/dialogwindow.h"

struct DisplaySettings {
    int32_t width;      // pixels, of the screen mode or the whole window
    int32_t height;     // pixels
    int32_t bits;       // colour depth: 16 or 32
    uint8_t fullscreen; // 1: switch the display mode and draw fullscreen; 0: a window
};
// Starts 640, 480, 32, windowed; written by the dialog procedure when "Start" is pressed, read by
// the start-up. Main thread.
extern DisplaySettings displaySettings;

// The dialog's state, both clear at program start; written by its procedure. Main thread.
extern uint8_t setupStartChosen;    // 1 once "Start" was pressed
extern uint8_t setupDialogFinished; // 1 once "Start" or "Exit" was pressed

// Control identifiers of template 101.
const int SETUP_START = 1;
const int SETUP_EXIT = 2;
const int SETUP_MODE_LIST = 1000;
const int SETUP_FULLSCREEN = 1001;
const int SETUP_TITLE_PICTURE = -1;

const uint16_t SETUP_DIALOG_TEMPLATE = 101;
const uint16_t SETUP_TITLE_BITMAP = 111;

// The program's resources: dialog template 101 and bitmap 111, the title picture.
extern const ResourceModule programResources;

// One row of the mode list; the position in the list selects the row.
struct SetupMode {
    const char* text;
    int32_t width, height, bits;
};
const int SETUP_MODE_COUNT = 12;
extern const SetupMode setupModes[SETUP_MODE_COUNT]; // all 16-bit modes first

// The dialog procedure of template 101: WM_INITDIALOG fills the list and shows the dialog,
// WM_COMMAND from "Start" stores the choice in displaySettings, "Start" and "Exit" destroy it.
INT_PTR setupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Shows the dialog and runs its message loop until "Start" (true: displaySettings holds the
// choice) or "Exit" (false). Ends the program with exit code 0 when the dialog cannot be made
// (after the box "Failed: CreateDialog()." captioned "Jajaj!...") or when WM_QUIT arrives.
bool runSetupDialog();
