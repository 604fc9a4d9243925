// Form views and dialog bars in the client's frame: the operate bar's
// template as a pane that answers Enter, the zero-size dialog bar at the top.
#include <gtest/gtest.h>

#include "platform/mfc/afxwin.h"
#include "platform/mfc/frame_testing.h"
#include "tests/platform/mfc/dialog_fixture.h"
#include "tests/platform/mfc/mfc_test_util.h"

namespace {

int g_liveForms = 0;

// The operate bar pane: template 139 with its four buttons.
class OperateForm : public CFormView {
  DECLARE_DYNCREATE(OperateForm)

 public:
  OperateForm() : CFormView(139) { ++g_liveForms; }
  ~OperateForm() override { --g_liveForms; }
  int oks = 0, cancels = 0, initialUpdates = 0;
  void OnInitialUpdate() override {
    ++initialUpdates;
    CFormView::OnInitialUpdate();
  }

 protected:
  afx_msg void OnOK() { ++oks; }
  afx_msg void OnCancel() { ++cancels; }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(OperateForm, CFormView)
BEGIN_MESSAGE_MAP(OperateForm, CFormView)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

// The advert pane: template 132, one static and nothing that takes the focus.
class AdvertForm : public CFormView {
  DECLARE_DYNCREATE(AdvertForm)

 public:
  AdvertForm() : CFormView(132) { ++g_liveForms; }
  ~AdvertForm() override { --g_liveForms; }
  int oks = 0, cancels = 0;

 protected:
  afx_msg void OnOK() { ++oks; }
  afx_msg void OnCancel() { ++cancels; }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(AdvertForm, CFormView)
BEGIN_MESSAGE_MAP(AdvertForm, CFormView)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

// A form of a template the program does not have.
class MissingForm : public CFormView {
  DECLARE_DYNCREATE(MissingForm)

 public:
  MissingForm() : CFormView(9999) { ++g_liveForms; }
  ~MissingForm() override { --g_liveForms; }
};
IMPLEMENT_DYNCREATE(MissingForm, CFormView)

class FormDoc : public CDocument {
  DECLARE_DYNCREATE(FormDoc)
};
IMPLEMENT_DYNCREATE(FormDoc, CDocument)

class PlainView : public CView {
  DECLARE_DYNCREATE(PlainView)

 public:
  void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(PlainView, CView)

class Splitter : public CSplitterWnd {
 public:
  Splitter() {
    m_cxSplitter = m_cySplitter = m_cxSplitterGap = m_cySplitterGap = 5;
    m_cxBorderShare = m_cyBorderShare = 0;
    m_cxBorder = m_cyBorder = 1;
  }
};

// The client's frame with its dialog bar (template 141) and the operate bar in the right column.
class FormFrame : public CFrameWnd {
  DECLARE_DYNCREATE(FormFrame)

 public:
  CDialogBar bar;
  Splitter main, right;
  int barCommands = 0;

