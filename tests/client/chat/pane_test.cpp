// The chat pane: the send interval on the manual clock, the input's limit,
// every line it writes byte for byte, the notice's larger sizes and links,
// a link click, the emoticon button and picker, layout, clear, phrases.
#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "client/chat/chat_view.h"
#include "client/connection/game_connection.h"
#include "client/seats/game_info.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/chat/chat_fixture.h"
#include "tests/common/heap_probe.h"
#include "tests/common/shots.h"

namespace client_test {
namespace {

// Opens the app's user id and table number to the tests, which have no login or seat to set them.
class ChatApp : public TestApp {
 public:
  void SetUserID(int id) { m_nUserID = id; }
  void SetTableNo(int no) { m_nTableNo = no; }
};

class RecordingConnection : public CGameConnection {
 public:
  std::vector<std::string> sent;
  // Reports success every time, so what the tests see held back was held back by the pane before
  // it reached the connection.
  BOOL SendChat(const char* text) override {
    sent.push_back(text);
    return TRUE;
  }
};

// The mahjong pane with its appended lines and link requests recorded.
class RecordingPane : public CMJGameChatView {
 public:
  std::vector<std::string> lines, links;

 protected:
  // The text is copied before it is passed on, since the message carries a bare pointer that need
  // not outlive the call. Forwarding to OnChatAppend keeps the display filled, so a test can check
  // both the line and its runs.
  afx_msg LRESULT OnAppendRecorded(WPARAM w, LPARAM l) {
    lines.push_back(reinterpret_cast<const char*>(w));
    return OnChatAppend(w, l);
  }
  // Unlike the append handler this one does not forward, so a clicked link is recorded and goes no
  // further.
  afx_msg LRESULT OnLinkRecorded(WPARAM w, LPARAM) {
    links.push_back(reinterpret_cast<const char*>(w));
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RecordingPane, CMJGameChatView)
  ON_MESSAGE(WM_CHAT_APPEND, OnAppendRecorded)
  ON_MESSAGE(WM_CHAT_LINK, OnLinkRecorded)
END_MESSAGE_MAP()

void SetRecord(GamePlayerRecord& r, int id, const char* name, const char* nick, int flags = 0) {
  // The record is zeroed first because strncpy adds no terminator to a name that fills its count;
  // copying one byte less than the field leaves a zero at the end.
  r = GamePlayerRecord{};
  r.nUserID = id;
  r.nFlags = flags;
  std::strncpy(r.szUserName, name, sizeof r.szUserName - 1);
  std::strncpy(r.szNickName, nick, sizeof r.szNickName - 1);
}

// Seats three players and two watchers around a live pane. User 11 is the local user, bob has a
// nickname, and vip and boss carry the 0x1000 flag of special users, so the tests can tell the
// line styles apart by who speaks.
class Pane : public ChatFixture {
 protected:
  void SetUp() override {
    ChatFixture::SetUp();
    // Time stands still from here on and moves only through Advance, which makes the edges of the
    // send interval exact.
    platform::clock::SetManual(100000);
    app_.conn = &conn_;
    app_.info = &info_;
    app_.SetUserID(11);
    app_.SetTableNo(4);
    SetRecord(app_.Seated()[0], 11, "me", "");
    SetRecord(app_.Seated()[1], 12, "bob", "b");
    SetRecord(app_.Seated()[2], 13, "vip", "", 0x1000);
    SetRecord(app_.Lookers()[0], 14, "eve", "");
    SetRecord(app_.Lookers()[1], 15, "boss", "", 0x1000);
    std::strcpy(app_.Room().szAreaName, "东区");
    std::strcpy(app_.Room().szRoomName, "一号房");
    pane_ = new RecordingPane;
    ASSERT_TRUE(pane_->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &top_,
                              AFX_IDW_PANE_FIRST, nullptr));
    // No frame sends the initial update here, so it is called by hand, before the move and before
    // WM_VIEW_INIT writes into the display.
    pane_->OnInitialUpdate();
    pane_->MoveWindow(20, 60, 300, 220);  // the frame lays the pane out after its update
    pane_->SetFaceDir(faceDir_.c_str());
    pane_->SendMessage(WM_VIEW_INIT);
    platform::testing::RunUntilIdle();
    // WM_VIEW_INIT has already written the welcome lines. Dropping the record lets a test compare
    // whole lists, but the display still holds that text, so tests that read runs search for
    // theirs or clear the display first.
    pane_->lines.clear();
  }
  // The window goes first, while the clock is still manual; the real clock is restored last so
  // that the next test does not inherit a stopped one.
  void TearDown() override {
    ChatFixture::TearDown();
    platform::clock::SetReal();
  }
  // Replaces the input's text and sends the command that the Enter key stands for. To send what is
  // already in the input, a test sends IDOK alone.
  void Enter(const char* text) {
    pane_->GetInput().SetWindowText(text);
    pane_->SendMessage(WM_COMMAND, IDOK);
  }
  void Advance(DWORD ms) { platform::clock::SetNow(platform::clock::NowMs() + ms); }
  CString InputText() {
    CString s;
    pane_->GetInput().GetWindowText(s);
    return s;
  }

