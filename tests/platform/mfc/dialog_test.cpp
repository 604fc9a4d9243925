// The dialog manager: dialogs from the built-in templates, modal runs, the
// keyboard interface, the Close command, and message boxes.
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/gdi/gdi.h"
#include "platform/kernel/thread.h"
#include "tests/platform/mfc/dialog_fixture.h"

namespace {

using platform::DialogUnitsToPixelsX;
using platform::DialogUnitsToPixelsY;
using Dialogs = dlgtest::Fixture;

// Drives the dialog manager and message boxes through Win32 calls and checks the resulting
// windows, focus, commands and pixels. Dialogs come either from the built-in templates, named by
// number, or from small templates written inside a test. Dialog procedures cannot see a test's
// locals, so they share gProbe, gCommands and gWhite with it, and these must be set or emptied
// before the step that relies on them. Keyboard tests queue a key and then pump the dialog so that
// the key takes effect. Tests that show a real message box run the blocking call on a worker
// thread and play the user from the test thread, joining the worker before they read its final
// answer.
LRESULT CALLBACK HostProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// The window class is registered once, by the initialiser of a local static, while each call
// creates a new window. The caller owns that window and has to destroy it.
HWND Host() {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = "DialogTestHost";
    return RegisterClassA(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExA(0, "DialogTestHost", "host", WS_POPUP | WS_VISIBLE, 100, 80, 800, 600, nullptr, nullptr,
                         nullptr, nullptr);
}

// The buffer holds 255 bytes and the terminating null, so a longer text comes back cut.
std::string Text(HWND h) {
  char buf[256];
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

// Walks the dialog's children in step with the template's items. This works because the first
// child in z-order is expected to be the first item, and each next sibling the next item; a
// control created out of order fails at its id.
TEST_F(Dialogs, EveryTemplateOpensWithItsControlsWhereItPutsThem) {
  HWND host = Host();
  for (const platform::DialogTemplate& t : platform::res::Dialogs()) {
    SCOPED_TRACE(t.id);
    HWND dlg = platform::CreateDialogFromTemplate(t, host, nullptr, 0);
    ASSERT_NE(dlg, nullptr);
    RECT client;
    GetClientRect(dlg, &client);
    // The template's size is that of the client area, so any frame or caption comes on top of it.
    EXPECT_EQ(client.right, DialogUnitsToPixelsX(t.cx));
    EXPECT_EQ(client.bottom, DialogUnitsToPixelsY(t.cy));
    const bool child = t.style & WS_CHILD;
    EXPECT_EQ(GetParent(dlg), host);  // a child's parent, a popup's owner
    EXPECT_EQ((GetWindowLongPtrA(dlg, GWL_STYLE) & WS_CHILD) != 0, child);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(dlg, GWL_EXSTYLE)), t.exStyle);
    EXPECT_EQ(Text(dlg), t.title);

    HWND c = GetWindow(dlg, GW_CHILD);
    for (const platform::DialogItemTemplate& item : t.items) {
      SCOPED_TRACE(item.id);
      ASSERT_NE(c, nullptr);
      // Ids are compared as 16-bit words: an IDC_STATIC of -1 reads back as 65535.
      EXPECT_EQ(GetDlgCtrlID(c), static_cast<WORD>(item.id));
      WNDCLASSA cls{};
      ASSERT_TRUE(GetClassInfoA(nullptr, item.className, &cls));
      // The control must still run its class's own window procedure, so creating the dialog may
      // not subclass it.
      EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(c, GWLP_WNDPROC)), cls.lpfnWndProc);
      RECT r = dlgtest::ClientRectIn(dlg, c);
      EXPECT_EQ(r.left, DialogUnitsToPixelsX(item.x));
      EXPECT_EQ(r.top, DialogUnitsToPixelsY(item.y));
      EXPECT_EQ(r.right - r.left, DialogUnitsToPixelsX(item.cx));
      EXPECT_EQ(r.bottom - r.top, DialogUnitsToPixelsY(item.cy));
      EXPECT_EQ(Text(c), item.text);
      const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(c, GWL_STYLE));
      // The low 16 bits hold the styles private to each control class. Of the general styles just
      // these three are compared, because the dialog manager may add others, such as WS_CHILD,
      // that an item does not spell out.
      EXPECT_EQ(style & (WS_VISIBLE | WS_DISABLED | WS_TABSTOP | 0xFFFF), item.style & (WS_VISIBLE | WS_DISABLED | WS_TABSTOP | 0xFFFF));
      // Several statics can share IDC_STATIC, and a lookup by id would then find the first of them
      // rather than this one.
      if (item.id != IDC_STATIC) {
        EXPECT_EQ(GetDlgItem(dlg, item.id), c);
      }
      c = GetWindow(c, GW_HWNDNEXT);
    }
    EXPECT_EQ(c, nullptr);  // nothing beyond the template's controls
    DestroyWindow(dlg);
  }
  DestroyWindow(host);
}

