// The dialog manager: live dialogs and their controls' state, the control messages, and the window
// procedure of every dialog, which hands messages to the dialog procedure and does what a dialog
// does by default.
#include "platform/dialogwindow.h"

#include <memory>

#include "platform/backend.h"

// Keeps each dialog as an object found by its handle, from CreateDialogParamA until WM_DESTROY. A
// viewer's action is posted as a message, and on dispatch dialogWindowProc first updates the
// control and then sends WM_COMMAND to the dialog procedure, which reads the state back through
// SendDlgItemMessageA. That procedure may destroy the dialog, so a DialogWindow or DialogControl
// pointer must not be used after calling it; look the handle up again instead.
static std::vector<std::unique_ptr<DialogWindow>> liveDialogs; // oldest first

const BitmapResource* findBitmapResource(HINSTANCE instance, uint16_t id) {
    if (!instance) return nullptr;
    for (int i = 0; i < instance->bitmapCount; ++i)
        if (instance->bitmaps[i].id == id) return &instance->bitmaps[i];
    return nullptr;
}

// MAKEINTRESOURCEA stores the number in the pointer itself, so template 101 arrives as the pointer
// value 101 and is never dereferenced.
static const DialogTemplate* findDialogTemplate(HINSTANCE instance, LPCSTR name) {
    uintptr_t number = reinterpret_cast<uintptr_t>(name);
    if (!instance || number == 0 || number > 0xFFFF) return nullptr; // resources are numbered here
    for (int i = 0; i < instance->dialogCount; ++i)
        if (instance->dialogs[i].id == number) return instance->dialogs[i].dialog;
    return nullptr;
}

// The pointer stays good while other dialogs come and go, because the vector holds unique_ptrs and
// only those move.
DialogWindow* findDialogWindow(HWND hwnd) {
    if (!hwnd) return nullptr;
    for (const auto& d : liveDialogs)
        if (d->hwnd == hwnd) return d.get();
    return nullptr;
}

HWND frontDialogWindow() {
    return liveDialogs.empty() ? nullptr : liveDialogs.back()->hwnd;
}

// When several controls share an identifier, such as -1, the first in template order is returned.
DialogControl* findDialogControl(DialogWindow* dialog, int id) {
    if (!dialog) return nullptr;
    for (DialogControl& c : dialog->controls)
        if (c.item->id == id) return &c;
    return nullptr;
}

// The low four bits are a type number, not flags, so they are compared as a whole. The class test
// is needed too: CBS_DROPDOWNLIST is also 3 and would pass for a check box.
static bool isAutoCheckBox(const DialogControl& c) {
    return c.item->windowClass == CONTROL_CLASS_BUTTON && (c.item->style & BS_TYPEMASK) == BS_AUTOCHECKBOX;
}

// List 1000 with CBN_SELCHANGE gives 0x103E8. The mask stops a negative identifier from spilling
// into the notification bits: -1 becomes 0xFFFF.
static WPARAM commandParam(int id, WPARAM notification) {
    return (static_cast<WPARAM>(id) & 0xFFFF) | (notification << 16);
}

// Erasing the entry frees the DialogWindow, so the caller's pointer dangles afterwards.
static void forgetDialog(DialogWindow* dialog) {
    for (auto it = liveDialogs.begin(); it != liveDialogs.end(); ++it)
        if (it->get() == dialog) {
            liveDialogs.erase(it);
            return;
        }
}