  ChatApp app_;
  RecordingConnection conn_;
  CMJAppGameInfo info_;
  RecordingPane* pane_ = nullptr;
};

using V = std::vector<std::string>;

// Counted from the first send, "second" is refused at 1500 ms, the emoticon goes out at 2000 and
// restarts the interval, "second" is refused again at 3999 and goes out at 4000. A full 2000 ms is
// therefore enough, and typed lines and emoticons share one interval.
TEST_F(Pane, EnterSendsOnceInTwoSecondsAndAnEmptyLineStartsNothing) {
  Enter("");
  EXPECT_TRUE(conn_.sent.empty());
  Enter("first");
  EXPECT_EQ(conn_.sent, V{"first"}) << "the empty Enter did not start the interval";
  EXPECT_EQ(InputText(), "");
  Advance(1500);
  Enter("second");
  EXPECT_EQ(conn_.sent, V{"first"});
  EXPECT_EQ(InputText(), "second") << "kept for later";
  Advance(500);
  pane_->SendMessage(WM_CHAT_FACE, 9);
  EXPECT_EQ(conn_.sent, (V{"first", "<><z=9>"}));
  Advance(1999);
  pane_->SendMessage(WM_COMMAND, IDOK);
  EXPECT_EQ(conn_.sent.size(), 2u) << "the emoticon restarted the interval";
  Advance(1);
  pane_->SendMessage(WM_COMMAND, IDOK);
  EXPECT_EQ(conn_.sent, (V{"first", "<><z=9>", "second"}));
  // The input's list holds the two typed lines; the emoticon sent between them was not added.
  ASSERT_EQ(pane_->GetInput().GetCount(), 2);
  CString item;
  pane_->GetInput().GetLBText(1, item);
  EXPECT_EQ(item, "second");
}

// Both the sent text and the echo are checked, so the player sees exactly the 61 bytes that went
// out, not the 70 typed.
TEST_F(Pane, LongLineIsSentAndEchoedCutTo61Bytes) {
  std::string seventy(70, 'x');
  Enter(seventy.c_str());
  std::string cut(61, 'x');
  EXPECT_EQ(conn_.sent, V{cut});
  EXPECT_EQ(pane_->lines, V{" 我说: <c=8421440>" + cut + "<>\r\n"});
}

TEST_F(Pane, LinesByteForByte) {
  Enter("hi");
  pane_->SendFace(3);
  Advance(2000);
  pane_->SendFace(4);
  // A chat body here is 128 bytes: the speaker's id in the first four and the text in the 80 bytes
  // from offset 48.
  unsigned char chat[128] = {};
  int bob = 12;
  std::memcpy(chat, &bob, 4);
  std::memset(chat + 48, 'y', 80);  // unterminated: read within its field
  pane_->OnChatLine(chat, sizeof chat);
  int vip = 13;
  std::memcpy(chat, &vip, 4);
  std::memset(chat + 48, 0, 80);
  std::strcpy(reinterpret_cast<char*>(chat + 48), "yo");
  pane_->OnChatLine(chat, sizeof chat);
  // The first number is the caller and the fifth the one called, so 12 and 11 give "bob[b]"
  // calling "me".
  int call[10] = {12, 0, 0, 0, 11};
  PlayerListChatLines* fromList = pane_;  // how the player list writes its lines
  fromList->CallLine(call);
  pane_->OnWatcherEnter(&app_.Lookers()[0]);
  pane_->OnWatcherLeave(&app_.Lookers()[0]);
  pane_->OnWatcherEnter(&app_.Lookers()[1]);  // a special user comes and goes unannounced
  pane_->OnWatcherLeave(&app_.Lookers()[1]);
  int start[1] = {12};
  pane_->ShowPlayerStarted(start);
  // The first number is the player who decides, the fifth the watcher, and the sixth the answer: 1
  // writes the allowing line, 0 the forbidding one.
  int look[10] = {11, 0, 0, 0, 14, 1};
  fromList->LookPermissionLine(look);
  look[5] = 0;
  pane_->ShowLookPermission(look);
  // Small differences are part of the expectation: the echo of typed text has an ASCII colon and
  // ends in "<>\r\n", while the echo of an emoticon has a full-width colon and ends in a bare
  // "\n". The speaker picks the style, so vip's text is red, bold and 300 high where bob's has the
  // ordinary colour.
  EXPECT_EQ(pane_->lines, (V{
                              " 我说: <c=8421440>hi<>\r\n",
                              " 我说：<><z=4>\n",
                              " bob[b]说: <c=8421440>" + std::string(80, 'y') + "\n",
                              " vip说: <c=255,e=b,s=300>yo\n",
                              " bob[b]呼叫 <c=32768>me\n",
                              " <c=2906200>eve进入旁观 \n",
                              " <c=2906200>eve退出旁观 \n",
                              "<c=8421504> bob[b] 已经开始\r\n",
                              " <c=2906200>me允许eve看牌 \r\n",
                              " <c=2906200>me禁止eve看牌 \r\n",
                          }));
  EXPECT_EQ(conn_.sent, (V{"hi", "<><z=4>"})) << "the first emoticon fell inside the interval";
}

// A chat body may end anywhere from byte 48 on: its text is what it holds,
// and nothing past it is read (each body is a heap block of its own length).
TEST_F(Pane, ShortChatBodiesShowTheTextTheyHold) {
  ChatPaneLink* fromDispatch = pane_;
  // The lengths run from an empty text at 48 to the full 80 bytes at 128, so both ends of the
  // range are covered.
  for (size_t length = 48; length <= 128; ++length) {
    std::vector<unsigned char> body(length, 'y');
    const int bob = 12;
    std::memcpy(body.data(), &bob, 4);
    pane_->lines.clear();
    fromDispatch->NoteChatLine(body.data(), body.size());
    EXPECT_EQ(pane_->lines, V{" bob[b]说: <c=8421440>" + std::string(length - 48, 'y') + "\n"}) << length;
  }
  // A body that is not a chat body at all writes nothing.
  pane_->lines.clear();
  pane_->OnChatLine(nullptr, 0);
  EXPECT_TRUE(pane_->lines.empty());
}

// A relayed chat line from bob, as the dispatcher hands it over.
void Relay(ChatPaneLink* pane, const std::string& text) {
  // The body ends with the last character of the text and has no terminator, so the pane has to go
  // by the length it is given.
  std::vector<unsigned char> body(48 + text.size(), 0);
  const int bob = 12;
  std::memcpy(body.data(), &bob, 4);
  std::memcpy(body.data() + 48, text.data(), text.size());
  pane->NoteChatLine(body.data(), body.size());
}

// A flood of relayed lines: the display keeps the newest thousand, shows the
// newest at its bottom, and what it keeps stays put for the next piece.
TEST_F(Pane, AFloodLeavesTheNewestThousandLines) {
  CChatRichEdit& display = pane_->GetDisplay();
  constexpr int kExtra = 37;
  for (int i = 0; i < CChatRichEdit::kMaxLines + kExtra; ++i) {
    Relay(pane_, "line " + std::to_string(i));
    pane_->lines.clear();
  }
  CString shown;
  display.GetWindowText(shown);
  const std::string text = shown.GetString();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), CChatRichEdit::kMaxLines);
  EXPECT_EQ(text.rfind(" bob[b]说: line 37\r", 0), 0u) << text.substr(0, 40);
  EXPECT_EQ(text.substr(text.size() - 10), "line 1036\r");
  EXPECT_EQ(display.GetLineCount(), CChatRichEdit::kMaxLines + 1);  // and the empty one the next line starts

