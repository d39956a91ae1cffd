// The wizard, message boxes and the window table of the Linux test world,
// driven through a small dialog procedure that behaves like the updater's:
// a busy counter, a message box inside a press, EndDialog from inside it.
#include "platform/platform.h"
#include "platform/sim/sim_control.h"
#include "platform/sim/sim_world.h"
#include "res/wizard_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// State shared by MiniProc and the tests through the global mini; SetUp replaces it so each test
// starts at step 0 and not busy.
struct MiniWizard {
  int step = 0;
  // Nonzero while an OK press is being handled, including while its message box is open; it
  // decides whether Cancel, a further OK and cursor checks are honoured.
  int busy = 0;
  HWND window = nullptr;
  // Set from WM_INITDIALOG: lparam carries the 42 passed by RunMini, and wparam is the proposed
  // focus control.
  LPARAM init_param = 0;
  WPARAM init_focus = 0;
} mini;

// Dialog procedure driven by the scripted tests. It returns FALSE from WM_INITDIALOG after
// disabling Back, and the init snapshot is expected to show no control focused. The first OK
// changes the info text, and the second OK shows a box and then calls EndDialog(7).
INT_PTR CALLBACK MiniProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      mini.window = window;
      mini.init_param = lparam;
      mini.init_focus = wparam;
      SetWindowTextA(window, "Mini");
      EnableWindow(GetDlgItem(window, WIZARD_BACK_ID), FALSE);
      return FALSE;
    // Returning FALSE leaves the cursor to the default, which the world records as "arrow" with no
    // SetCursor call; while busy the wait cursor is set and TRUE claims the message.
    case WM_SETCURSOR:
      if (!mini.busy) return FALSE;
      SetCursor(LoadCursorA(nullptr, IDC_WAIT));
      return TRUE;
    case WM_COMMAND:
      // A Cancel that arrives while the box of an OK press is open is dropped, and the world logs
      // that event's answer as FALSE.
      if (wparam == IDCANCEL && !mini.busy) EndDialog(window, -1);
      // Ignores commands other than OK, and any OK that arrives while an earlier one is still
      // running.
      if (wparam != IDOK || mini.busy) return FALSE;
      // Marked busy before MessageBoxA so commands scripted to run inside the box see the wizard
      // busy.
      mini.busy = 1;
      if (mini.step == 0) SetDlgItemTextA(window, WIZARD_INFO_ID, "page two");
      // Second OK: step is 1 here, so the box is shown and EndDialog(7) is requested; the lines
      // after it still change the info text and move focus to Next.
      if (mini.step == 1) {
        MessageBoxA(window, "working", "Mini", MB_OKCANCEL);
        EndDialog(window, 7);
        // Still runs: the dialog ends only once this message returns.
        SetDlgItemTextA(window, WIZARD_INFO_ID, "after end");
        EnableWindow(GetDlgItem(window, WIZARD_NEXT_ID), TRUE);
        SetFocus(GetDlgItem(window, WIZARD_NEXT_ID));
      }
      // Updated only after the box returns, so a command delivered inside the box still sees step
      // 1 and busy 1.
      mini.step++;
      mini.busy--;
      return FALSE;
  }
  return FALSE;
}

// Passes 42 as the init parameter; a caller can give another template id to reach the
// creation-failure path.
INT_PTR RunMini(LPCSTR tmpl = MAKEINTRESOURCE(WIZARD_TEMPLATE_ID)) {
  return DialogBoxParamA(nullptr, tmpl, nullptr, MiniProc, 42);
}

// Labels of the logged dialog events in order, such as "init", "command 1" (IDOK) or "box 0:
// setcursor" for an event delivered inside message box 0.
std::vector<std::string> EventNames() {
  std::vector<std::string> names;
  for (const SimDialogEvent &event : SimDialogLog()) names.push_back(event.after);
  return names;
}

// mini is a global, so it is reset together with the simulated world before each test.
class DialogWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    SimReset();
    mini = MiniWizard();
  }
};

