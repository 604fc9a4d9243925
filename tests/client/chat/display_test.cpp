// The chat display: runs and formats per piece, the tag size cap, emoticons
// at the selection, missing bitmaps, the chat font.
#include "client/chat/chat_rich_edit.h"
#include "tests/client/chat/chat_fixture.h"

namespace client_test {
namespace {

// The edit is a child of the fixture's top window, so destroying that window in TearDown takes the
// control with it.
class Display : public ChatFixture {
 protected:
  void SetUp() override {
    ChatFixture::SetUp();
    ASSERT_TRUE(edit_.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE, CRect(0, 0, 300, 200), &top_, 1005));
    edit_.SetChatFont();
    edit_.SetFaceDir(faceDir_.c_str());
  }
  std::vector<std::string> Runs() { return RunsOf(edit_.m_hWnd); }
  CChatRichEdit edit_;
};

using V = std::vector<std::string>;

TEST_F(Display, EachPieceTakesItsOwnTagOrTheDefault) {
  // The markup falls into four pieces, but "plain" and the unclosed "<x" end up in the same
  // format, so the rich edit reports them as a single run.
  edit_.AddText("a<c=255,e=b,s=300>red<>plain<x");
  // Untagged pieces are the chat font (9 points = 180 twips), black, no effects.
  EXPECT_EQ(Runs(), (V{"a|180|0|0", "red|300|255|1", "plain<x|180|0|0"}));
}

TEST_F(Display, TagSizeIsCappedAtTheMaximum) {
  struct Case {
    int max;
    const char* markup;
    V runs;
  } cases[] = {
      {300, "<c=255,e=b,s=300>hi", {"hi|300|255|1"}},
      {2000, "<c=255,e=b,s=300>hi", {"hi|300|255|1"}},
      {300, "<s=2000>big", {"big|300|0|0"}},
      {2000, "<s=2000>big", {"big|2000|0|0"}},
      {300, "<e=b,c=32768>g", {"g|180|32768|1"}},
  };
  // One control serves every row, so it is emptied first, and the cap is set before AddText
  // because it applies while the tag is parsed.
  for (const Case& c : cases) {
    edit_.SetWindowText("");
    edit_.SetMaxFontSize(c.max);
    edit_.AddText(c.markup);
    EXPECT_EQ(Runs(), c.runs) << c.max << " " << c.markup;
  }
}

TEST_F(Display, ResetAloneAppendsNothingAndBareNumberIsATag) {
  edit_.AddText("<>");
  EXPECT_TRUE(Runs().empty());
  CHARRANGE sel;
  edit_.GetSel(sel);
  EXPECT_EQ(sel.cpMin, 0);
  EXPECT_EQ(sel.cpMax, 0);
  // The digits inside the brackets vanish with their tag, and since both remaining pieces have
  // default format, "1" and "2" merge into one run.
  edit_.AddText("1<123>2");
  EXPECT_EQ(Runs(), (V{"12|180|0|0"}));
}

TEST_F(Display, LinksOnlyWhileEnabled) {
  // The switch counts at the moment of appending: "a" stays plain after links are turned on again,
  // and "b" gets effect 32, which is CFE_LINK.
  edit_.SetLinksEnabled(FALSE);
  edit_.AddText("<e=l>a");
  edit_.SetLinksEnabled(TRUE);
  edit_.AddText("<e=l>b");
  EXPECT_EQ(Runs(), (V{"a|180|0|0", "b|180|0|32"}));
}

TEST_F(Display, EmoticonReplacesTheTextJustAppendedUnlessResetComesFirst) {
  Face("1.bmp", 20, 18);
  // The appended "abc" is still selected when the tag comes, so the picture replaces it; a "<>" in
  // between leaves an empty selection after the text.
  edit_.AddText("abc<z=1>");
  EXPECT_EQ(Runs(), (V{"[obj 20x18]"}));
  edit_.SetWindowText("");
  edit_.AddText("abc<><z=1>");
  EXPECT_EQ(Runs(), (V{"abc|180|0|0", "[obj 20x18]"}));
  edit_.SetWindowText("");
  edit_.AddText("x<><z=1234>y");  // four digits: emoticon 123, none there
  EXPECT_EQ(Runs(), (V{"xy|180|0|0"}));
}

TEST_F(Display, EmoticonWithTextInItsPieceComesBeforeThatText) {
  Face("5.bmp", 10, 10);
  edit_.AddText("hi<><z=5,c=255>there\n");
  V runs = Runs();
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0], "hi|180|0|0");
  EXPECT_EQ(runs[1], "[obj 10x10]");
  EXPECT_EQ(runs[2], "there|180|255|0");
  EXPECT_EQ(runs[3], "\r|180|255|0");
}

TEST_F(Display, LoaderAndCreate) {
  EXPECT_TRUE(CRichEditLoader::LoadRichEdit20());
  EXPECT_TRUE(CRichEditLoader::LoadRichEdit20());
  CChatRichEdit other;
  ASSERT_TRUE(other.Create(WS_CHILD, CRect(0, 0, 10, 10), &top_, 7));
  // This control never had SetChatFont called, yet the untagged size is 180, because the default
  // comes from the tag's own parse.
  other.AddText("<c=255>r");
  EXPECT_EQ(RunsOf(other.m_hWnd), (V{"r|180|255|0"})) << "a rich edit";
}

}  // namespace
}  // namespace client_test