  // The newest line is in view at the bottom, as before the cut.
  platform::testing::RunUntilIdle();
  CRect client;
  display.GetClientRect(&client);
  // Counts the lines from the first visible one to the end. A view thrown back to the top would
  // give about a thousand, and one scrolled past the text would give 1.
  const int visible = display.GetLineCount() - display.GetFirstVisibleLine();
  EXPECT_GT(visible, 1);
  EXPECT_LT(visible, 20);
  shots::Save(top_.m_hWnd, "chat/flood");
  int ink = 0;
  // Looks for pixels that are not white in the lowest 40 rows, since the line numbers alone would
  // not show that the text was painted.
  for (int y = client.bottom - 40; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x) ink += platform::testing::ClientPixel(display.m_hWnd, x, y) != 0xFFFFFF;
  EXPECT_GT(ink, 50) << "the lines at the bottom are drawn";

  // An emoticon that starts an appended text lands where it would have
  // without the cut: over the newest line's own text, not at the top.
  Face("1.bmp");
  // The newest line's text is still the selection, and its position moved when older lines were
  // cut. Had the selection not moved with it, the picture would land elsewhere and the last run
  // would not be the object.
  pane_->SendMessage(WM_CHAT_APPEND, reinterpret_cast<WPARAM>("<z=1>"));
  const V runs = RunsOf(display.m_hWnd);
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs.back(), "[obj 20x20]");
  EXPECT_EQ(runs[1].rfind("line 37|", 0), 0u) << runs[1];
}