// Three presses are scripted, but the second OK calls EndDialog(7) and the dialog closes when that
// command returns, so the final Cancel is never consumed.
TEST_F(DialogWorld, ScriptedPressesRunUntilEndDialogTakesEffect) {
  SimScriptDialog({SimPress(IDOK), SimPress(IDOK), SimPress(IDCANCEL)});
  HWND box_seen = nullptr, wizard_seen = nullptr;
  BOOL wizard_enabled_during_box = TRUE;
  // Actions run while message box 0 is open: a Cancel press, a cursor check, and a call that
  // records the box handle and the wizard's enabled state.
  SimScriptDuringMessageBox(0, {SimPress(IDCANCEL), SimCursorCheck(), SimDo([&] {
                                  box_seen = FindWindowA(MAKEINTATOM(0x8002), "Mini");
                                  wizard_seen = mini.window;
                                  wizard_enabled_during_box =
                                      IsWindowEnabled(mini.window);
                                })});

  EXPECT_EQ(RunMini(), 7);

  EXPECT_EQ(mini.init_param, 42);
  EXPECT_NE(mini.init_focus, 0u);  // the first tab stop is proposed
  // Trace: init, OK (page two), then inside the box the dropped Cancel, the cursor check and the
  // recording call, then the logged return of the OK that opened the box.
  EXPECT_EQ(EventNames(),
            (std::vector<std::string>{"init", "command 1", "box 0: command 2",
                                      "box 0: setcursor", "box 0: call", "command 1"}));
  EXPECT_FALSE(SimDialogScriptExhausted());

  // The init snapshot must match the template's control table, with Back as the only disabled
  // control.
  const SimDialogSnapshot &init = SimDialogLog()[0].state;
  EXPECT_EQ(init.caption, "Mini");
  EXPECT_EQ(init.cursor, "");
  ASSERT_EQ(init.controls.size(), (size_t)WIZARD_CONTROL_COUNT);
  for (const WizardControlSpec &spec : WizardControls) {
    const SimControlState &control = init.controls.at(spec.id);
    EXPECT_EQ(control.text, spec.text);
    EXPECT_EQ(control.enabled, spec.id != WIZARD_BACK_ID) << spec.id;
    EXPECT_FALSE(control.focused) << spec.id;
  }
  EXPECT_EQ(SimDialogLog()[1].state.controls.at(WIZARD_INFO_ID).text, "page two");

  // The Abort during the box found the wizard busy and was dropped; the
  // cursor check was answered with the wait cursor.
  EXPECT_EQ(SimDialogLog()[2].answer, FALSE);
  // The cursor check ran while busy was 1, so MiniProc set the wait cursor and answered TRUE.
  EXPECT_EQ(SimDialogLog()[3].answer, TRUE);
  EXPECT_EQ(SimDialogLog()[3].state.cursor, "wait");
  EXPECT_EQ(SimCursorLog(), std::vector<std::string>{"wait"});

  // While the box was open it was a dialog-class window with its caption,
  // distinct from the wizard, and its owner was disabled.
  EXPECT_NE(box_seen, nullptr);
  EXPECT_NE(box_seen, wizard_seen);
  EXPECT_FALSE(wizard_enabled_during_box);

  // No answer was scripted, so the box took the default IDOK.
  ASSERT_EQ(SimMessageBoxLog().size(), 1u);
  const SimMessageBox &box = SimMessageBoxLog()[0];
  EXPECT_EQ(box.owner, mini.window);
  EXPECT_EQ(box.caption, "Mini");
  EXPECT_EQ(box.text, "working");
  EXPECT_EQ(box.style, MB_OKCANCEL);
  EXPECT_EQ(box.answer, IDOK);

  // The rest of the handler ran after EndDialog.
  SimDialogSnapshot last = SimDialogNow();
  EXPECT_EQ(last.controls.at(WIZARD_INFO_ID).text, "after end");
  EXPECT_TRUE(last.controls.at(WIZARD_NEXT_ID).focused);

  // Closed: gone from the window table and its handle dead.
  EXPECT_EQ(FindWindowA(MAKEINTATOM(0x8002), nullptr), nullptr);
  EXPECT_EQ(GetDlgItem(mini.window, WIZARD_NEXT_ID), nullptr);
  EXPECT_EQ(EndDialog(mini.window, 0), FALSE);
}

