// The setup dialog: template 101 and its resources, the dialog procedure and the message loop that
// runs it.
#include "platform/dialog.h"

#include <cstdlib>

#include "platform/messagebox.h"
#include "platform/resources.h"

// Shows the setup dialog and leaves the viewer's choice in shared variables. runSetupDialog
// creates the dialog from programResources, which sends WM_INITDIALOG to setupDialogProc before
// any message is dispatched, and then pumps messages. The procedure and the loop talk through
// setupStartChosen and setupDialogFinished: the procedure sets them while a message is dispatched,
// and the loop looks at them once the queue is empty. Leaving through "Exit" does not touch
// displaySettings.
DisplaySettings displaySettings = {640, 480, 32, 0};
uint8_t setupStartChosen = 0;
uint8_t setupDialogFinished = 0;

// WM_INITDIALOG adds the rows in this order, so row and list position agree: position 9 is 640x480
// at 32 bits. With fewer rows than SETUP_MODE_COUNT the rest would be zero-filled and show up as
// empty list entries.
const SetupMode setupModes[SETUP_MODE_COUNT] = {
    {"320x240 16bit", 320, 240, 16}, {"400x300 16bit", 400, 300, 16}, {"512x384 16bit", 512, 384, 16},
    {"640x480 16bit", 640, 480, 16}, {"800x600 16bit", 800, 600, 16}, {"1024x768 16bit", 1024, 768, 16},
    {"320x240 32bit", 320, 240, 32}, {"400x300 32bit", 400, 300, 32}, {"512x384 32bit", 512, 384, 32},
    {"640x480 32bit", 640, 480, 32}, {"800x600 32bit", 800, 600, 32}, {"1024x768 32bit", 1024, 768, 32},
};

// Template 101: the controls in tab order, positions and sizes in dialog units.
static const DialogItemTemplate setupDialogItems[] = {
    {0, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | BS_FLAT | WS_TABSTOP, 8, 62, 50, 14, SETUP_START,
     CONTROL_CLASS_BUTTON, "Start", 0},
    {0, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_FLAT | WS_TABSTOP, 131, 62, 50, 14, SETUP_EXIT,
     CONTROL_CLASS_BUTTON, "Exit", 0},
    // The height includes the dropped list.
    {WS_EX_STATICEDGE, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 59, 63, 70, 49,
     SETUP_MODE_LIST, CONTROL_CLASS_COMBOBOX, "", 0},
    {0, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | BS_PUSHLIKE | BS_FLAT | WS_TABSTOP, 7, 1, 175, 14,
     SETUP_FULLSCREEN, CONTROL_CLASS_BUTTON, "Fullscreen", 0},
    {0, WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_SUNKEN | WS_BORDER, 7, 18, 174, 43, SETUP_TITLE_PICTURE,
     CONTROL_CLASS_STATIC, nullptr, SETUP_TITLE_BITMAP},
};

// Centred on the screen, no system menu (so no close box), not visible when made.
static const DialogTemplate setupDialogTemplate = {
    0x040E,
    0,
    WS_POPUP | WS_CAPTION | DS_SETFONT | DS_CENTER,
    0,
    0,
    187,
    82,
    "VALDR!ON",
    8,
    "TAHOMA",
    setupDialogItems,
    static_cast<int>(sizeof setupDialogItems / sizeof setupDialogItems[0]),
};

static const DialogResource programDialogs[] = {{SETUP_DIALOG_TEMPLATE, &setupDialogTemplate}};
static const BitmapResource programBitmaps[] = {{SETUP_TITLE_BITMAP, 256, 64, dialogTitlePicture}};
// The two counts are written by hand and must match the lengths of programDialogs and
// programBitmaps, because the lookups trust them.
const ResourceModule programResources = {programDialogs, 1, programBitmaps, 1};

// WM_COMMAND carries the control identifier in the low 16 bits and the notification above. A pick
// in the list arrives as 66536 (1 << 16 | 1000), which gives 1000 here and matches no case in the
// procedure.
static WPARAM loWord(WPARAM w) {
    return w & 0xFFFF;
}

INT_PTR setupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SendDlgItemMessageA(dialog, SETUP_FULLSCREEN, BM_SETCHECK, 0, 0);
        for (const SetupMode& mode : setupModes)
            SendDlgItemMessageA(dialog, SETUP_MODE_LIST, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(mode.text));
        // Must follow the loop above, as an empty list has nothing to select. The -1 starts the
        // search at the first row, and the text has to match the start of a row in setupModes;
        // this one selects position 9.
        SendDlgItemMessageA(dialog, SETUP_MODE_LIST, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>("640x480 32bit"));
        // The template lacks WS_VISIBLE, so without this call the dialog would stay hidden.
        ShowWindow(dialog, SW_SHOW);
        return 1;
    case WM_COMMAND:
        switch (loWord(wParam)) {
        case SETUP_START: {
            // The controls are read before DestroyWindow, since their state goes away with the
            // dialog.
            displaySettings.fullscreen =
                SendDlgItemMessageA(dialog, SETUP_FULLSCREEN, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
            LRESULT position = SendDlgItemMessageA(dialog, SETUP_MODE_LIST, CB_GETCURSEL, 0, 0);
            // With nothing selected the position is CB_ERR (-1), and the size and depth already in
            // displaySettings stay.
            if (position >= 0 && position < SETUP_MODE_COUNT) {
                displaySettings.width = setupModes[position].width;
                displaySettings.height = setupModes[position].height;
                displaySettings.bits = setupModes[position].bits;
            }
            setupStartChosen = 1;
            setupDialogFinished = 1;
            DestroyWindow(dialog);
            return 1;
        }
        // setupStartChosen stays 0, which makes runSetupDialog return false.
        case SETUP_EXIT:
            setupDialogFinished = 1;
            DestroyWindow(dialog);
            return 1;
        }
        return 0;
    }
    return 0;
}

bool runSetupDialog() {
    HWND dialog = CreateDialogParamA(&programResources, MAKEINTRESOURCEA(SETUP_DIALOG_TEMPLATE), nullptr,
                                     setupDialogProc, 0);
    if (!dialog) {
        showMessageBox("Jajaj!...", "Failed: CreateDialog().", MB_ICONERROR);
        std::exit(0);
    }
    // Messages go to their windows as they are: no dialog keyboard handling, so Tab, Enter and
    // Escape neither move the focus nor press a button.
    MSG msg;
    for (;;) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            // GetMessageA returns 0 for WM_QUIT, which ends the whole program here, not just the
            // dialog.
            if (!GetMessageA(&msg, nullptr, 0, 0)) std::exit(0);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Tested after the queue is drained and before waiting: once the dialog is gone,
        // WaitMessage could block with no further message to wake it.
        if (setupDialogFinished) break;
        WaitMessage();
    }
    return setupStartChosen != 0;
}
