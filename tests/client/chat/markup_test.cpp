// The markup's cuts and its tag table, remote face names included.
#include <gtest/gtest.h>

#include <string>

#include "client/chat/chat_markup.h"

namespace {

// Writes each piece as "[tag|text]", so a row shows both where the cuts fall and which side of the
// cut a character went to.
std::string Pieces(std::string_view markup) {
  std::string out;
  for (const ChatPiece& p : SplitChatMarkup(markup)) out += "[" + std::string(p.tag) + "|" + std::string(p.text) + "]";
  return out;
}

// A piece begins at the start and at each "<", so even empty markup gives one piece, and markup
// opening with a tag has an empty piece before it.
TEST(ChatMarkup, CutsAtEveryOpeningBracket) {
  struct Case {
    const char* markup;
    const char* pieces;
  } cases[] = {
      {"", "[|]"},
      {"abc", "[|abc]"},
      {"<>", "[|][<>|]"},
      {"a<c=255>red<>b", "[|a][<c=255>|red][<>|b]"},
      {"x<y", "[|x][|<y]"},         // no ">": text, "<" included
      {"a<b<c>d", "[|a][|<b][<c>|d]"},
      {"1<123>2", "[|1][<123>|2]"},  // a bare number is a tag
      {"<a>>b", "[|][<a>|>b]"},
      {"abc<z=1>", "[|abc][<z=1>|]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Pieces(c.markup), c.pieces) << c.markup;
}

TEST(ChatMarkup, TagTable) {
  struct Case {
    const char* tag;
    LONG size;
    COLORREF color;
    const char* face;
    DWORD effects;
    int emoticon;  // -1: none
  } cases[] = {
      {"<>", 180, 0, "宋体", 0, -1},
      {"<123>", 180, 0, "宋体", 0, -1},
      {"<c=255,e=b,s=300>", 300, 255, "宋体", kChatBold, -1},
      {"<s=5000>", 2000, 0, "宋体", 0, -1},
      {"<s=0>", 0, 0, "宋体", 0, -1},
      {"<s=-40>", -40, 0, "宋体", 0, -1},
      {"<s=99999999999999>", 2000, 0, "宋体", 0, -1},
      {"<c=32768x>", 180, 32768, "宋体", 0, -1},
      {"<f=黑体,s=200>", 200, 0, "黑体", 0, -1},
      {"<s=200,f=黑体>", 200, 0, "", 0, -1},  // f= last: no comma, empty face
      {"<e=u,f=Sans,>", 180, 0, "Sans", kChatUnderline, -1},
      {"<e=u,f=Arial,>", 180, 0, "Arial", kChatUnderline | kChatItalic | kChatLink, -1},
      {"<e=b,f=il,>", 180, 0, "il", kChatBold | kChatItalic | kChatLink, -1},  // letters after e= count
      {"<f=il,e=b>", 180, 0, "il", kChatBold, -1},                              // ...not before it
      {"<z=1>", 180, 0, "宋体", 0, 1},
      {"<z=1234>", 180, 0, "宋体", 0, 123},
      {"<z=7,c=5>", 180, 5, "宋体", 0, 7},
  };
  for (const Case& c : cases) {
    // The cap of 2000 is an upper bound only: 5000 comes back as 2000, while 0 and -40 pass
    // unchanged. Links are allowed here, so the "l" in "Arial" after e= shows up as a link effect,
    // just as its "i" shows up as italic.
    ChatTag t = ParseChatTagKeys(c.tag, 2000, true);
    EXPECT_EQ(t.size, c.size) << c.tag;
    EXPECT_EQ(t.color, c.color) << c.tag;
    EXPECT_STREQ(t.face, c.face) << c.tag;
    EXPECT_EQ(t.effects, c.effects) << c.tag;
    // The emoticon number has meaning only while hasEmoticon is set, so it is read behind that
    // flag and -1 stands for none.
    EXPECT_EQ(t.hasEmoticon ? t.emoticon : -1, c.emoticon) << c.tag;
  }
  EXPECT_EQ(ParseChatTagKeys("<e=l>", 300, false).effects, 0u) << "links off";
  EXPECT_EQ(ParseChatTagKeys("<s=2000>", 300, true).size, 300);
}

TEST(ChatMarkup, RemoteFaceNameIsCutToItsFieldAtACharacterBoundary) {
  // The face field holds 32 bytes with its terminator, so 40 letters are cut to 31.
  std::string tag = "<f=" + std::string(40, 'a') + ",>";
  EXPECT_EQ(std::string(ParseChatTagKeys(tag, 2000, true).face), std::string(31, 'a'));
  // 30 single bytes then a two-byte character: the character would end at 32.
  tag = "<f=" + std::string(30, 'a') + "宋宋,>";
  // A plain cut at 31 bytes would keep half of the character, so the name stops before it, at 30.
  EXPECT_EQ(std::string(ParseChatTagKeys(tag, 2000, true).face), std::string(30, 'a'));
}

}  // namespace