TEST_F(Dialogs, DialogUnitsAreOneAndAHalfPixels) {
  // The game message box: 179 × 71 units; OK at 39,46 (50 × 18); the message at 39,11 (130 × 31).
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(143), nullptr, nullptr, 0);
  ASSERT_NE(dlg, nullptr);
  RECT client;
  GetClientRect(dlg, &client);
  // 179 units are 268.5 pixels and 71 units are 106.5; both halves round up.
  EXPECT_EQ(client.right, 269);
  EXPECT_EQ(client.bottom, 107);
  RECT ok = dlgtest::ClientRectIn(dlg, GetDlgItem(dlg, IDOK));
  EXPECT_EQ(ok.left, 59);
  EXPECT_EQ(ok.top, 69);
  EXPECT_EQ(ok.right, 134);
  EXPECT_EQ(ok.bottom, 96);
  // Position and size are converted separately and then added. The top is 11 units, 16.5 rounded
  // to 17, and the height 31 units, 46.5 rounded to 47, which puts the bottom at 64. Converting
  // the bottom edge of 42 units in one go would give 63.
  RECT msg = dlgtest::ClientRectIn(dlg, GetDlgItem(dlg, 1010));
  EXPECT_EQ(msg.left, 59);
  EXPECT_EQ(msg.top, 17);
  EXPECT_EQ(msg.right, 254);
  EXPECT_EQ(msg.bottom, 64);
  EXPECT_EQ(Text(GetDlgItem(dlg, 1011)), "10");
  EXPECT_EQ(Text(dlg), "游戏");
  DestroyWindow(dlg);

  // MapDialogRect has no notion of a size: it converts each of the four edges by itself.
  RECT r{1, 2, 11, 22};
  HWND wait = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(142), nullptr, nullptr, 0);
  ASSERT_TRUE(MapDialogRect(wait, &r));
  EXPECT_EQ(r.left, 2);  // 1.5 rounds away from zero
  EXPECT_EQ(r.top, 3);
  EXPECT_EQ(r.right, 17);  // 16.5
  EXPECT_EQ(r.bottom, 33);
  DestroyWindow(wait);
}

TEST_F(Dialogs, WaitDialogIsHiddenDisabledCentredToolWindow) {
  // The work area is 30 pixels shorter than the 768-pixel screen, which tells the two ways of
  // centring apart: the top is (738 - 68) / 2 = 335 here, where centring on the screen would give
  // 350.
  platform::testing::SetWorkArea(RECT{0, 0, 1024, 738});
  HWND dlg = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(142), nullptr, nullptr, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(IsWindowVisible(dlg));
  EXPECT_FALSE(IsWindowEnabled(dlg));
  EXPECT_EQ(GetParent(dlg), nullptr);
  EXPECT_TRUE(GetWindowLongPtrA(dlg, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  RECT r;
  GetWindowRect(dlg, &r);
  EXPECT_EQ(r.right - r.left, 311);
  EXPECT_EQ(r.bottom - r.top, 68);
  EXPECT_EQ(r.left, (1024 - 311) / 2);
  EXPECT_EQ(r.top, (738 - 68) / 2);
  DestroyWindow(dlg);
  platform::testing::SetScreenSize(1024, 768);

  // Unknown templates and modules that hold none.
  SetLastError(0);
  EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCEA(999), nullptr, nullptr, 0), nullptr);
  // The error code was zeroed before the call, so a stale value from earlier work cannot satisfy
  // this check.
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  // A modal run reports failure as -1, since it returns a number rather than a window.
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), nullptr, nullptr, 0), -1);
}