// The display's memory stays flat however long the flood runs, emoticons
// (the display's own copies of their pictures) included.
TEST_F(Pane, AFloodHoldsNoMoreMemoryThanAThousandLines) {
  if (!heapprobe::kAvailable) GTEST_SKIP() << "needs the sanitizer's allocator";
  Face("1.bmp");
  auto flood = [&](int from, int count) {
    for (int i = from; i < from + count; ++i) {
      // Every third line carries an emoticon, so pictures are dropped along with old lines as well
      // as text.
      Relay(pane_, "a longer line of chat that a flooding player sends, number " + std::to_string(i) +
                       (i % 3 == 0 ? "<><z=1>" : ""));
      pane_->lines.clear();
    }
  };
  // The first 1500 lines fill the display past its limit before memory is measured. The 3000 after
  // that should only replace old ones, and 256 KiB is left for noise.
  flood(0, 1500);
  const size_t held = heapprobe::AllocatedBytes();
  flood(1500, 3000);
  const size_t after = heapprobe::AllocatedBytes();
  EXPECT_LT(after, held + (256u << 10)) << "3,000 more lines kept " << (after - held) << " bytes";
}

TEST_F(Pane, SpecialUsersOwnLineIsRedBoldAndLarge) {
  // The flag is changed on the seated record after the pane was set up, so the style has to be
  // looked up when the line is written.
  app_.Seated()[0].nFlags = 0x1000;
  Enter("hey");
  EXPECT_EQ(pane_->lines, V{" 我说: <c=255,e=b,s=300>hey<>\r\n"});
  std::vector<std::string> runs = RunsOf(pane_->GetDisplay().m_hWnd);
  ASSERT_FALSE(runs.empty());
  bool found = false;
  for (const std::string& r : runs) found |= r == "hey|300|255|1";
  EXPECT_TRUE(found);
}

class NoticeFrame : public TestMainFrame {
 public:
  void RefreshNotice() override { calls.push_back("RefreshNotice"); }
};

