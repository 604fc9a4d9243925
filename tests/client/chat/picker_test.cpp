// The face picker over a scratch folder: listing order, skipped files, the
// number from the name, tooltips, its size, a click reported and hidden.
#include <sys/stat.h>

#include "client/chat/chat_messages.h"
#include "client/chat/face_picker.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/file.h"
#include "platform/kernel/profile.h"
#include "tests/client/chat/chat_fixture.h"

namespace client_test {
namespace {

class FaceSink : public CWnd {
 public:
  std::vector<int> faces;

 protected:
  afx_msg LRESULT OnFace(WPARAM w, LPARAM) {
    faces.push_back(static_cast<int>(w));
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(FaceSink, CWnd)
  ON_MESSAGE(WM_CHAT_FACE, OnFace)
END_MESSAGE_MAP()

class Picker : public ChatFixture {
 protected:
  void SetUp() override {
    ChatFixture::SetUp();
    ASSERT_TRUE(sink_.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD, 0, 0, 1, 1, top_.m_hWnd, nullptr));
  }
  bool Open() {
    picker_.SetFaceDir(faceDir_.c_str());
    picker_.SetNotifyWnd(&sink_);
    return picker_.CreateEx(0, AfxRegisterWndClass(0), "", 0xC0880000, 0, 0, 0, 0, top_.m_hWnd, nullptr) != FALSE;
  }
  // The names the folder lists, in its order.
  std::vector<std::string> Listing() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA d{};
    HANDLE f = ::FindFirstFileA((faceDir_ + "*.bmp").c_str(), &d);
    if (f == INVALID_HANDLE_VALUE) return names;
    do names.push_back(d.cFileName);
    while (::FindNextFileA(f, &d));
    ::FindClose(f);
    return names;
  }
  FaceSink sink_;
  CFacePicker picker_;
};

TEST_F(Picker, ButtonsFollowTheListingAndSkipWhatIsNoFace) {
  for (const char* name : {"1.bmp", "10.bmp", "2.bmp", "12abc.bmp", "abc.bmp", "0.bmp", "ro3.bmp", "7.bmp", "07x.bmp"})
    Face(name);
  chmod((faceDir_ + "7.bmp").c_str(), 0444);         // read-only: skipped
  std::ofstream(faceDir_ + "5.bmp") << "not a bitmap";  // does not load: skipped
  ASSERT_TRUE(Open());

  std::vector<int> expected;
  for (const std::string& n : Listing()) {
    int number = std::atoi(n.c_str());
    if (number > 0 && n != "7.bmp" && n != "5.bmp") expected.push_back(number);
  }
  ASSERT_EQ(expected.size(), 5u) << "1, 10, 2, 12abc, 07x";
  ASSERT_EQ(picker_.GetFaceCount(), 5);
  for (int i = 0; i < 5; ++i) {
    CImageButton& b = picker_.GetButton(i);
    EXPECT_EQ(b.GetDlgCtrlID(), expected[i]) << i;
    CRect rc;
    b.GetWindowRect(&rc);
    picker_.ScreenToClient(&rc);
    EXPECT_EQ(rc, CRect(i * 24, 0, i * 24 + 24, 24)) << i;
    EXPECT_NE(b.GetIconHandle(0), nullptr);
  }
  int w = 0, h = 0;
  picker_.GetSize(&w, &h);
  EXPECT_EQ(w, 240);
  EXPECT_EQ(h, 24);
}

TEST_F(Picker, SizeGrowsByRowsOfTen) {
  for (int i = 1; i <= 25; ++i) Face(std::to_string(i) + ".bmp", 4, 4);
  ASSERT_TRUE(Open());
  int w = 0, h = 0;
  picker_.GetSize(&w, &h);
  EXPECT_EQ(w, 240);
  EXPECT_EQ(h, 72);
}

TEST_F(Picker, EmptyFolderGivesNoRows) {
  ASSERT_TRUE(Open());
  int w = 0, h = 0;
  picker_.GetSize(&w, &h);
  EXPECT_EQ(w, 240);
  EXPECT_EQ(h, 0);
}

TEST_F(Picker, ClickSendsTheNumberAndHides) {
  Face("3.bmp");
  Face("300.bmp");  // beyond the command range: never reported
  ASSERT_TRUE(Open());
  ASSERT_EQ(picker_.GetFaceCount(), 2);
  auto clickFace = [&](int number) {
    picker_.SetWindowPos(nullptr, 50, 50, 240, 24, SWP_NOZORDER | SWP_SHOWWINDOW);
    platform::testing::RunUntilIdle();
    CWnd* button = picker_.GetDlgItem(number);
    ASSERT_NE(button, nullptr);
    CRect rc;
    button->GetWindowRect(&rc);
    platform::testing::Click(rc.CenterPoint().x, rc.CenterPoint().y);
    platform::testing::RunUntilIdle();
  };
  clickFace(300);
  EXPECT_TRUE(sink_.faces.empty());
  EXPECT_TRUE(picker_.IsWindowVisible());
  clickFace(3);
  EXPECT_EQ(sink_.faces, std::vector<int>{3});
  EXPECT_FALSE(picker_.IsWindowVisible());
}

// Each button's tooltip is its number's remark in face.ini; a number without
// one has an empty tip. The tip shows once the pointer rests on the face.
TEST_F(Picker, TooltipsAreTheRemarksOfFaceIni) {
  platform::clock::SetManual(200000);
  for (const char* name : {"1.bmp", "2.bmp", "12.bmp"}) Face(name);
  std::ofstream(faceDir_ + "face.ini") << "[Remark]\r\n1=微笑\r\n12=大哭\r\n";
  ASSERT_TRUE(Open());
  auto tip = [this](int number) {
    CImageButton* b = static_cast<CImageButton*>(picker_.GetDlgItem(number));
    char text[80] = {};
    TOOLINFOA ti = {};
    ti.cbSize = sizeof ti;
    ti.hwnd = b->m_hWnd;
    ti.uId = 1;
    ti.lpszText = text;
    b->GetToolTip().SendMessage(TTM_GETTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
    return std::string(text);
  };
  EXPECT_EQ(tip(1), "微笑");
  EXPECT_EQ(tip(2), "");
  EXPECT_EQ(tip(12), "大哭");
  picker_.SetWindowPos(nullptr, 50, 50, 240, 24, SWP_NOZORDER | SWP_SHOWWINDOW);
  CRect face;
  picker_.GetDlgItem(12)->GetWindowRect(&face);
  // The button sees the pointer through its tooltip, as the program's loop relays it.
  auto pump = [this] {
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (CWnd::WalkPreTranslateTree(picker_.m_hWnd, &m)) continue;
      ::DispatchMessageA(&m);
    }
  };
  // From outside first: a pointer already there (an earlier test's) would not move.
  platform::testing::MouseMove(face.left - 40, face.top - 40);
  pump();
  platform::testing::MouseMove(face.CenterPoint().x, face.CenterPoint().y);
  pump();
  platform::testing::RunFor(600);
  pump();
  EXPECT_TRUE(::IsWindowVisible(static_cast<CImageButton*>(picker_.GetDlgItem(12))->GetToolTip().m_hWnd));
  platform::clock::SetReal();
}

// Losing the focus hides the picker, unless the pointer is over it (a click
// on one of its faces takes the focus first).
TEST_F(Picker, LosingTheFocusHidesItUnlessThePointerIsOverIt) {
  Face("1.bmp");
  ASSERT_TRUE(Open());
  picker_.SetWindowPos(nullptr, 50, 50, 240, 24, SWP_NOZORDER | SWP_SHOWWINDOW);
  platform::testing::MouseMove(60, 60);
  picker_.SetFocus();
  top_.SetFocus();
  EXPECT_TRUE(picker_.IsWindowVisible()) << "the pointer is over it";
  platform::testing::MouseMove(380, 280);
  picker_.SetFocus();
  top_.SetFocus();
  EXPECT_FALSE(picker_.IsWindowVisible());
}

}  // namespace
}  // namespace client_test
