// Dialog windows made from templates held as data, in the shape of the Windows dialog manager:
// CreateDialogParamA builds a dialog and its controls from a template of a resource module and hands
// its messages to a dialog procedure; SendDlgItemMessageA reads and sets the controls' state;
// ShowWindow shows it; DestroyWindow (platform/messages.h) ends it. The back-end draws the dialog
// and turns the viewer's clicks into posted messages, so the procedure only ever runs inside
// DispatchMessageA or a call that sends a message. Keyboard navigation is not provided.
// Main thread only.
// Depends on: platform/wintypes.h, platform/messages.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/wintypes.h"

typedef intptr_t INT_PTR;
typedef const char* LPCSTR;
// A dialog procedure: TRUE for a message it handled, FALSE to leave it to the dialog manager.
typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Window and control styles, as Windows numbers them.
const uint32_t WS_POPUP = 0x80000000u;
const uint32_t WS_CHILD = 0x40000000u;
const uint32_t WS_VISIBLE = 0x10000000u;
const uint32_t WS_CAPTION = 0x00C00000u;
const uint32_t WS_BORDER = 0x00800000u;
const uint32_t WS_VSCROLL = 0x00200000u;
const uint32_t WS_TABSTOP = 0x00010000u;
const uint32_t WS_EX_STATICEDGE = 0x00020000u;
const uint32_t DS_SETFONT = 0x0040u;
const uint32_t DS_CENTER = 0x0800u;
const uint32_t BS_PUSHBUTTON = 0x0000u;
const uint32_t BS_DEFPUSHBUTTON = 0x0001u;
const uint32_t BS_AUTOCHECKBOX = 0x0003u;
const uint32_t BS_TYPEMASK = 0x000Fu;
const uint32_t BS_PUSHLIKE = 0x1000u;
const uint32_t BS_FLAT = 0x8000u;
const uint32_t CBS_DROPDOWNLIST = 0x0003u;
const uint32_t SS_BITMAP = 0x000Eu;
const uint32_t SS_TYPEMASK = 0x001Fu;
const uint32_t SS_SUNKEN = 0x1000u;

// Control classes by the ordinals of extended dialog templates.
const uint16_t CONTROL_CLASS_BUTTON = 0x0080;
const uint16_t CONTROL_CLASS_STATIC = 0x0082;
const uint16_t CONTROL_CLASS_COMBOBOX = 0x0085;

// Control messages, results and notifications.
const UINT BM_GETCHECK = 0x00F0;
const UINT BM_SETCHECK = 0x00F1;
const UINT CB_ADDSTRING = 0x0143;
const UINT CB_GETCOUNT = 0x0146;
const UINT CB_GETCURSEL = 0x0147;
const UINT CB_SELECTSTRING = 0x014D;
const UINT CB_SETCURSEL = 0x014E;
const LRESULT BST_UNCHECKED = 0;
const LRESULT BST_CHECKED = 1;
const LRESULT CB_ERR = -1;
const WPARAM BN_CLICKED = 0;    // high 16 bits of WM_COMMAND's wParam
const WPARAM CBN_SELCHANGE = 1; // high 16 bits of WM_COMMAND's wParam
const int IDCANCEL = 2;         // the control a dialog's WM_CLOSE presses

const int SW_HIDE = 0;
const int SW_SHOW = 5;

// What the back-ends post to a dialog for the viewer's actions; the dialog manager applies them to
// the control when the message is dispatched and then sends WM_COMMAND to the dialog procedure.
const UINT WM_DIALOG_CLICK = 0x7F00;  // wParam control identifier: a button was clicked
const UINT WM_DIALOG_CHOOSE = 0x7F01; // wParam control identifier, lParam list position picked

// One control of a dialog template; positions and sizes in dialog units.
struct DialogItemTemplate {
    uint32_t exStyle;
    uint32_t style;
    int16_t x, y, cx, cy;
    int32_t id;            // -1 for controls that send nothing
    uint16_t windowClass;  // CONTROL_CLASS_*
    const char* text;      // the control's text; null when textResource names a resource
    uint16_t textResource; // statics with SS_BITMAP: the bitmap resource shown; 0 otherwise
};

