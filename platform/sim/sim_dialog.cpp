/* DialogBoxParamA of the Linux test world: the wizard, template 101, built
 * from the control table that the resource script is made from, and driven
 * by a script of actions in place of a user.
 *
 * As on Windows: WM_INITDIALOG gets the first tab-stop control as the
 * proposed focus and the focus is set there only when the procedure
 * answers nonzero; EndDialog only marks the end and the result, and the
 * dialog ends once the message being handled has returned, so the rest of
 * that handler still runs.  A WM_SETCURSOR the procedure leaves to the
 * default handling shows the class cursor, the arrow.
 *
 * The world has one wizard: a second DialogBoxParamA while one is open
 * fails, as does any template other than 101. */
#include "platform/sim/sim_control.h"
#include "platform/sim/sim_ui_internal.h"
#include "platform/sim/win_api.h"
#include "res/wizard_template.h"

#include <deque>
#include <map>

namespace {

// Packed as the low and high words of the WM_SETCURSOR lParam that Deliver sends, so the procedure
// sees a cursor question from the dialog's client area.
constexpr UINT HitClient = 1;
constexpr UINT MouseMove = 0x0200;

// State of the one wizard and its scripts. wizard is null while none is open, and end_called and
// result are set by EndDialog. open_count counts every DialogBoxParamA call, failed ones too.
// fail_next makes only the next call fail. last keeps the snapshot taken as the wizard closed.
struct DialogState {
  HWND wizard = nullptr;
  DLGPROC proc = nullptr;
  bool end_called = false;
  INT_PTR result = 0;
  std::deque<SimAction> script;
  std::map<int, std::vector<SimAction>> during_box;
  std::map<int, std::vector<SimAction>> during_shell;
  std::vector<SimDialogEvent> log;
  SimDialogSnapshot last;
  bool exhausted = false;
  int open_count = 0;
  bool fail_next = false;
};

// A function-local static, so there is one dialog world per process; SimResetDialog replaces it
// with a fresh value.
DialogState &State() {
  static DialogState state;
  return state;
}

// Once the wizard's window record is gone, this answers with the snapshot kept at close, so tests
// can still inspect the final state. Controls with no window record are left out of the map.
SimDialogSnapshot Snapshot() {
  DialogState &state = State();
  SimDialogSnapshot snapshot;
  SimWindowRecord *dialog = SimUiWindow(state.wizard);
  if (!dialog) return state.last;
  snapshot.caption = dialog->text;
  for (const WizardControlSpec &spec : WizardControls) {
    HWND child = SimUiChild(state.wizard, spec.id);
    SimWindowRecord *control = SimUiWindow(child);
    if (control)
      snapshot.controls[spec.id] = {control->text, control->enabled,
                                    SimUiFocus() == child};
  }
  snapshot.cursor = SimUiCursorName();
  return snapshot;
}

// Each log entry pairs what was delivered with the procedure's answer and the state right after
// it.
void Record(const std::string &after, INT_PTR answer) {
  State().log.push_back({after, answer, Snapshot()});
}

// Labels for the log; a command shows its wparam in decimal, e.g. "command 1".
std::string Describe(const SimAction &action) {
  switch (action.kind) {
    case SimAction::Command:
      return "command " + std::to_string((unsigned long long)action.wparam);
    case SimAction::SetCursor:
      return "setcursor";
    case SimAction::Call:
      return "call";
  }
  return "?";
}

// With a context the label reads e.g. "box 2: command 5". Commands and cursor queries are dropped,
// unlogged, when no wizard is open. A Call runs regardless and is logged only if a wizard is still
// open afterwards.
void Deliver(const SimAction &action, const std::string &context) {
  std::string after =
      context.empty() ? Describe(action) : context + ": " + Describe(action);
  HWND wizard = State().wizard;
  DLGPROC proc = State().proc;
  INT_PTR answer = 0;
  switch (action.kind) {
    case SimAction::Command:
      if (!wizard) return;
      answer = proc(wizard, WM_COMMAND, action.wparam, 0);
      break;
    case SimAction::SetCursor:
      if (!wizard) return;
      answer = proc(wizard, WM_SETCURSOR, (WPARAM)wizard,
                    (LPARAM)(HitClient | (MouseMove << 16)));
      // A zero answer means the procedure left the message to default handling, which shows the
      // class cursor.
      if (!answer) SimUiDefaultCursor();
      break;
    case SimAction::Call:
      if (action.fn) action.fn();
      if (!State().wizard) return;
      break;
  }
  Record(after, answer);
}

// The actions are moved out and erased before delivery. Each nth script therefore runs once, and a
// nested box or shell copy reaching the same number finds nothing.
void DeliverScripted(std::map<int, std::vector<SimAction>> &scripts, int nth,
                     const char *what) {
  auto found = scripts.find(nth);
  if (found == scripts.end()) return;
  std::vector<SimAction> actions = std::move(found->second);
  scripts.erase(found);
  SimDialogDeliver(actions, std::string(what) + " " + std::to_string(nth));
}

// Visibility and enabled state of the dialog and each control come from their style bits. Each
// control becomes a child of the wizard with its table id.
HWND BuildWizard(HWND owner) {
  SimWindowRecord dialog{SimRoleWizard,
                         SimClassName(MAKEINTATOM(SimDialogAtom)),
                         WIZARD_TITLE,
                         (WIZARD_STYLE & SimStyleVisible) != 0,
                         (WIZARD_STYLE & SimStyleDisabled) == 0,
                         owner,
                         0,
                         WIZARD_STYLE};
  HWND wizard = SimUiCreateWindow(dialog);
  for (const WizardControlSpec &spec : WizardControls) {
    SimWindowRecord control{SimRoleControl,
                            spec.class_name,
                            spec.text,
                            (spec.style & SimStyleVisible) != 0,
                            (spec.style & SimStyleDisabled) == 0,
                            wizard,
                            spec.id,
                            spec.style};
    SimUiCreateWindow(control);
  }
  return wizard;
}

// Table order decides which control is first. With no tab stop this returns null, so WM_INITDIALOG
// proposes none and no focus is set.
HWND FirstTabStop(HWND wizard) {
  for (const WizardControlSpec &spec : WizardControls)
    if (spec.style & SimStyleTabStop) return SimUiChild(wizard, spec.id);
  return nullptr;
}

}  // namespace

