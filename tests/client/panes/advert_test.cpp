// The advert pane: its HTML control in place of the placeholder, the page the
// frame posts with WM_VIEW_INIT drawn from a loopback server, "app:" links
// kept inside the control, and the arguments Navigate hands on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "client/app/lobby_records.h"
#include "client/panes/advert_view.h"
#include "platform/mfc/htmlview_testing.h"
#include "platform/user/testing.h"
#include "tests/platform/web/http_peer.h"

namespace {

using platform::testing::HtmlViewState;

// Green block 0-40, then an "app:" link 40-60 and a page link 60-80 (yellow).
const char kAdvert[] =
    "<html><body style=\"margin:0\">"
    "<div style=\"background-color:#00ff00;width:120px;height:40px\"></div>"
    "<a href=\"APP:Refresh\" style=\"display:block;width:120px;height:20px;background-color:#ff00ff\"></a>"
    "<a href=\"next.html\" style=\"display:block;width:120px;height:20px;background-color:#ffff00\"></a>"
    "</body></html>";

// The frame's way of passing the address: a heap copy the pane frees.
WPARAM AddressBuffer(const std::string& url) {
  char* copy = new char[url.size() + 2]();
  std::memcpy(copy, url.data(), url.size());
  return reinterpret_cast<WPARAM>(copy);
}

class AdvertPane : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(peer.port(), 0);
    ASSERT_TRUE(top.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    view = new CAdvertView;
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &top, 1));
  }
  void TearDown() override {
    top.DestroyWindow();
    platform::testing::RunUntilIdle();
  }
  // Runs the loop until cond holds; false after 20 s (a broken build, not a timing).
  template <class F>
  bool WaitFor(F cond) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      platform::testing::RunUntilIdle();
      if (cond()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
  }
  bool Settled(int pages) {
    return WaitFor([&] {
      auto s = HtmlViewState(&view->GetHtmlCtrl());
      return s.pendingDone() && s.pagesShown >= pages;
    });
  }
  uint32_t Pixel(int x, int y) { return platform::testing::PixelAt(top.m_hWnd, x, y); }

  webtest::HttpPeer peer;
  CWnd top;
  CAdvertView* view = nullptr;
};

TEST_F(AdvertPane, ControlReplacesThePlaceholderAndFillsThePane) {
  CWnd* placeholder = view->GetDlgItem(135);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(view->GetHtmlCtrl().GetSafeHwnd(), nullptr);
  view->MoveWindow(0, 0, 280, 180);  // before the control exists: nothing to move
  view->OnInitialUpdate();
  CHtmlCtrl& html = view->GetHtmlCtrl();
  ASSERT_NE(html.GetSafeHwnd(), nullptr);
  EXPECT_EQ(::GetDlgCtrlID(html.GetSafeHwnd()), 135);
  EXPECT_EQ(view->GetDlgItem(135)->GetSafeHwnd(), html.GetSafeHwnd());  // the static is gone
  view->MoveWindow(0, 0, 260, 150);
  CRect rect;
  html.GetWindowRect(&rect);
  view->ScreenToClient(&rect);
  CRect client;
  view->GetClientRect(&client);
  EXPECT_EQ(rect, client);
  EXPECT_EQ(client, CRect(0, 0, 262, 152));  // the pane base reaches a pixel past its cell
}

TEST_F(AdvertPane, PostedAddressIsShownAndAppLinksStayInside) {
  peer.Put("advert.html", kAdvert);
  peer.Put("next.html", "<html><body style=\"background-color:#0000ff\"></body></html>");
  view->OnInitialUpdate();
  view->MoveWindow(0, 0, 300, 200);  // the frame lays its panes out after their initial update
  ASSERT_TRUE(view->PostMessage(WM_VIEW_INIT, AddressBuffer(peer.Url("/advert.html")), 0));
  ASSERT_TRUE(Settled(1));
  EXPECT_EQ(Pixel(60, 20), 0x00FF00u);
  EXPECT_EQ(Pixel(200, 20), 0xFFFFFFu);

  platform::testing::Click(60, 50);  // the "APP:" link
  platform::testing::RunUntilIdle();
  EXPECT_EQ(HtmlViewState(&view->GetHtmlCtrl()).navigations.size(), 1u);
  EXPECT_EQ(HtmlViewState(&view->GetHtmlCtrl()).location, peer.Url("/advert.html"));
  EXPECT_EQ(Pixel(60, 50), 0xFF00FFu);

  platform::testing::Click(60, 70);  // a page link leaves
  ASSERT_TRUE(Settled(2));
  EXPECT_EQ(HtmlViewState(&view->GetHtmlCtrl()).location, peer.Url("/next.html"));
  EXPECT_EQ(Pixel(60, 20), 0x0000FFu);
}