// The valid button comes first in the list, so the failure strikes when the dialog is already
// partly built. Without DS_NOFAILCREATE the whole creation returns null; with it the unknown
// control is left out and the rest stays.
TEST_F(Dialogs, MissingControlClassFailsTheDialog) {
  const platform::DialogItemTemplate items[] = {
      {"Button", 1, "确定", WS_VISIBLE, 0, 0, 0, 20, 10},
      {"NoSuchControlClass", 5, "", WS_VISIBLE, 0, 0, 20, 20, 10},
  };
  platform::DialogTemplate t{0, WS_POPUP | DS_SETFONT, 0, 0, 0, 50, 50, "", "宋体", 9, items};
  EXPECT_EQ(platform::CreateDialogFromTemplate(t, nullptr, nullptr, 0), nullptr);
  t.style |= DS_NOFAILCREATE;
  HWND dlg = platform::CreateDialogFromTemplate(t, nullptr, nullptr, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_NE(GetDlgItem(dlg, 1), nullptr);
  EXPECT_EQ(GetDlgItem(dlg, 5), nullptr);
  DestroyWindow(dlg);
}

// What TimerEndsDialog saw during a modal run, kept for the test to check afterwards.
// ownerEnabledDuring starts true and is combined with each tick's reading, so one tick that finds
// the owner disabled turns it false for good.
struct ModalProbe {
  HWND owner = nullptr;
  HWND dialog = nullptr;
  int ticks = 0;
  bool ownerEnabledDuring = true;
  LPARAM initParam = 0;
};
// Points at a probe on the running test's stack. It has to be set before the dialog is created,
// because WM_INITDIALOG already writes through it.
ModalProbe* gProbe = nullptr;

// Ends the dialog from its own timer: ticks 1 and 2 just count, and tick 3 calls EndDialog with
// 42, which becomes the return value of DialogBoxParamA. If the modal loop did not deliver timer
// messages, the run would never end.
INT_PTR CALLBACK TimerEndsDialog(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_INITDIALOG:
      gProbe->dialog = h;
      gProbe->initParam = l;
      SetTimer(h, 5, 10, nullptr);
      return TRUE;
    case WM_TIMER:
      if (w != 5) return FALSE;
      gProbe->ownerEnabledDuring = gProbe->ownerEnabledDuring && IsWindowEnabled(gProbe->owner);
      if (++gProbe->ticks == 3) EndDialog(h, 42);
      return TRUE;
    default: return FALSE;
  }
}

TEST_F(Dialogs, ModalRunKeepsTimersAndDisablesTheOwner) {
  ModalProbe probe;
  gProbe = &probe;
  probe.owner = Host();
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(145), probe.owner, TimerEndsDialog, 77), 42);
  EXPECT_EQ(probe.ticks, 3);
  EXPECT_EQ(probe.initParam, 77);
  EXPECT_FALSE(probe.ownerEnabledDuring);
  // The owner is usable again once the call has returned.
  EXPECT_TRUE(IsWindowEnabled(probe.owner));
  EXPECT_FALSE(IsWindow(probe.dialog));  // destroyed after the run
  DestroyWindow(probe.owner);
  // The probe goes out of scope here, so the global must not keep pointing at it.
  gProbe = nullptr;
}

// Never calls EndDialog, so the quit message alone has to end the run.
INT_PTR CALLBACK QuitsAtOnce(HWND, UINT m, WPARAM, LPARAM) {
  if (m == WM_INITDIALOG) PostQuitMessage(3);
  return FALSE;
}