// The window procedure of every dialog: the dialog procedure first, then the defaults.
static LRESULT dialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogWindow* dialog = findDialogWindow(hwnd);
    if (!dialog) return DefWindowProcA(hwnd, message, wParam, lParam);
    DLGPROC proc = dialog->proc;
    switch (message) {
    case WM_DIALOG_CLICK: {
        DialogControl* control = findDialogControl(dialog, static_cast<int>(wParam));
        if (!control || control->item->windowClass != CONTROL_CLASS_BUTTON) return 0;
        if (isAutoCheckBox(*control)) {
            // Toggled before WM_COMMAND is sent, so a procedure that asks with BM_GETCHECK sees
            // the new state.
            control->checkState = control->checkState == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
            backendDialogChanged(dialog);
        }
        proc(hwnd, WM_COMMAND, commandParam(control->item->id, BN_CLICKED), 0);
        return 0;
    }
    case WM_DIALOG_CHOOSE: {
        DialogControl* control = findDialogControl(dialog, static_cast<int>(wParam));
        if (!control || control->item->windowClass != CONTROL_CLASS_COMBOBOX) return 0;
        // Sent as a message so that the back-end is told of the change as well. A position outside
        // the list clears the selection, and WM_COMMAND still follows.
        SendDlgItemMessageA(hwnd, control->item->id, CB_SETCURSEL, static_cast<WPARAM>(lParam), 0);
        proc(hwnd, WM_COMMAND, commandParam(control->item->id, CBN_SELCHANGE), 0);
        return 0;
    }
    case WM_DESTROY:
        // The procedure goes first, while the controls can still be read; the back-end then
        // releases its window, and the object is freed last because both steps before it need it.
        proc(hwnd, message, wParam, lParam);
        backendDestroyDialog(dialog);
        forgetDialog(dialog);
        return 0;
    }
    if (proc(hwnd, message, wParam, lParam)) return 0;
    // Closing a dialog (the window manager's close button) presses its Cancel button.
    if (message == WM_CLOSE) PostMessageA(hwnd, WM_COMMAND, commandParam(IDCANCEL, BN_CLICKED), 0);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND, DLGPROC proc, LPARAM initParam) {
    const DialogTemplate* dialogTemplate = findDialogTemplate(instance, templateName);
    if (!dialogTemplate || !proc) return nullptr;
    auto dialog = std::make_unique<DialogWindow>();
    dialog->proc = proc;
    dialog->instance = instance;
    dialog->dialogTemplate = dialogTemplate;
    for (int i = 0; i < dialogTemplate->itemCount; ++i) {
        const DialogItemTemplate* item = &dialogTemplate->items[i];
        // Every control starts unchecked, with an empty list and no selection; filling them is
        // left to WM_INITDIALOG.
        DialogControl control{item, BST_UNCHECKED, {}, -1, nullptr};
        if (item->windowClass == CONTROL_CLASS_STATIC && (item->style & SS_TYPEMASK) == SS_BITMAP)
            control.bitmap = findBitmapResource(instance, item->textResource);
        dialog->controls.push_back(std::move(control));
    }
    // On failure the dialog is not yet in liveDialogs and has no handle, so the unique_ptr alone
    // cleans up.
    if (!backendCreateDialog(dialog.get())) return nullptr;
    HWND hwnd = createWindowHandle(dialogWindowProc, dialog->native);
    dialog->hwnd = hwnd;
    // Registered before WM_INITDIALOG, because the procedure's SendDlgItemMessageA and ShowWindow
    // calls find the dialog through this list. The local pointer is empty from here on.
    liveDialogs.push_back(std::move(dialog));

    proc(hwnd, WM_INITDIALOG, 0, initParam);
    if (!findDialogWindow(hwnd)) return nullptr; // destroyed by its own procedure
    if (dialogTemplate->style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

BOOL ShowWindow(HWND hwnd, int command) {
    DialogWindow* dialog = findDialogWindow(hwnd);
    if (!dialog) return 0;
    BOOL wasVisible = dialog->visible ? 1 : 0;
    // Any command other than SW_HIDE shows the dialog.
    dialog->visible = command != SW_HIDE;
    backendShowDialog(dialog);
    return wasVisible;
}

// Lower-case ASCII letters, as the list's case-insensitive search compares them.
static char foldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// An empty prefix matches every text; a text shorter than the prefix never matches.
static bool beginsWith(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || foldCase(text[i]) != foldCase(prefix[i])) return false;
    return true;
}

static LRESULT comboMessage(DialogControl& c, UINT message, WPARAM wParam, LPARAM lParam) {
    // Taken before any append, so for CB_ADDSTRING it is also the new item's position: 0 for the
    // first.
    int count = static_cast<int>(c.listItems.size());
    switch (message) {
    case CB_ADDSTRING: {
        const char* text = reinterpret_cast<const char*>(lParam);
        c.listItems.push_back(text ? text : "");
        return count;
    }
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return c.selection >= 0 ? c.selection : CB_ERR;
    case CB_SETCURSEL: {
        // The signed cast turns a -1 passed in the unsigned wParam back into -1, which clears the
        // selection.
        int position = static_cast<int>(static_cast<intptr_t>(wParam));
        c.selection = position >= 0 && position < count ? position : -1;
        return c.selection >= 0 ? c.selection : CB_ERR;
    }
    case CB_SELECTSTRING: {
        const char* prefix = reinterpret_cast<const char*>(lParam);
        if (!prefix || count == 0) return CB_ERR;
        int after = static_cast<int>(static_cast<intptr_t>(wParam));
        // With 12 items and after = 9 the search visits 10, 11, 0 and so on up to 9, so the item
        // it started from is tried last.
        int start = after >= 0 && after < count ? after + 1 : 0;
        for (int k = 0; k < count; ++k) {
            int position = (start + k) % count;
            if (beginsWith(c.listItems[static_cast<size_t>(position)], prefix)) {
                c.selection = position;
                return position;
            }
        }
        return CB_ERR;
    }
    }
    return CB_ERR;
}

static LRESULT controlMessage(DialogControl* c, UINT message, WPARAM wParam, LPARAM lParam) {
    // Decides the failure value: 0 is a valid list position, so list messages have to fail with
    // CB_ERR.
    bool comboMessageNumber = message >= CB_ADDSTRING && message <= CB_SETCURSEL;
    if (!c) return comboMessageNumber ? CB_ERR : 0;
    if (c->item->windowClass == CONTROL_CLASS_COMBOBOX) return comboMessage(*c, message, wParam, lParam);
    if (comboMessageNumber) return CB_ERR;
    if (c->item->windowClass != CONTROL_CLASS_BUTTON) return 0;
    switch (message) {
    case BM_SETCHECK:
        if ((c->item->style & BS_TYPEMASK) == BS_AUTOCHECKBOX)
            c->checkState = wParam == static_cast<WPARAM>(BST_CHECKED) ? BST_CHECKED : BST_UNCHECKED;
        return 0;
    case BM_GETCHECK:
        return c->checkState;
    }
    return 0;
}

LRESULT SendDlgItemMessageA(HWND hwnd, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogWindow* dialog = findDialogWindow(hwnd);
    // An unknown handle or identifier passes through as null, and controlMessage turns it into the
    // failure result.
    LRESULT result = controlMessage(findDialogControl(dialog, id), message, wParam, lParam);
    if (dialog && (message == BM_SETCHECK || message == CB_ADDSTRING || message == CB_SETCURSEL ||
                   message == CB_SELECTSTRING))
        backendDialogChanged(dialog);
    return result;
}

// Liveness is checked when posting; if the dialog goes before dispatch, dialogWindowProc no longer
// finds it and the click has no effect on any control.
BOOL postDialogClick(HWND dialog, int id) {
    if (!findDialogWindow(dialog)) return 0;
    return PostMessageA(dialog, WM_DIALOG_CLICK, static_cast<WPARAM>(id), 0);
}

BOOL postDialogChoice(HWND dialog, int id, int position) {
    if (!findDialogWindow(dialog)) return 0;
    return PostMessageA(dialog, WM_DIALOG_CHOOSE, static_cast<WPARAM>(id), position);
}