TEST_F(AdvertPane, AddressBufferFreedWithoutAControl) {
  // No initial update: the control has no window and the navigation cannot happen;
  // the leak checker sees the buffer otherwise.
  view->SendMessage(WM_VIEW_INIT, AddressBuffer(peer.Url("/advert.html")), 0);
  view->SendMessage(WM_VIEW_INIT, 0, 0);
  EXPECT_EQ(HtmlViewState(&view->GetHtmlCtrl()).navigations.size(), 0u);
}

// A press on the page makes the pane its frame's active view, never the control inside it.
TEST(AdvertPaneInFrame, ClickActivatesThePaneNotTheControl) {
  auto* frame = new CFrameWnd;  // deletes itself with its window
  ASSERT_TRUE(frame->Create(nullptr, "frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300)));
  auto* view = new CAdvertView;
  ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), frame, AFX_IDW_PANE_FIRST));
  view->OnInitialUpdate();
  view->MoveWindow(0, 0, 300, 200);
  platform::testing::RunUntilIdle();
  ASSERT_EQ(frame->GetActiveView(), nullptr);
  CRect rect;
  view->GetHtmlCtrl().GetWindowRect(&rect);
  platform::testing::Click(rect.CenterPoint().x, rect.CenterPoint().y);
  platform::testing::RunUntilIdle();
  EXPECT_EQ(frame->GetActiveView(), view);
  frame->DestroyWindow();
  platform::testing::RunUntilIdle();
}

// Records the hook and what reached the browser's check before navigation.
class ProbeCtrl : public CHtmlCtrl {
 public:
  std::vector<std::string> commands;
  std::vector<std::string> posts, headers;
  void OnAppCmd(const char* command) override { commands.push_back(command); }
  void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR target, CByteArray& post, LPCTSTR hdrs,
                         BOOL* pbCancel) override {
    posts.emplace_back(reinterpret_cast<const char*>(post.GetData()), static_cast<size_t>(post.GetSize()));
    headers.push_back(hdrs ? hdrs : "");
    CHtmlCtrl::OnBeforeNavigate2(url, flags, target, post, hdrs, pbCancel);
  }
};

TEST_F(AdvertPane, AppAddressesAreCancelledWhateverTheirCase) {
  ProbeCtrl ctrl;
  struct Case {
    const char* url;
    BOOL cancelled;
    const char* command;
  } cases[] = {
      {"APP:x", TRUE, "x"},
      {"app:refresh", TRUE, "refresh"},
      {"aPp:", TRUE, ""},
      {"http://127.0.0.1/app:x", FALSE, nullptr},
      {"application.html", FALSE, nullptr},
      {"app", FALSE, nullptr},
      {"", FALSE, nullptr},
  };
  for (const Case& c : cases) {
    ctrl.commands.clear();
    CByteArray post;
    BOOL cancel = FALSE;
    ctrl.CHtmlCtrl::OnBeforeNavigate2(c.url, 0, nullptr, post, nullptr, &cancel);
    EXPECT_EQ(cancel, c.cancelled) << c.url;
    if (c.command) {
      ASSERT_EQ(ctrl.commands.size(), 1u) << c.url;
      EXPECT_EQ(ctrl.commands[0], c.command);
    } else {
      EXPECT_TRUE(ctrl.commands.empty()) << c.url;
    }
  }
}

TEST_F(AdvertPane, NavigateHandsOnPostDataAndHeaders) {
  peer.Put("p.html", "<html><body></body></html>");
  auto* ctrl = new ProbeCtrl;  // a child of the pane; freed below, not by the framework
  ASSERT_TRUE(ctrl->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), view, 7));
  std::string url = peer.Url("/p.html");
  ctrl->Navigate(url.c_str(), 0, nullptr, "X-A: 1\r\n", "abc", 0);  // length 0: up to the NUL
  ctrl->Navigate(url.c_str(), 0, nullptr, nullptr, "abc", 2);
  ctrl->Navigate(url.c_str());
  ctrl->Navigate("APP:stay");
  EXPECT_EQ(ctrl->posts, (std::vector<std::string>{"abc", "ab", "", ""}));
  EXPECT_EQ(ctrl->headers, (std::vector<std::string>{"X-A: 1\r\n", "", "", ""}));
  EXPECT_EQ(ctrl->commands, std::vector<std::string>{"stay"});
  EXPECT_EQ(HtmlViewState(ctrl).navigations.size(), 3u);
  // The downloads end before the control goes.
  ASSERT_TRUE(WaitFor([&] { return HtmlViewState(ctrl).pendingDone() && HtmlViewState(ctrl).pagesShown >= 1; }));
  ctrl->DestroyWindow();
  delete ctrl;
}

}  // namespace