TEST_F(Dialogs, QuitEndsAModalRunWithCancelAndIsPostedAgain) {
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(145), nullptr, QuitsAtOnce, 0), IDCANCEL);
  MSG m;
  // Taking the reposted quit out of the queue proves it kept its exit code, and also keeps it from
  // ending a later test's message loop.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
}

// Filled by RecordsCommands and emptied by Take. Tests call Take without using the result to drop
// ids recorded while a dialog was being set up.
dlgtest::Commands gCommands;

INT_PTR CALLBACK RecordsCommands(HWND, UINT m, WPARAM w, LPARAM) {
  // TRUE leaves it to the dialog manager to put the focus on the first tab stop.
  if (m == WM_INITDIALOG) return TRUE;
  if (m != WM_COMMAND) return FALSE;
  // BN_CLICKED is zero, so commands that the keyboard interface or Close sends with an empty high
  // word are recorded as well as real clicks.
  if (HIWORD(w) == BN_CLICKED) gCommands.Add(LOWORD(w));  // not the controls' other notices
  return TRUE;
}

// Queues the press and the release before pumping, so the dialog handles both in one go. The pump
// argument is the dialog whose keyboard interface gets to see them.
void Key(BYTE vk, HWND pump) {
  platform::testing::KeyDown(vk);
  platform::testing::KeyUp(vk);
  dlgtest::PumpDialog(pump);
}

TEST_F(Dialogs, TabMovesTheFocusAndSkipsWhatCannotTakeIt) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(145), nullptr, RecordsCommands, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOWNORMAL);
  SetForegroundWindow(dlg);
  dlgtest::PumpDialog(dlg);
  auto focusId = [] { return GetDlgCtrlID(GetFocus()); };
  EXPECT_EQ(focusId(), 1088);  // the first tab stop; the group box is none
  std::vector<int> seen;
  for (int i = 0; i < 5; ++i) {
    Key(VK_TAB, dlg);
    seen.push_back(focusId());
  }
  EXPECT_EQ(seen, (std::vector<int>{1067, 1032, IDOK, IDCANCEL, 1088}));  // wraps around
  // Shift is held down around the whole Tab stroke. Its release is queued by hand and needs a pump
  // of its own, or it would still be waiting when the next key is sent.
  platform::testing::KeyDown(VK_SHIFT);
  Key(VK_TAB, dlg);
  platform::testing::KeyUp(VK_SHIFT);
  dlgtest::PumpDialog(dlg);
  EXPECT_EQ(focusId(), IDCANCEL);
  // Disabled and hidden controls are passed over.
  EnableWindow(GetDlgItem(dlg, 1067), FALSE);
  ShowWindow(GetDlgItem(dlg, 1032), SW_HIDE);
  SetFocus(GetDlgItem(dlg, 1088));
  Key(VK_TAB, dlg);
  // With 1067 and 1032 out of the way, one Tab goes from 1088 straight to OK. The backward search
  // from OK must skip the same two and land on 1088.
  EXPECT_EQ(focusId(), IDOK);
  EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, IDOK), TRUE), GetDlgItem(dlg, 1088));
  // Moving the focus must not press anything on the way.
  EXPECT_TRUE(gCommands.Take().empty());
  DestroyWindow(dlg);
}

