// CDialog: modal runs through the message map and the pre-translation chain,
// modeless dialogs, form-style child dialogs, and AfxMessageBox.
#include <string>
#include <vector>

#include "platform/user/resources.h"
#include "tests/platform/mfc/dialog_fixture.h"

namespace {

using CDialogs = dlgtest::Fixture;

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// The settings dialog as the client builds it: three values in and out, and a
// script of steps run from a timer while the modal loop runs.
class SettingsDlg : public CDialog {
 public:
  explicit SettingsDlg(CWnd* parent) : CDialog(145, parent) {}
  int quick = 0, reject = 0, silence = 0;
  std::vector<std::function<void(SettingsDlg*)>> script;
  size_t step = 0;
  int ticks = 0;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    Log().push_back("create");
    return CDialog::OnCreate(cs);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    Log().push_back("init");
    CheckDlgButton(1088, quick);
    CheckDlgButton(1067, reject);
    CheckDlgButton(1032, silence);
    SetTimer(7, 10);
    return TRUE;
  }
  afx_msg void OnTimer(UINT_PTR id) {
    if (id != 7) return;
    ++ticks;
    if (step < script.size()) script[step++](this);
  }
  void OnOK() override {
    Log().push_back("ok");
    quick = IsDlgButtonChecked(1088);
    reject = IsDlgButtonChecked(1067);
    silence = IsDlgButtonChecked(1032);
    CDialog::OnOK();
  }
  void OnCancel() override {
    Log().push_back("cancel");
    CDialog::OnCancel();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SettingsDlg, CDialog)
  ON_WM_CREATE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

void Press(BYTE vk) {
  platform::testing::KeyDown(vk);
  platform::testing::KeyUp(vk);
}

TEST_F(CDialogs, ModalSettingsDialogAnsweredByKeys) {
  struct Case {
    std::vector<BYTE> keys;  // one per timer tick, after the check boxes were changed
    INT_PTR result;
    std::vector<int> values;  // quick, reject, silence afterwards
    std::string last;
  } cases[] = {
      {{VK_RETURN}, IDOK, {1, 0, 1}, "ok"},               // Enter on a check box: the default button
      {{VK_ESCAPE}, IDCANCEL, {0, 1, 0}, "cancel"},       // the values stay as given
      {{VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_RETURN}, IDCANCEL, {0, 1, 0}, "cancel"},  // Enter on Cancel
  };
  for (const Case& c : cases) {
    Log().clear();
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                               nullptr));
    SettingsDlg dlg(&owner);
    dlg.reject = 1;
    dlg.script.push_back([](SettingsDlg* d) {
      d->CheckDlgButton(1088, BST_CHECKED);
      d->CheckDlgButton(1067, BST_UNCHECKED);
      d->CheckDlgButton(1032, BST_CHECKED);
    });
    for (BYTE k : c.keys) dlg.script.push_back([k](SettingsDlg*) { Press(k); });
    EXPECT_EQ(dlg.DoModal(), c.result);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ((std::vector<int>{dlg.quick, dlg.reject, dlg.silence}), c.values);
    // Bound from the first message: WM_CREATE reached the map before WM_INITDIALOG.
    EXPECT_EQ(Log(), (std::vector<std::string>{"create", "init", c.last}));
    EXPECT_TRUE(owner.IsWindowEnabled());
    owner.DestroyWindow();
  }
}