 protected:
  BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* ctx) override {
    return main.CreateStatic(this, 1, 2) && main.CreateView(0, 0, RUNTIME_CLASS(PlainView), CSize(796, 0), ctx) &&
           right.CreateStatic(&main, 2, 1, WS_CHILD | WS_VISIBLE, main.IdFromRowCol(0, 1)) &&
           right.CreateView(0, 0, RUNTIME_CLASS(OperateForm), CSize(0, 36), ctx) &&
           (right.CreateView(1, 0, RUNTIME_CLASS(MissingForm), CSize(0, 0), ctx) ||
            right.CreateView(1, 0, RUNTIME_CLASS(AdvertForm), CSize(0, 0), ctx));
  }
  afx_msg int OnCreate(LPCREATESTRUCT lpcs) {
    if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
    return bar.Create(this, 141, CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY, 141) ? 0 : -1;
  }
  afx_msg void OnBarButton() { ++barCommands; }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(FormFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(FormFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_COMMAND(1046, OnBarButton)
END_MESSAGE_MAP()

CRect WindowRectOf(CWnd* w) {
  CRect r;
  w->GetWindowRect(&r);
  return r;
}

// The calling thread's loop as the application runs it: each message goes
// through the pre-translation chain before it is dispatched.
void PumpThroughPreTranslate() {
  for (int i = 0; i < 1000; ++i) {
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) break;
    if (m.message == WM_QUIT) break;
    if (!AfxGetApp()->PreTranslateMessage(&m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
}

class FormViewTest : public mfctest::Fixture {
 protected:
  void SetUp() override {
    mfctest::Fixture::SetUp();
    dlgtest::UseControlStandIns();
    AfxGetApp()->m_nCmdShow = SW_SHOWMAXIMIZED;
    AfxGetApp()->AddDocTemplate(
        new CSingleDocTemplate(128, RUNTIME_CLASS(FormDoc), RUNTIME_CLASS(FormFrame), RUNTIME_CLASS(PlainView)));
    CCommandLineInfo cmd;
    ASSERT_TRUE(AfxGetApp()->ProcessShellCommand(cmd));
    platform::testing::RunUntilIdle();
    frame = dynamic_cast<FormFrame*>(AfxGetApp()->m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    form = dynamic_cast<OperateForm*>(frame->right.GetPane(0, 0));
    ASSERT_NE(form, nullptr);
  }
  void TearDown() override {
    if (CWnd* main = AfxGetApp()->m_pMainWnd) main->DestroyWindow();
    platform::mfc::testing::DeleteDocTemplates();
    AfxGetApp()->m_pMainWnd = nullptr;
    mfctest::Fixture::TearDown();
    MSG m;
    while (PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    EXPECT_EQ(g_liveForms, 0);
  }
  FormFrame* frame = nullptr;
  OperateForm* form = nullptr;
};

// The form is a borderless child dialog in its cell with its template's
// buttons, one of the document's views, and updated once.
TEST_F(FormViewTest, FormViewIsAPaneWithItsTemplatesControls) {
  EXPECT_EQ(form->GetDlgCtrlID(), frame->right.IdFromRowCol(0, 0));
  EXPECT_FALSE(form->GetStyle() & (WS_CAPTION | WS_BORDER | WS_POPUP));
  EXPECT_TRUE(form->GetStyle() & WS_CHILD);
  EXPECT_EQ(WindowRectOf(form), CRect(802, 1, 1023, 37));
  for (int id : {1001, 1002, 1003, 1004}) EXPECT_NE(::GetDlgItem(form->m_hWnd, id), nullptr) << id;
  EXPECT_EQ(form->GetDocument(), frame->GetActiveDocument());
  EXPECT_EQ(form->initialUpdates, 1);
  // The form of a missing template was not made and is gone; the fallback holds its cell.
  EXPECT_NE(dynamic_cast<AdvertForm*>(frame->right.GetPane(1, 0)), nullptr);
}

// Enter in the form answers IDOK and Escape IDCANCEL through the dialog
// manager, before the key reaches any window procedure.
TEST_F(FormViewTest, FormViewAnswersEnterWithIdok) {
  auto* advert = dynamic_cast<AdvertForm*>(frame->right.GetPane(1, 0));
  ASSERT_NE(advert, nullptr);
  advert->SetFocus();
  ASSERT_EQ(CWnd::GetFocus(), advert);
  EXPECT_EQ(frame->GetActiveView(), advert);
  platform::testing::KeyDown(VK_RETURN);
  platform::testing::KeyUp(VK_RETURN);
  PumpThroughPreTranslate();
  EXPECT_EQ(advert->oks, 1);
  platform::testing::KeyDown(VK_ESCAPE);
  platform::testing::KeyUp(VK_ESCAPE);
  PumpThroughPreTranslate();
  EXPECT_EQ(advert->cancels, 1);
  EXPECT_EQ(advert->oks, 1);
  EXPECT_EQ(form->oks + form->cancels, 0);  // the other form saw nothing
}

// A press on a form (a dialog: no click focus of its own) makes it the
// active view and puts the focus inside it.
TEST_F(FormViewTest, ClickOnAFormMakesItActive) {
  ASSERT_NE(frame->GetActiveView(), form);
  platform::testing::Click(1000, 3);  // above the operate buttons
  PumpThroughPreTranslate();
  EXPECT_EQ(frame->GetActiveView(), form);
  HWND focus = ::GetFocus();
  EXPECT_TRUE(focus == form->m_hWnd || ::IsChild(form->m_hWnd, focus));
}

// The dialog bar of zero size docks at the top and leaves the client
// pane the whole frame; its button's command reaches the frame.
TEST_F(FormViewTest, ZeroSizeDialogBarDocksAtTheTop) {
  EXPECT_EQ(frame->bar.GetDlgCtrlID(), 141);
  EXPECT_TRUE(frame->bar.IsWindowVisible());
  CRect bar = WindowRectOf(&frame->bar);
  EXPECT_EQ(bar.top, 0);
  EXPECT_EQ(bar.Height(), 0);
  EXPECT_EQ(WindowRectOf(&frame->main), CRect(0, 0, 1024, 768));
  HWND button = ::GetDlgItem(frame->bar.m_hWnd, 1046);
  ASSERT_NE(button, nullptr);
  frame->bar.SendMessage(WM_COMMAND, MAKEWPARAM(1046, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  EXPECT_EQ(frame->barCommands, 1);
}

}  // namespace