/* ---- Controls of the test world ---------------------------------------- */

void SimScriptDialog(const std::vector<SimAction> &actions) {
  // Replaces any earlier script rather than appending.
  State().script.assign(actions.begin(), actions.end());
}

void SimScriptDuringMessageBox(int nth, const std::vector<SimAction> &actions) {
  // A second script for the same nth overwrites the first.
  State().during_box[nth] = actions;
}

void SimScriptDuringShellCopy(int nth, const std::vector<SimAction> &actions) {
  State().during_shell[nth] = actions;
}

std::vector<SimDialogEvent> &SimDialogLog(void) { return State().log; }
SimDialogSnapshot SimDialogNow(void) { return Snapshot(); }
bool SimDialogScriptExhausted(void) { return State().exhausted; }
int SimDialogOpenCount(void) { return State().open_count; }
void SimFailDialogCreation(void) { State().fail_next = true; }

HWND SimDialogOpenWizard(void) { return State().wizard; }

void SimDialogDeliver(const std::vector<SimAction> &actions, const std::string &context) {
  for (const SimAction &action : actions) Deliver(action, context);
}

void SimDialogDeliverDuringMessageBox(int nth) {
  DeliverScripted(State().during_box, nth, "box");
}

void SimDialogDeliverDuringShellCopy(int nth) {
  DeliverScripted(State().during_shell, nth, "shell");
}

void SimResetDialog(void) { State() = DialogState(); }

/* ---- Win32 calls --------------------------------------------------------- */

extern "C" {

// Checks run in this order: the call is counted first, then the one-shot failure, the template,
// the owner and procedure, and finally an already open wizard, which returns -1 without setting an
// error.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR tmpl, HWND owner, DLGPROC proc,
                        LPARAM param) {
  DialogState &state = State();
  state.open_count++;
  if (state.fail_next) {
    state.fail_next = false;
    return -1;
  }
  if (!IS_INTRESOURCE(tmpl) || (uintptr_t)tmpl != WIZARD_TEMPLATE_ID) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  if ((owner && !SimUiWindow(owner)) || !proc) {
    SetLastError(SimErrorInvalidWindowHandle);
    return -1;
  }
  if (state.wizard) return -1;

  HWND wizard = BuildWizard(owner);
  state.wizard = wizard;
  state.proc = proc;
  state.end_called = false;
  state.result = 0;

  HWND proposed_focus = FirstTabStop(wizard);
  // The caller's param reaches the procedure as lParam of WM_INITDIALOG.
  INT_PTR answer = proc(wizard, WM_INITDIALOG, (WPARAM)proposed_focus, param);
  if (answer && proposed_focus) SetFocus(proposed_focus);
  Record("init", answer);

  // The end is checked only between actions, so the handler that called EndDialog runs to
  // completion. An empty script ends the loop and marks the script exhausted.
  while (!state.end_called) {
    if (state.script.empty()) {
      state.exhausted = true;
      break;
    }
    SimAction action = std::move(state.script.front());
    state.script.pop_front();
    Deliver(action, std::string());
  }

  // A dialog that ran out of script without EndDialog reports -1.
  INT_PTR result = state.end_called ? state.result : -1;
  // Taken before the window is destroyed, because Snapshot can no longer read the controls
  // afterwards.
  state.last = Snapshot();
  SimUiDestroyWindow(wizard);
  state.wizard = nullptr;
  state.proc = nullptr;
  return result;
}

// Only marks the end; a later call before the loop checks overrides the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogState &state = State();
  if (!dialog || dialog != state.wizard) {
    SetLastError(SimErrorInvalidWindowHandle);
    return FALSE;
  }
  state.end_called = true;
  state.result = result;
  return TRUE;
}

// Only messages to the open wizard reach its procedure, called directly; anything else answers 0.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DialogState &state = State();
  if (window && window == state.wizard && state.proc)
    return state.proc(window, message, wparam, lparam);
  return 0;
}

}  // extern "C"