// EndDialog inside OnInitDialog: the run ends at once, nothing shows.
class EndsAtInit : public CDialog {
 public:
  EndsAtInit() : CDialog(143) {}
  bool shown = false;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    EndDialog(17);
    return TRUE;
  }
  afx_msg void OnShowWindow(BOOL show, UINT) { shown = shown || show; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(EndsAtInit, CDialog)
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

TEST_F(CDialogs, EndDialogDuringInitEndsTheRunUnseen) {
  EndsAtInit dlg;
  EXPECT_EQ(dlg.DoModal(), 17);
  EXPECT_FALSE(dlg.shown);
  CDialog missing(999);
  EXPECT_EQ(missing.DoModal(), -1);
}

// A modeless dialog that deletes itself with its window.
class SelfDeleting : public CDialog {
 public:
  explicit SelfDeleting(bool* deleted) : deleted_(deleted) {}
  ~SelfDeleting() override { *deleted_ = true; }
  void PostNcDestroy() override { delete this; }

 private:
  bool* deleted_;
};

TEST_F(CDialogs, ModelessDialogs) {
  // The wait dialog: top-level without owner, hidden and disabled until shown.
  CDialog wait;
  ASSERT_TRUE(wait.Create(142, nullptr));
  EXPECT_EQ(CWnd::FromHandlePermanent(wait.m_hWnd), &wait);
  EXPECT_EQ(::GetParent(wait.m_hWnd), nullptr);
  EXPECT_FALSE(wait.IsWindowVisible());
  EXPECT_FALSE(wait.IsWindowEnabled());
  EXPECT_TRUE(wait.GetExStyle() & WS_EX_TOOLWINDOW);
  // Its OnOK and OnCancel would hide it; Escape reaches OnCancel through the map.
  wait.ShowWindow(SW_SHOWNORMAL);
  wait.SendMessage(WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(wait.IsWindowVisible());
  EXPECT_TRUE(::IsWindow(wait.m_hWnd));
  wait.DestroyWindow();
  EXPECT_EQ(wait.m_hWnd, nullptr);

  // The desktop as parent is no owner either.
  CDialog onDesktop;
  ASSERT_TRUE(onDesktop.Create(146, CWnd::GetDesktopWindow()));
  EXPECT_EQ(::GetParent(onDesktop.m_hWnd), nullptr);
  onDesktop.DestroyWindow();

  // The details dialog: owned by the main window, deleted when it goes.
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  bool deleted = false;
  auto* details = new SelfDeleting(&deleted);
  ASSERT_TRUE(details->Create(146, &owner));
  EXPECT_EQ(::GetParent(details->m_hWnd), owner.m_hWnd);
  details->SetDlgItemText(1044, "1200两");
  CString s;
  EXPECT_EQ(details->GetDlgItemText(1044, s), 6);
  EXPECT_EQ(s, CString("1200两"));
  owner.DestroyWindow();
  EXPECT_TRUE(deleted);

  // A missing template deletes nothing; a dialog whose window cannot be made
  // ends through PostNcDestroy, as any failed creation does.
  deleted = false;
  auto* orphan = new SelfDeleting(&deleted);
  EXPECT_FALSE(orphan->Create(999, nullptr));
  EXPECT_FALSE(deleted);
  const platform::DialogItemTemplate broken[] = {{"NoSuchControlClass", 3, "", WS_VISIBLE, 0, 0, 0, 10, 10}};
  const platform::DialogTemplate t{0, WS_POPUP, 0, 0, 0, 40, 40, "", nullptr, 0, broken};
  EXPECT_FALSE(orphan->CreateIndirect(&t, nullptr));
  EXPECT_TRUE(deleted);
}

// A pane made from a child template, as form views are.
class Pane : public CWnd {
 public:
  BOOL Make(UINT id, CWnd* parent) { return CreateDlg(MAKEINTRESOURCEA(id), parent); }
};

TEST_F(CDialogs, ChildTemplatesMakeBoundPanes) {
  CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr));
  Pane chat;
  ASSERT_TRUE(chat.Make(147, &frame));
  EXPECT_EQ(chat.GetParent(), &frame);
  EXPECT_TRUE(chat.GetStyle() & WS_CHILD);
  EXPECT_EQ(chat.GetFont()->m_hObject, platform::DialogFont());  // the template's font
  CWnd* display = chat.GetDlgItem(1005);
  ASSERT_NE(display, nullptr);
  CRect r;
  display->GetWindowRect(&r);
  chat.ScreenToClient(&r);
  EXPECT_EQ(r, CRect(0, 0, 326, 165));
  Pane none;
  EXPECT_FALSE(none.Make(998, &frame));
  EXPECT_EQ(none.m_hWnd, nullptr);
  frame.DestroyWindow();
  EXPECT_EQ(chat.m_hWnd, nullptr);
}

TEST_F(CDialogs, AfxMessageBoxGoesThroughTheHook) {
  platform::testing::MessageBoxCall seen{};
  platform::testing::SetMessageBoxHook([&](const platform::testing::MessageBoxCall& c) {
    seen = c;
    return IDYES;
  });
  EXPECT_EQ(AfxMessageBox("该程序必须从游戏大厅中启动,是否启动游戏大厅？", MB_YESNO | MB_ICONINFORMATION), IDYES);
  EXPECT_EQ(seen.text, "该程序必须从游戏大厅中启动,是否启动游戏大厅？");
  EXPECT_EQ(seen.type, static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION));
  EXPECT_EQ(seen.owner, nullptr);  // no main window yet
  EXPECT_EQ(AfxMessageBox(128u, MB_OK), IDYES);  // the text of string 128, which is empty
  EXPECT_EQ(seen.text, "");
}

}  // namespace