// A dialog template in the extended format; positions and sizes in dialog units.
struct DialogTemplate {
    uint16_t language; // the resource's language, e.g. 0x040E
    uint32_t exStyle;
    uint32_t style;
    int16_t x, y, cx, cy;
    const char* caption;
    uint16_t pointSize; // DS_SETFONT: the font's size in points and its typeface
    const char* typeface;
    const DialogItemTemplate* items; // in tab order
    int itemCount;
};

// A 24-bit bitmap resource, RGB bytes, top row first.
struct BitmapResource {
    uint16_t id;
    int32_t width, height;
    const uint8_t* rgb; // width * height * 3 bytes
};

struct DialogResource {
    uint16_t id;
    const DialogTemplate* dialog;
};

// The resources of a program module; a module handle points to one.
struct ResourceModule {
    const DialogResource* dialogs;
    int dialogCount;
    const BitmapResource* bitmaps;
    int bitmapCount;
};
typedef const ResourceModule* HINSTANCE;

// A resource named by its number, as Windows passes it where a name is expected.
inline LPCSTR MAKEINTRESOURCEA(uint16_t id) {
    return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id));
}

// The bitmap resource `id` of the module; null when it has none.
const BitmapResource* findBitmapResource(HINSTANCE instance, uint16_t id);

// One control of a live dialog with its state.
struct DialogControl {
    const DialogItemTemplate* item;
    LRESULT checkState;                 // buttons: BST_UNCHECKED or BST_CHECKED
    std::vector<std::string> listItems; // combo boxes: the items, in list order
    int selection;                      // combo boxes: the selected position, -1 for none
    const BitmapResource* bitmap;       // statics with SS_BITMAP: the picture, null when missing
};

// A live dialog: made by CreateDialogParamA, forgotten when it is destroyed.
struct DialogWindow {
    HWND hwnd;
    DLGPROC proc;
    HINSTANCE instance;
    const DialogTemplate* dialogTemplate;
    std::vector<DialogControl> controls; // in template order
    bool visible;                        // shown with ShowWindow
    void* native;                        // the back-end's window (an SDL_Window*), or null
};

// Makes the dialog of template `templateName` (MAKEINTRESOURCEA(number)) from the module's resources,
// hidden unless the template has WS_VISIBLE, sends WM_INITDIALOG (wParam 0, lParam initParam) to
// proc, and returns the dialog. Null when the module has no such template, when the back-end cannot
// make the window (no display), or when the procedure destroyed the dialog during WM_INITDIALOG.
// parent is not used: dialogs are top-level windows.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam);

// Sends a control message to control `id` of the dialog and returns its result:
//   BM_SETCHECK      wParam BST_*; buttons only; returns 0
//   BM_GETCHECK      the button's BST_* state (push buttons: BST_UNCHECKED)
//   CB_ADDSTRING     lParam a zero-terminated text, appended; returns its position
//   CB_GETCOUNT      the number of items
//   CB_SELECTSTRING  selects the first item that begins with the text of lParam, ignoring ASCII
//                    case, searching from the item after position wParam (-1: from the start) and
//                    wrapping round; returns its position, or CB_ERR and keeps the selection
//   CB_SETCURSEL     selects position wParam; out of range (or -1) clears the selection and
//                    returns CB_ERR, else returns the position
//   CB_GETCURSEL     the selected position, or CB_ERR when none is selected
// Other messages, a control of another class, an unknown dialog or control: 0 (combo box messages:
// CB_ERR).
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

// Shows (SW_SHOW) or hides (SW_HIDE) a dialog. Returns nonzero when it was visible before. Windows
// that are not dialogs are left alone (0).
BOOL ShowWindow(HWND hwnd, int command);

// The live dialog of a handle; null when hwnd is not one.
DialogWindow* findDialogWindow(HWND hwnd);

// The most recently made dialog that still exists; null when none.
HWND frontDialogWindow();

// The control of a dialog with identifier id; null when it has none.
DialogControl* findDialogControl(DialogWindow* dialog, int id);

// The viewer's actions, as the back-ends report them: posts WM_DIALOG_CLICK or WM_DIALOG_CHOOSE.
// When dispatched, a click toggles a BS_AUTOCHECKBOX button and sends WM_COMMAND (id, BN_CLICKED);
// a choice selects the list position (out of range: none) and sends WM_COMMAND (id,
// CBN_SELCHANGE). Returns 0 when the dialog is not live or the queue is full.
BOOL postDialogClick(HWND dialog, int id);
BOOL postDialogChoice(HWND dialog, int id, int position);