TEST_F(Dialogs, EnterAndEscapeAnswerWithButtons) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(145), nullptr, RecordsCommands, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOWNORMAL);
  SetForegroundWindow(dlg);
  dlgtest::PumpDialog(dlg);
  gCommands.Take();
  struct Step {
    int focus;     // control to focus first
    BYTE key;
    int command;   // the WM_COMMAND id the dialog gets, 0 for none
  } steps[] = {
      {1088, VK_RETURN, IDOK},      // a check box: the default button
      {IDCANCEL, VK_RETURN, IDCANCEL},  // a focused push button answers for itself
      {IDOK, VK_ESCAPE, IDCANCEL},
      {1067, VK_ESCAPE, IDCANCEL},
  };
  // RecordsCommands does not close the dialog, so one dialog serves all the steps. Each step sets
  // its own focus first and does not depend on where the one before left it.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.focus);
    SetFocus(GetDlgItem(dlg, s.focus));
    Key(s.key, dlg);
    EXPECT_EQ(gCommands.Take(), (std::vector<int>{s.command}));
  }
  // A combo box's edit line is the combo's: Enter and Tab act for it.
  HWND combo = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 80, 20, dlg,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(77)), nullptr, nullptr);
  // The edit is a child of the combo, not of the dialog, so the focus sits one level deeper than
  // the dialog's own controls. The keyboard interface has to climb to the combo before it looks
  // for the next tab stop.
  HWND line = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 0, 0, 60, 20, combo, nullptr, nullptr, nullptr);
  SetWindowPos(combo, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // first in the tab order
  SetFocus(line);
  Key(VK_RETURN, dlg);
  EXPECT_EQ(gCommands.Take(), (std::vector<int>{IDOK}));
  SetFocus(line);
  Key(VK_TAB, dlg);
  // The combo was moved to the front, so the stop after it is the template's first one.
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 1088);
  DestroyWindow(combo);
  // Another default button; a disabled default answers nothing.
  SendMessageA(dlg, DM_SETDEFID, IDCANCEL, 0);
  // The reply packs the default id into the low word and the DC_HASDEFID flag into the high word.
  EXPECT_EQ(SendMessageA(dlg, DM_GETDEFID, 0, 0), MAKELONG(IDCANCEL, DC_HASDEFID));
  SetFocus(GetDlgItem(dlg, 1032));
  Key(VK_RETURN, dlg);
  EXPECT_EQ(gCommands.Take(), (std::vector<int>{IDCANCEL}));
  // The default id still names Cancel after this. Enter must then do nothing, rather than fall
  // back to OK.
  EnableWindow(GetDlgItem(dlg, IDCANCEL), FALSE);
  Key(VK_RETURN, dlg);
  EXPECT_TRUE(gCommands.Take().empty());
  DestroyWindow(dlg);
}

// Stands for a multi-line edit, which the client never creates.
LRESULT CALLBACK WantsEveryKeyProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // A control that gives this answer gets the key itself, and the dialog's keyboard interface does
  // not turn it into a button command.
  if (m == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
  return DefWindowProcA(h, m, w, l);
}

TEST_F(Dialogs, ControlsThatWantEveryKeyKeepEnter) {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = WantsEveryKeyProc;
    wc.lpszClassName = "WantsEveryKey";
    return RegisterClassA(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  const platform::DialogItemTemplate items[] = {
      {"WantsEveryKey", 10, "", WS_VISIBLE | WS_TABSTOP, 0, 5, 5, 80, 40},
      {"Button", IDOK, "确定", WS_VISIBLE | WS_TABSTOP | 0x0001, 0, 5, 50, 40, 14},
  };
  platform::DialogTemplate t{0, WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 0, 0, 100, 70, "", "宋体", 9, items};
  HWND dlg = platform::CreateDialogFromTemplate(t, nullptr, RecordsCommands, 0);
  ASSERT_NE(dlg, nullptr);
  SetForegroundWindow(dlg);
  dlgtest::PumpDialog(dlg);
  gCommands.Take();
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 10);
  Key(VK_RETURN, dlg);
  EXPECT_TRUE(gCommands.Take().empty());
  // The same key on the same dialog does answer OK from the button, which shows that the empty
  // result above was the control's doing and not a missing default.
  SetFocus(GetDlgItem(dlg, IDOK));
  Key(VK_RETURN, dlg);
  EXPECT_EQ(gCommands.Take(), (std::vector<int>{IDOK}));
  DestroyWindow(dlg);
}

