// What the interactive back-end's event pump and its tests need of its dialog windows.
// Depends on nothing.
#pragma once

// Draws the frames the shown dialog still owes after input or a change of its controls; called by
// the event pump after it took SDL's events. Main thread.
void drawPendingDialogFrames();

// True while a dialog's window is being made or exists (from CreateDialogParamA to DestroyWindow, or
// to the failure of CreateDialogParamA). Main thread, and the handler of a lost display connection.
bool dialogWindowOpen();

// Dialog units to pixels in the base units of the templates' font (Tahoma 8 point: 6 x 13),
// rounded as Windows' MulDiv rounds.
int dialogUnitsToPixelsX(int units);
int dialogUnitsToPixelsY(int units);
