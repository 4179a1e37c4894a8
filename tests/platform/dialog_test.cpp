// The setup dialog through the dialog manager on the headless back-end: its procedure driven by
// scripted clicks and list choices through runSetupDialog's own message loop, the control
// messages it relies on, and the ways the dialog ends the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/dialogwindow.h"
#include "platform/headless/headless.h"
#include "platform/messages.h"
#include "platform/resources.h"

namespace {

// Drives the setup dialog and its controls with scripted input and checks the settings, flags and
// control state left behind. The session table queues the viewer's steps first and then calls
// runSetupDialog, whose own loop consumes them; the list tests create the dialog with a procedure
// that handles nothing and send control messages directly. The message queue, headless records,
// displaySettings and the two setup flags are shared by the whole process, so resetDialogState
// puts them back before a scenario begins.
void drainQueue() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// The default argument is the mode the program starts in. The queue is drained too, because a
// leftover WM_QUIT would make the next runSetupDialog end the process.
void resetDialogState(DisplaySettings settings = {640, 480, 32, 0}) {
    resetHeadlessRecords();
    drainQueue();
    displaySettings = settings;
    setupStartChosen = 0;
    setupDialogFinished = 0;
}

TEST(SetupDialog, StartsWithWindowed640x480x32AndOpensOnIt) {
    // These read the globals' initial values, so they must come before resetDialogState overwrites
    // them.
    EXPECT_EQ(displaySettings.width, 640);
    EXPECT_EQ(displaySettings.height, 480);
    EXPECT_EQ(displaySettings.bits, 32);
    EXPECT_EQ(displaySettings.fullscreen, 0);
    EXPECT_EQ(setupStartChosen, 0);
    EXPECT_EQ(setupDialogFinished, 0);

    resetDialogState();
    HWND dialog = CreateDialogParamA(&programResources, MAKEINTRESOURCEA(101), nullptr, setupDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    DialogWindow* d = findDialogWindow(dialog);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->visible); // shown by WM_INITDIALOG
    EXPECT_EQ(std::string(d->dialogTemplate->caption), "VALDR!ON");
    EXPECT_EQ(SendDlgItemMessageA(dialog, 1001, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // The six 16-bit modes fill positions 0 to 5 and the 32-bit ones 6 to 11; 640x480 is fourth in
    // its group, so 6 + 3 = 9.
    EXPECT_EQ(SendDlgItemMessageA(dialog, 1000, CB_GETCURSEL, 0, 0), 9);
    const std::vector<std::string> expected = {"320x240 16bit", "400x300 16bit", "512x384 16bit",
                                               "640x480 16bit", "800x600 16bit", "1024x768 16bit",
                                               "320x240 32bit", "400x300 32bit", "512x384 32bit",
                                               "640x480 32bit", "800x600 32bit", "1024x768 32bit"};
    EXPECT_EQ(findDialogControl(d, 1000)->listItems, expected);
    // The title picture is bitmap 111 of the program's resources.
    const DialogControl* picture = findDialogControl(d, -1);
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->bitmap, nullptr);
    EXPECT_EQ(picture->bitmap->width, 256);
    EXPECT_EQ(picture->bitmap->height, 64);
    EXPECT_EQ(picture->bitmap->rgb, dialogTitlePicture);
    EXPECT_TRUE(DestroyWindow(dialog));
    EXPECT_EQ(findDialogWindow(dialog), nullptr);
    EXPECT_EQ(frontDialogWindow(), nullptr);
}

// One scripted session: what the viewer does, in order, and what the dialog leaves behind.
struct DialogStep {
    // CLOSE needs no value, and its case passes 0.
    enum Kind { SELECT, CLICK, CLOSE, KEY } kind;
    int value; // list position, control identifier or virtual key
};

// The settings in before are in place when the dialog opens; started is the expected result of
// runSetupDialog, and after is what displaySettings must hold once it returns.
struct DialogCase {
    const char* name;
    DisplaySettings before;
    std::vector<DialogStep> steps;
    bool started;
    DisplaySettings after;
};

// Button 1 is Start, 2 is Exit and 1001 the fullscreen box; SELECT takes a list position, so 5
// means 1024x768 16bit and 12 is one past the end. The box opens unchecked whatever before says,
// which is why a fullscreen setting of 1 becomes 0 when Start is clicked without touching it.
const DialogCase dialogCases[] = {
    {"Start at once", {640, 480, 32, 0}, {{DialogStep::CLICK, 1}}, true, {640, 480, 32, 0}},
    {"Fullscreen and 1024x768 16bit",
     {640, 480, 32, 0},
     {{DialogStep::CLICK, 1001}, {DialogStep::SELECT, 5}, {DialogStep::CLICK, 1}},
     true,
     {1024, 768, 16, 1}},
    {"Exit after choosing leaves the settings alone",
     {640, 480, 32, 0},
     {{DialogStep::SELECT, 11}, {DialogStep::CLICK, 1001}, {DialogStep::CLICK, 2}},
     false,
     {640, 480, 32, 0}},
    {"Fullscreen set and cleared again is windowed",
     {640, 480, 32, 0},
     {{DialogStep::CLICK, 1001}, {DialogStep::SELECT, 4}, {DialogStep::CLICK, 1001}, {DialogStep::CLICK, 1}},
     true,
     {800, 600, 16, 0}},
    {"No selection keeps the mode, fullscreen still comes from the button",
     {1024, 768, 16, 1},
     {{DialogStep::SELECT, -1}, {DialogStep::CLICK, 1}},
     true,
     {1024, 768, 16, 0}},
    {"A position past the list is no selection",
     {512, 384, 16, 0},
     {{DialogStep::SELECT, 12}, {DialogStep::CLICK, 1001}, {DialogStep::CLICK, 1}},
     true,
     {512, 384, 16, 1}},
    {"Only what happened before Start counts",
     {640, 480, 32, 0},
     {{DialogStep::SELECT, 3}, {DialogStep::CLICK, 1}, {DialogStep::SELECT, 11}, {DialogStep::CLICK, 1001}},
     true,
     {640, 480, 16, 0}},
    {"Tab, Enter and Escape do nothing",
     {640, 480, 32, 0},
     {{DialogStep::KEY, static_cast<int>(VK_TAB)},
      {DialogStep::KEY, static_cast<int>(VK_RETURN)},
      {DialogStep::KEY, static_cast<int>(VK_ESCAPE)},
      {DialogStep::SELECT, 0},
      {DialogStep::CLICK, 1}},
     true,
     {320, 240, 16, 0}},
    {"The window manager's close button leaves as Exit does",
     {640, 480, 32, 0},
     {{DialogStep::CLICK, 1001}, {DialogStep::SELECT, 1}, {DialogStep::CLOSE, 0}},
     false,
     {640, 480, 32, 0}},
    {"Clicks on the list and the picture send nothing that ends the dialog",
     {640, 480, 32, 0},
     {{DialogStep::CLICK, 1000}, {DialogStep::CLICK, -1}, {DialogStep::CLICK, 7}, {DialogStep::CLICK, 2}},
     false,
     {640, 480, 32, 0}},
};

// Cases share one process, so each round resets first. That matters after the case that clicks
// Start early, where the loop ends with two steps still scripted.
TEST(SetupDialog, ScriptedViewerThroughTheMessageLoop) {
    for (const DialogCase& c : dialogCases) {
        SCOPED_TRACE(c.name);
        resetDialogState(c.before);
        // Scripted before the dialog exists, as a capture run does: delivered once it is there.
        for (const DialogStep& s : c.steps) {
            switch (s.kind) {
            case DialogStep::SELECT:
                queueHeadlessDialogSelect(s.value);
                break;
            case DialogStep::CLICK:
                queueHeadlessDialogClick(s.value);
                break;
            case DialogStep::CLOSE:
                queueHeadlessClose();
                break;
            case DialogStep::KEY:
                queueHeadlessKey(static_cast<WPARAM>(s.value));
                break;
            }
        }
        EXPECT_EQ(runSetupDialog(), c.started);
        EXPECT_EQ(displaySettings.width, c.after.width);
        EXPECT_EQ(displaySettings.height, c.after.height);
        EXPECT_EQ(displaySettings.bits, c.after.bits);
        EXPECT_EQ(displaySettings.fullscreen, c.after.fullscreen);
        // Start and Exit both finish the dialog; setupStartChosen is what tells them apart.
        EXPECT_EQ(setupStartChosen, c.started ? 1 : 0);
        EXPECT_EQ(setupDialogFinished, 1);
        EXPECT_EQ(frontDialogWindow(), nullptr); // gone before runSetupDialog returns
    }
    resetDialogState();
}

TEST(SetupDialogDeathTest, QuitMessageWhileOpenEndsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process. Had runSetupDialog returned, the code would be 99, so a
    // plain return cannot pass for the expected exit with 0.
    EXPECT_EXIT(
        {
            resetDialogState();
            queueHeadlessDialogSelect(5);
            PostQuitMessage(0);
            runSetupDialog();
            std::exit(99); // not reached
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SetupDialogDeathTest, NoDialogShowsTheBoxAndEndsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Three exit codes separate the outcomes: 0 is expected, 99 means runSetupDialog returned, and
    // 98 comes from the atexit handler when the recorded box is wrong. The handler uses _Exit
    // because calling exit again during exit is undefined. The anchored pattern also demands that
    // the box line be the whole of standard error.
    EXPECT_EXIT(
        {
            resetDialogState();
            setHeadlessFailStep("CreateDialog");
            std::atexit([] {
                // The box is an error box; a different one would show up in the text below.
                if (headlessMessageBoxes.size() != 1 || headlessMessageBoxes[0].style != 0x10) std::_Exit(98);
            });
            runSetupDialog();
            std::exit(99); // not reached
        },
        ::testing::ExitedWithCode(0), "^\\[message box\\] Jajaj!\\.\\.\\.: Failed: CreateDialog\\(\\)\\.\n$");
}

// A procedure that handles nothing, to read the manager's own behaviour.
INT_PTR passiveProc(HWND, UINT, WPARAM, LPARAM) {
    // Zero reports the message as not handled. Nothing fills the list on WM_INITDIALOG either, so
    // it starts empty.
    return 0;
}

// Gives every test a fresh dialog whose list holds alpha, Beta, beta2 and gamma at positions 0 to
// 3. Beta and beta2 share a prefix apart from case, so a search has two candidates to choose
// between.
struct ListFixture : ::testing::Test {
    HWND dialog = nullptr;
    void SetUp() override {
        resetDialogState();
        dialog = CreateDialogParamA(&programResources, MAKEINTRESOURCEA(101), nullptr, passiveProc, 0);
        ASSERT_NE(dialog, nullptr);
        for (const char* item : {"alpha", "Beta", "beta2", "gamma"})
            SendDlgItemMessageA(dialog, 1000, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
    // The queue is drained after the window is destroyed, so that messages left by the destruction
    // go as well.
    void TearDown() override {
        DestroyWindow(dialog);
        drainQueue();
    }
    LRESULT send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendDlgItemMessageA(dialog, id, message, wParam, lParam);
    }
};

// The search begins one past the given position and wraps. For "beta" after 2 it tries gamma at 3,
// alpha at 0, then Beta at 1, and stops there before coming back round to beta2.
TEST_F(ListFixture, SelectStringFindsAPrefixAfterTheStartAndWraps) {
    struct Case {
        const char* prefix;
        // Signed so that -1, meaning a search from the top, can be written plainly; it is cast to
        // WPARAM when sent.
        intptr_t after;
        LRESULT found;
    };
    const Case cases[] = {
        {"b", -1, 1},    // the first item that begins with it, any case
        {"B", 1, 2},     // searching from the item after position 1
        {"beta", 2, 1},  // past the end, round to the top
        {"ALPHA", 3, 0}, // from the last item round to the first
        {"", -1, 0},     // the empty prefix matches the first item
        {"gammas", -1, CB_ERR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        // No case expects to find position 3, so a selection still at 3 afterwards can only mean a
        // miss.
        send(1000, CB_SETCURSEL, 3);
        EXPECT_EQ(
            send(1000, CB_SELECTSTRING, static_cast<WPARAM>(c.after), reinterpret_cast<LPARAM>(c.prefix)),
            c.found);
        EXPECT_EQ(send(1000, CB_GETCURSEL), c.found == CB_ERR ? 3 : c.found); // a miss keeps it
    }
}

TEST_F(ListFixture, SetCurSelOutOfRangeClearsTheSelection) {
    EXPECT_EQ(send(1000, CB_GETCURSEL), CB_ERR); // nothing selected at first
    EXPECT_EQ(send(1000, CB_GETCOUNT), 4);
    EXPECT_EQ(send(1000, CB_SETCURSEL, 2), 2);
    // With four items the last valid position is 3. Position 2 was selected just before, so the
    // next check shows the selection being cleared and not merely left unset.
    EXPECT_EQ(send(1000, CB_SETCURSEL, 4), CB_ERR);
    EXPECT_EQ(send(1000, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(send(1000, CB_SETCURSEL, 1), 1);
    // Passing -1 clears the selection on purpose, yet the result is CB_ERR here too, so the return
    // value alone does not tell a request to clear from a bad position.
    EXPECT_EQ(send(1000, CB_SETCURSEL, static_cast<WPARAM>(-1)), CB_ERR);
    EXPECT_EQ(send(1000, CB_GETCURSEL), CB_ERR);
}

TEST_F(ListFixture, MessagesForTheWrongControlChangeNothing) {
    send(1001, BM_SETCHECK, static_cast<WPARAM>(BST_CHECKED));
    EXPECT_EQ(send(1001, BM_GETCHECK), BST_CHECKED);
    send(1, BM_SETCHECK, static_cast<WPARAM>(BST_CHECKED)); // a push button keeps no check state
    EXPECT_EQ(send(1, BM_GETCHECK), BST_UNCHECKED);
    EXPECT_EQ(send(1001, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x")), CB_ERR);
    // The list answers a button message with CB_ERR, and the count that follows confirms its items
    // are untouched.
    EXPECT_EQ(send(1000, BM_SETCHECK, static_cast<WPARAM>(BST_CHECKED)), CB_ERR);
    EXPECT_EQ(send(1000, CB_GETCOUNT), 4);
    // For an identifier the dialog lacks, the answer depends on the message: CB_ERR for a list
    // message, 0 for a button one.
    EXPECT_EQ(send(4242, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(send(4242, BM_GETCHECK), 0);
    EXPECT_EQ(SendDlgItemMessageA(nullptr, 1000, CB_GETCOUNT, 0, 0), CB_ERR);
}

// Destroys the dialog while CreateDialogParamA is still running, which must then return null and
// not the handle of a window that is gone.
INT_PTR destroyingProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) DestroyWindow(dialog);
    return 0;
}

// Covers four separate causes: an identifier with no dialog template, a null module, a dialog that
// destroys itself during initialisation, and a forced failure.
TEST(DialogManager, CreateDialogReturnsNullWhenThereIsNoDialog) {
    resetDialogState();
    EXPECT_EQ(CreateDialogParamA(&programResources, MAKEINTRESOURCEA(102), nullptr, passiveProc, 0), nullptr);
    EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCEA(101), nullptr, passiveProc, 0), nullptr);
    EXPECT_EQ(CreateDialogParamA(&programResources, MAKEINTRESOURCEA(101), nullptr, destroyingProc, 0),
              nullptr);
    // The forced failure comes last; set earlier, it would hide the reason a preceding call
    // returned null.
    setHeadlessFailStep("CreateDialog");
    EXPECT_EQ(CreateDialogParamA(&programResources, MAKEINTRESOURCEA(101), nullptr, passiveProc, 0), nullptr);
    // A dialog left half-created by one of the failed calls would show up here or as the
    // foreground window.
    EXPECT_EQ(frontDialogWindow(), nullptr);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    resetDialogState();
}

} // namespace