TEST_F(Dialogs, CloseCommandCanBeGrayed) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(145), nullptr, RecordsCommands, 0);
  ASSERT_NE(dlg, nullptr);
  // Drops whatever was recorded during creation, so the next check sees the Close command alone.
  gCommands.Take();
  EXPECT_TRUE(platform::IsCloseCommandEnabled(dlg));
  SendMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(gCommands.Take(), (std::vector<int>{IDCANCEL}));  // Close is Cancel's click
  platform::SetCloseCommandEnabled(dlg, false);
  SendMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(gCommands.Take().empty());
  platform::SetCloseCommandEnabled(dlg, true);
  // The Close command has just been enabled again, so the disabled button is the one thing left
  // that can stop WM_CLOSE.
  EnableWindow(GetDlgItem(dlg, IDCANCEL), FALSE);
  SendMessageA(dlg, WM_CLOSE, 0, 0);  // a disabled Cancel button cannot be pressed by closing
  EXPECT_TRUE(gCommands.Take().empty());
  EXPECT_TRUE(IsWindow(dlg));
  DestroyWindow(dlg);
}

TEST_F(Dialogs, ItemTextsIntsAndChecks) {
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(146), nullptr, nullptr, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(SetDlgItemTextA(dlg, 1042, "昵称甲"));
  // The text is three characters of two bytes each. A buffer of 5 takes 4 bytes and the null,
  // which is two whole characters.
  char buf[5];
  EXPECT_EQ(GetDlgItemTextA(dlg, 1042, buf, sizeof buf), 4u);  // cut to the buffer
  EXPECT_FALSE(SetDlgItemTextA(dlg, 4242, "x"));
  // The buffer still holds the text read above, so finding it empty afterwards proves that a
  // failed read clears it.
  EXPECT_EQ(GetDlgItemTextA(dlg, 4242, buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
  struct IntCase {
    const char* text;
    BOOL isSigned;
    UINT value;
    BOOL ok;
  } ints[] = {{"1200", FALSE, 1200, TRUE},  {"-5", TRUE, static_cast<UINT>(-5), TRUE}, {"-5", FALSE, 0, FALSE},
              {"12x", TRUE, 0, FALSE},     {"", TRUE, 0, FALSE},   {"4294967296", FALSE, 0, FALSE},
              {"2147483648", TRUE, 0, FALSE}, {" 7 ", TRUE, 7, TRUE}};
  // The whole text has to be a number that fits: blanks around the digits are accepted, while
  // trailing letters, an empty text and a minus sign in an unsigned read are refused. 4294967296
  // is one past the largest UINT and 2147483648 one past the largest signed int. A refusal gives 0
  // and FALSE.
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.text);
    SetDlgItemTextA(dlg, 1049, c.text);
    // 2 is neither TRUE nor FALSE, so a call that leaves the flag unwritten fails the check.
    BOOL ok = 2;
    EXPECT_EQ(GetDlgItemInt(dlg, 1049, &ok, c.isSigned), c.value);
    EXPECT_EQ(ok, c.ok);
  }
  // The value travels as an unsigned number, and the last argument makes it print with its sign.
  SetDlgItemInt(dlg, 1049, static_cast<UINT>(-12), TRUE);
  EXPECT_EQ(Text(GetDlgItem(dlg, 1049)), "-12");
  DestroyWindow(dlg);

  HWND settings = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(145), nullptr, nullptr, 0);
  EXPECT_TRUE(CheckDlgButton(settings, 1067, BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(settings, 1067), BST_CHECKED);
  // Checking one box leaves the other alone.
  EXPECT_EQ(IsDlgButtonChecked(settings, 1088), BST_UNCHECKED);
  EXPECT_FALSE(CheckDlgButton(settings, 4242, BST_CHECKED));
  DestroyWindow(settings);
}

// The dialog procedure hands this brush out whenever the background is drawn, so it has to exist
// before the dialog is created and outlive it.
HBRUSH gWhite = nullptr;

INT_PTR CALLBACK PaintsWhite(HWND, UINT m, WPARAM, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m == WM_CTLCOLORDLG) return reinterpret_cast<INT_PTR>(gWhite);  // answered directly, not through DWLP_MSGRESULT
  return FALSE;
}

