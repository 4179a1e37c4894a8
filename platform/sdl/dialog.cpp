// Dialog windows of the interactive back-end.
#include "platform/backend.h"
#include "platform/dialogwindow.h"

bool backendCreateDialog(DialogWindow* dialog) {
    dialog->native = nullptr;
    return false;
}

void backendShowDialog(DialogWindow*) {}

void backendDestroyDialog(DialogWindow* dialog) {
    dialog->native = nullptr;
}