TEST_F(Pane, WelcomeBannerAndRoundLines) {
  // The frame lives on this test's stack, so the app's pointer to it is taken back before the
  // frame goes out of scope.
  NoticeFrame frame;
  app_.m_pMainWnd = &frame;
  pane_->SendMessage(WM_VIEW_INIT);
  app_.m_pMainWnd = nullptr;
  EXPECT_EQ(frame.calls, V{"RefreshNotice"}) << "the notice is fetched at once";
  ASSERT_GE(pane_->lines.size(), 2u);
  // Table numbers count from zero inside the program, so the fixture's table 4 is shown as 5.
  EXPECT_EQ(pane_->lines[0], " 欢迎来到<s=180,c=10715996,e=b>东区\n<> 您的位置： 一号房 第5桌\r\n");
  EXPECT_EQ(pane_->lines[1], std::string(info_.GetBannerText()));
  EXPECT_EQ(pane_->lines.size(), 2u) << "no round running";
  pane_->lines.clear();
  pane_->ShowRoundInfo();
  pane_->ShowRoundResult(nullptr);
  EXPECT_EQ(pane_->lines, (V{std::string(info_.GetRoundLine()), std::string(info_.GetResultLine())}));
  EXPECT_TRUE(pane_->GetInput().IsWindowVisible());

  // The lobby's table number is shown counted from one, held to the int range.
  app_.SetTableNo(INT_MAX);
  pane_->lines.clear();
  pane_->SendMessage(WM_VIEW_INIT);
  ASSERT_FALSE(pane_->lines.empty());
  EXPECT_NE(pane_->lines[0].find(" 第2147483647桌\r\n"), std::string::npos) << pane_->lines[0];
}

TEST_F(Pane, NoticesMayBeLargerAndCarryLinksChatMayNot) {
  // A system text may reach 2000 for its own duration. The chat line that follows must be back at
  // 300 without links, and the two getters at the end confirm that the display was left in its
  // chat state.
  pane_->AppendSystemText("<s=2000>A\n");
  unsigned char chat[128] = {};
  int bob = 12;
  std::memcpy(chat, &bob, 4);
  std::strcpy(reinterpret_cast<char*>(chat + 48), "<s=2000,e=l>B");
  pane_->OnChatLine(chat, sizeof chat);
  // Both flags start false and are set only when their run is found, so a missing run fails the
  // test as well.
  bool bigA = false, capped = false;
  for (const platform::testing::RichRun& r : platform::testing::RichEditRuns(pane_->GetDisplay().m_hWnd)) {
    if (r.text == "A") bigA = r.format.yHeight == 2000;
    if (r.text == "B") capped = r.format.yHeight == 300 && !(r.format.dwEffects & CFE_LINK);
  }
  EXPECT_TRUE(bigA);
  EXPECT_TRUE(capped);
  EXPECT_EQ(pane_->GetDisplay().GetMaxFontSize(), 300);
  EXPECT_FALSE(pane_->GetDisplay().GetLinksEnabled());
}

TEST_F(Pane, LinkClickSendsItsTextAndKeepsTheSelection) {
  // Without the welcome text the link stands at the very start of the first line, where the click
  // below lands.
  pane_->SendMessage(WM_CHAT_CLEAR);
  pane_->AppendSystemText("http://example.com/a b\n");
  // The link is 20 characters long, so this selects the blank right after it. A click handled as
  // an ordinary one would move the caret and lose the selection.
  pane_->GetDisplay().SetSel(20, 21);
  CRect rc;
  pane_->GetDisplay().GetWindowRect(&rc);
  platform::testing::Click(rc.left + 12, rc.top + 7);
  platform::testing::RunUntilIdle();
  EXPECT_EQ(pane_->links, V{"http://example.com/a"});
  CHARRANGE sel;
  pane_->GetDisplay().GetSel(sel);
  EXPECT_EQ(sel.cpMin, 20);
  EXPECT_EQ(sel.cpMax, 21);
}

TEST_F(Pane, FaceButtonOpensThePickerAboveItAndAPickSends) {
  // Twelve faces need two rows of ten 24-pixel cells, hence the popup of 240 by 48.
  for (int i = 1; i <= 12; ++i) Face(std::to_string(i) + ".bmp", 8, 8);
  pane_->SendMessage(WM_COMMAND, 2);
  CFacePicker& picker = pane_->GetFacePicker();
  ASSERT_NE(picker.GetSafeHwnd(), nullptr);
  EXPECT_TRUE(picker.IsWindowVisible());
  CRect button, popup;
  pane_->GetFaceButton().GetWindowRect(&button);
  picker.GetWindowRect(&popup);
  EXPECT_EQ(popup.right, button.right);
  EXPECT_EQ(popup.bottom, button.top);
  EXPECT_EQ(popup.Width(), 240);
  EXPECT_EQ(popup.Height(), 48);
  CRect face;
  // A face button's control id is its emoticon number, so item 5 is the face that sends "<z=5>".
  picker.GetDlgItem(5)->GetWindowRect(&face);
  platform::testing::Click(face.CenterPoint().x, face.CenterPoint().y);
  platform::testing::RunUntilIdle();
  EXPECT_FALSE(picker.IsWindowVisible());
  EXPECT_EQ(conn_.sent, V{"<><z=5>"});
  EXPECT_EQ(pane_->lines, V{" 我说：<><z=5>\n"});
  bool picture = false;
  for (const platform::testing::RichRun& r : platform::testing::RichEditRuns(pane_->GetDisplay().m_hWnd))
    picture |= r.object && r.objectSize.cx == 8;
  EXPECT_TRUE(picture) << "the echo shows the emoticon";
}