TEST_F(Dialogs, BackgroundIsTheFaceColourUnlessTheDialogSaysOtherwise) {
  gWhite = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  struct Case {
    DLGPROC proc;
    uint32_t pixel;  // 0x00RRGGBB
  } cases[] = {{nullptr, 0xECE9D8}, {PaintsWhite, 0xFFFFFF}};
  for (const Case& c : cases) {
    HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(145), nullptr, c.proc, 0);
    ASSERT_NE(dlg, nullptr);
    ShowWindow(dlg, SW_SHOWNORMAL);
    UpdateWindow(dlg);
    // Painting has to be finished before the pixel is read.
    platform::testing::RunUntilIdle();
    // The point lies on bare background, away from the controls. The mask drops the top byte,
    // which is not part of the colour.
    EXPECT_EQ(platform::testing::PixelAt(dlg, 2, 140) & 0xFFFFFF, c.pixel);
    DestroyWindow(dlg);
  }
  DeleteObject(gWhite);
}

// ---- message boxes ---------------------------------------------------------

TEST_F(Dialogs, MessageBoxAnsweredByTheHookFromAnyThread) {
  std::vector<platform::testing::MessageBoxCall> calls;
  std::mutex mu;
  // The hook supplies the answer itself, so no one has to press a button. Masking with MB_TYPEMASK
  // leaves the button set without the icon bits, so MB_YESNO | MB_ICONINFORMATION still gives
  // IDNO.
  platform::testing::SetMessageBoxHook([&](const platform::testing::MessageBoxCall& c) {
    std::lock_guard<std::mutex> lk(mu);
    calls.push_back(c);
    return (c.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
  });
  // Before any window exists on this thread.
  EXPECT_EQ(MessageBoxA(nullptr, "Windows通信端口初始化失败。", nullptr, MB_ICONHAND), IDOK);
  DWORD workerId = 0;
  int workerAnswer = 0;
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    workerAnswer = MessageBoxA(nullptr, "是否启动游戏大厅？", "游戏", MB_YESNO | MB_ICONINFORMATION);
  });
  // The join comes before the test thread reads workerId, workerAnswer and the list of calls,
  // which is why those reads need no lock.
  worker.join();
  EXPECT_EQ(workerAnswer, IDNO);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "Windows通信端口初始化失败。");
  // A null caption is replaced by a default one before the hook sees it.
  EXPECT_EQ(calls[0].caption, "错误");
  EXPECT_EQ(calls[0].type, static_cast<UINT>(MB_ICONHAND));
  EXPECT_EQ(calls[0].threadId, GetCurrentThreadId());
  EXPECT_EQ(calls[1].caption, "游戏");
  EXPECT_EQ(calls[1].type, static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION));
  EXPECT_EQ(calls[1].threadId, workerId);
}