// Each case returns -1: creation fails, the template id is unknown, or the script ends after one
// OK while the dialog is still open.
TEST_F(DialogWorld, DialogThatCannotRunReturnsMinusOne) {
  struct Case {
    const char *name;
    bool fail_creation;
    WORD template_id;
    std::vector<SimAction> script;
    bool initialised;
    bool exhausted;
  };
  const Case cases[] = {
      {"creation fails", true, WIZARD_TEMPLATE_ID, {SimPress(IDCANCEL)}, false, false},
      {"other template",
       false,
       WIZARD_TEMPLATE_ID + 1,
       {SimPress(IDCANCEL)},
       false,
       false},
      {"script runs out", false, WIZARD_TEMPLATE_ID, {SimPress(IDOK)}, true, true},
  };
  for (const Case &c : cases) {
    SimReset();
    mini = MiniWizard();
    if (c.fail_creation) SimFailDialogCreation();
    SimScriptDialog(c.script);
    EXPECT_EQ(RunMini(MAKEINTRESOURCE(c.template_id)), -1) << c.name;
    // The log is non-empty only when WM_INITDIALOG was delivered, which happens only in the case
    // where creation succeeds.
    EXPECT_EQ(!SimDialogLog().empty(), c.initialised) << c.name;
    EXPECT_EQ(SimDialogScriptExhausted(), c.exhausted) << c.name;
    // The world is reset for each case, so one attempt is counted per case even when creation
    // fails.
    EXPECT_EQ(SimDialogOpenCount(), 1) << c.name;
    EXPECT_EQ(FindWindowA(MAKEINTATOM(0x8002), nullptr), nullptr) << c.name;
  }
  // A failed creation applies to one call only.
  SimReset();
  SimFailDialogCreation();
  SimScriptDialog({SimPress(IDCANCEL)});
  EXPECT_EQ(RunMini(), -1);
  EXPECT_EQ(RunMini(), -1);
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"init", "command 2"}));
}

// EnableWindow returns nonzero when the window was disabled before the call, so disabling twice
// gives FALSE and then nonzero. SetFocus on a disabled control returns nullptr, and disabling the
// focused control takes its focus away.
TEST_F(DialogWorld, EnableAndFocusFollowTheWindowRules) {
  BOOL first_disable = 0, second_disable = 0, reenable = 0;
  HWND focus_on_disabled = (HWND)1;
  bool focus_lost_on_disable = false;
  SimScriptDialog({SimDo([&] {
                     HWND next = GetDlgItem(mini.window, WIZARD_NEXT_ID);
                     first_disable = EnableWindow(next, FALSE);
                     second_disable = EnableWindow(next, FALSE);
                     focus_on_disabled = SetFocus(next);
                     reenable = EnableWindow(next, TRUE);
                     SetFocus(next);
                     EnableWindow(next, FALSE);
                     focus_lost_on_disable =
                         SimDialogNow().controls.at(WIZARD_NEXT_ID).focused == false;
                   }),
                   SimPress(IDCANCEL)});
  EXPECT_EQ(RunMini(), -1);
  EXPECT_EQ(first_disable, FALSE);   // it was enabled before
  EXPECT_NE(second_disable, FALSE);  // it was disabled before
  EXPECT_EQ(focus_on_disabled, nullptr);
  EXPECT_NE(reenable, FALSE);
  EXPECT_TRUE(focus_lost_on_disable);
  // "call" is the SimDo action; the Cancel press then ends the dialog with -1.
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"init", "call", "command 2"}));
}

// Scripted answers per style: none scripted gives IDOK, IDCANCEL on an OK-only box becomes IDOK,
// and 0 stands for a box that could not be shown but is still logged.
TEST_F(DialogWorld, MessageBoxAnswersAsAUserCan) {
  struct Case {
    UINT style;
    std::vector<int> script;
    int answer;
  };
  const Case cases[] = {
      {MB_OKCANCEL, {}, IDOK},
      {MB_OKCANCEL, {IDCANCEL}, IDCANCEL},
      {MB_OK | MB_ICONERROR, {IDCANCEL}, IDOK},  // Esc on an OK box gives IDOK
      {MB_OK, {0}, 0},                           // the box could not be shown
  };
  for (const Case &c : cases) {
    SimReset();
    SimScriptMessageBoxAnswers(c.script);
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", c.style), c.answer) << c.style;
    ASSERT_EQ(SimMessageBoxLog().size(), 1u);
    EXPECT_EQ(SimMessageBoxLog()[0].answer, c.answer);
  }
  // Answers are taken in order, one per box, then IDOK again.
  SimReset();
  SimScriptMessageBoxAnswers({IDCANCEL, IDOK});
  EXPECT_EQ(MessageBoxA(nullptr, "1", "c", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxA(nullptr, "2", "c", MB_OKCANCEL), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "3", "c", MB_OKCANCEL), IDOK);
}