TEST_F(Pane, LayoutModes) {
  pane_->MoveWindow(0, 0, 200, 100);
  // Gives a child's rectangle in the pane's own client coordinates, the ones the layout is
  // expressed in.
  auto inPane = [&](CWnd& w) {
    CRect r;
    w.GetWindowRect(&r);
    pane_->ScreenToClient(&r);
    return r;
  };
  CRect client;
  pane_->GetClientRect(&client);
  // The expected positions are built from the actual client size, so a border on the pane would
  // not upset them.
  int cx = client.Width(), cy = client.Height();
  EXPECT_EQ(inPane(pane_->GetDisplay()), CRect(0, 0, cx, cy - 20));
  EXPECT_EQ(inPane(pane_->GetFaceButton()), CRect(cx - 20, cy - 20, cx, cy));
  EXPECT_EQ(inPane(pane_->GetInput()).left, 0);
  EXPECT_EQ(inPane(pane_->GetInput()).right, cx - 20);
  // Layout 0 gives the face button no area and lets the input run to the right edge.
  pane_->SetLayout(0);
  EXPECT_EQ(inPane(pane_->GetInput()).right, cx);
  EXPECT_EQ(inPane(pane_->GetFaceButton()).Width(), 0);
  EXPECT_EQ(inPane(pane_->GetFaceButton()).Height(), 0);
}

TEST_F(Pane, ClearSetInputAndPhrases) {
  pane_->SendMessage(WM_CHAT_APPEND, reinterpret_cast<WPARAM>("text"));
  pane_->SendMessage(WM_CHAT_CLEAR);
  EXPECT_EQ(pane_->GetDisplay().GetTextLength(), 0);
  pane_->SendMessage(WM_CHAT_APPEND, reinterpret_cast<WPARAM>("more"));
  EXPECT_EQ(pane_->GetDisplay().GetTextLength(), 4) << "still appends after a clear";
  pane_->SendMessage(WM_CHAT_SETINPUT, reinterpret_cast<WPARAM>("/call bob"));
  EXPECT_EQ(InputText(), "/call bob");
  // The file is named as the program names files: backslashes, another case.
  std::filesystem::create_directories(dir_ + "/Phrases");
  std::ofstream(dir_ + "/Phrases/chat.txt") << "  hello  \r\n\r\n\tbye  \n" << std::string(1030, 'x') << "\n";
  std::string windows = dir_ + "\\PHRASES\\Chat.TXT";
  for (char& c : windows)
    if (c == '/') c = '\\';
  // The path differs from the real one in case and separators, so loading works only if both are
  // resolved.
  pane_->LoadPhrases(windows.c_str());
  pane_->LoadPhrases((dir_ + "/missing.txt").c_str());
  // The blank line counts as an entry, and the 1030 characters become two, 1023 and the remaining
  // 7. A total of five also shows that the missing file neither added nor removed anything.
  ASSERT_EQ(pane_->GetInput().GetCount(), 5);
  CString items[5];
  for (int i = 0; i < 5; ++i) pane_->GetInput().GetLBText(i, items[i]);
  EXPECT_EQ(items[0], "hello");
  EXPECT_EQ(items[1], "");
  EXPECT_EQ(items[2], "\tbye") << "blanks are trimmed, tabs are not";
  EXPECT_EQ(items[3], CString(std::string(1023, 'x').c_str())) << "a line keeps at most 1023 characters";
  EXPECT_EQ(items[4], "xxxxxxx");
}

}  // namespace
}  // namespace client_test