// The box the worker thread shows: the foreground window with this caption.
HWND WaitForBox(const char* caption) {
  // Looks up to 2000 times with a pause of a millisecond between tries. A box that never appears
  // gives null instead of a hang.
  for (int i = 0; i < 2000; ++i) {
    HWND f = GetForegroundWindow();
    if (f && Text(f) == caption && IsWindowVisible(f)) return f;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return nullptr;
}

TEST_F(Dialogs, MessageBoxShownAndAnsweredByKeys) {
  struct Case {
    UINT type;
    std::vector<BYTE> keys;  // pressed one by one; the box must still be open before the last
    int answer;
    std::vector<int> buttons;
  } cases[] = {
      {MB_OK, {VK_ESCAPE}, IDOK, {IDOK}},
      {MB_OKCANCEL | MB_ICONQUESTION, {VK_ESCAPE}, IDCANCEL, {IDOK, IDCANCEL}},
      {MB_YESNO | MB_ICONINFORMATION, {VK_ESCAPE, VK_RETURN}, IDYES, {IDYES, IDNO}},  // Escape does nothing
      {MB_YESNO | MB_DEFBUTTON2, {VK_RETURN}, IDNO, {IDYES, IDNO}},
      {MB_YESNOCANCEL, {VK_TAB, VK_TAB, VK_RETURN}, IDCANCEL, {IDYES, IDNO, IDCANCEL}},
  };
  // Enter answers for the button that has the focus. MB_DEFBUTTON2 starts on No, so Enter alone
  // gives IDNO, while two Tabs from Yes in the three-button box reach Cancel.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // -5 is no button's id, so it means that the box has not returned yet.
    std::atomic<int> answer{-5};
    std::thread worker([&] { answer = MessageBoxA(nullptr, "文字", "盒子", c.type); });
    HWND box = WaitForBox("盒子");
    ASSERT_NE(box, nullptr);
    for (int id : c.buttons) EXPECT_NE(GetDlgItem(box, id), nullptr) << id;
    // Close is expected to be unavailable for the two MB_YESNO rows: their answers, IDYES and
    // IDNO, lead to the second half, where the masked type is not MB_YESNOCANCEL. The other rows
    // answer IDOK or IDCANCEL and expect true.
    EXPECT_EQ(platform::IsCloseCommandEnabled(box), c.answer != IDYES && c.answer != IDNO ? true : (c.type & MB_TYPEMASK) == MB_YESNOCANCEL);
    // The keys queue in order; a key that closed the box too soon shows in
    // the check before the next one or in the answer, which names the key.
    for (BYTE k : c.keys) {
      EXPECT_EQ(answer.load(), -5);
      platform::testing::KeyDown(k);
      platform::testing::KeyUp(k);
    }
    // Once the worker is done MessageBoxA has returned, so the answer is final and the box must be
    // gone.
    worker.join();
    EXPECT_EQ(answer.load(), c.answer);
    EXPECT_FALSE(IsWindow(box));
  }
}

TEST_F(Dialogs, MessageBoxDrawsItsIcon) {
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = MessageBoxA(nullptr, "网络异常", "图标", MB_ICONHAND); });
  HWND box = WaitForBox("图标");
  ASSERT_NE(box, nullptr);
  // The disc's centre is red once the box has painted.
  uint32_t px = 0;
  // The box belongs to another thread and can be in the foreground before it has painted, so the
  // pixel is polled, up to 1000 times, instead of being read once.
  for (int i = 0; i < 1000 && px != 0xD02020; ++i) {
    px = platform::testing::PixelAt(box, 15 + 16, 15 + 8) & 0xFFFFFF;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(px, 0xD02020u);
  // Posted to the worker's queue as an OK command, which ends the box without keys or a mouse.
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  worker.join();
  EXPECT_EQ(answer.load(), IDOK);
}

TEST_F(Dialogs, MessageBoxWithAHugeTextStaysOnTheScreen) {
  // Thousands of lines (a text from far away can be that long) and one endless line.
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "服务器消息\n";
  // The lines above test the height. This run has no space to break at, so it tests the width.
  text += std::string(3000, 'W');
  std::atomic<int> answer{0};
  // The worker reads the text through a bare pointer, so the string must stay unchanged until the
  // join.
  std::thread worker([&] { answer = MessageBoxA(nullptr, text.c_str(), "长文", MB_OK | MB_ICONASTERISK); });
  HWND box = WaitForBox("长文");
  ASSERT_NE(box, nullptr);
  RECT work{}, r{}, ok{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(box, &r);
  EXPECT_GT(r.right - r.left, 0);
  EXPECT_GT(r.bottom - r.top, 0);
  // The limit is the work area, not the full screen.
  EXPECT_LE(r.right - r.left, work.right - work.left);
  EXPECT_LE(r.bottom - r.top, work.bottom - work.top);
  HWND button = GetDlgItem(box, IDOK);
  ASSERT_NE(button, nullptr);
  // Limiting the box is not enough by itself: laid out below thousands of lines, the OK button
  // would fall outside it, so its edges are checked against the box as well.
  GetWindowRect(button, &ok);
  EXPECT_GE(ok.top, r.top);
  EXPECT_LE(ok.bottom, r.bottom);
  EXPECT_LE(ok.right, r.right);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  worker.join();
  EXPECT_EQ(answer.load(), IDOK);
}

}  // namespace