// A box owned by a handle the dialog's close invalidated returns 0, prints a warning naming its
// text, is not logged, and leaves the scripted answer for the next box.
TEST_F(DialogWorld, BoxOwnedByAClosedWindowIsNotShown) {
  SimScriptDialog({SimPress(IDCANCEL)});
  RunMini();
  SimScriptMessageBoxAnswers({IDCANCEL});
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(mini.window, "late", "Mini", MB_OK), 0);
  std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_NE(warning.find("late"), std::string::npos);
  EXPECT_TRUE(SimMessageBoxLog().empty());
  // The script entry is still there for the next box that is shown.
  EXPECT_EQ(MessageBoxA(nullptr, "shown", "Mini", MB_OKCANCEL), IDCANCEL);
}

// With echo on, the caption is printed, then ": ", then each \r-separated part of the text on its
// own line, converted by SimToUtf8; with echo off nothing is printed.
TEST_F(DialogWorld, EchoPrintsBoxesInUtf8OnlyWhenOn) {
  for (int on : {1, 0}) {
    SimReset();
    SimSetMessageBoxEcho(on);
    testing::internal::CaptureStderr();
    MessageBoxA(nullptr, "中止\rした", "更新", MB_OK);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, on ? SimToUtf8("更新") + ": " + SimToUtf8("中止") + "\n" +
                                SimToUtf8("した") + "\n"
                          : "");
  }
}

// The class match ignores case and the title match is exact; a null argument matches anything. The
// atom also matches the class name given in the table's comment, and with both arguments null the
// window created last is found.
TEST_F(DialogWorld, FindWindowMatchesClassCaselessAndTitleExactly) {
  HWND game = SimCreateWindow("GameClass", "ゲーム");
  HWND other = SimCreateWindow(MAKEINTATOM(0x8002), "UPDATE");
  struct Case {
    const char *class_name;
    const char *title;
    HWND expected;
  };
  const Case cases[] = {
      {"GameClass", "ゲーム", game},
      {"gameCLASS", "ゲーム", game},
      {"GameClass", nullptr, game},
      {nullptr, "ゲーム", game},
      {"GameClass", "ゲー", nullptr},
      {"Game", "ゲーム", nullptr},
      {MAKEINTATOM(0x8002), "UPDATE", other},
      {"#32770", "UPDATE", other},  // the atom's name
      {MAKEINTATOM(0x8002), "update", nullptr},
      {nullptr, nullptr, other},  // topmost: the one created last
  };
  for (const Case &c : cases)
    EXPECT_EQ(FindWindowA(c.class_name, c.title), c.expected)
        << (c.title ? c.title : "(any)");

  int calls = 0;
  // Called on every FindWindowA before the search; the second call destroys game first, so the
  // second lookup returns nullptr.
  SimOnFindWindow([&](const char *, const char *) {
    if (++calls == 2) SimDestroyWindow(game);
  });
  EXPECT_EQ(FindWindowA("GameClass", nullptr), game);
  EXPECT_EQ(FindWindowA("GameClass", nullptr), nullptr);

  ShowWindow(other, SW_SHOW);
  SetForegroundWindow(other);
  // Each call is logged with the window title; ShowWindow also logs the show command's numeric
  // value.
  EXPECT_EQ(SimWindowLog(), (std::vector<std::string>{"ShowWindow UPDATE 5",
                                                      "SetForegroundWindow UPDATE"}));
}

// A cursor check while not busy gets FALSE from MiniProc, so the snapshot shows the default arrow
// and SetCursor is never called.
TEST_F(DialogWorld, SetCursorLeftToDefaultShowsArrowWithoutACall) {
  SimScriptDialog({SimCursorCheck(), SimPress(IDCANCEL)});
  RunMini();
  EXPECT_EQ(SimDialogLog()[1].answer, FALSE);
  EXPECT_EQ(SimDialogLog()[1].state.cursor, "arrow");
  EXPECT_TRUE(SimCursorLog().empty());
  // The wait and arrow cursors are distinct handles, and the other numeric id tested here yields
  // nullptr.
  EXPECT_NE(LoadCursorA(nullptr, IDC_WAIT), LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(32513)), nullptr);
}

}  // namespace
