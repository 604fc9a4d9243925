/*
 * Checks CString as a byte string holding GBK text, from construction and comparison through
 * formatting, searching and editing to its buffers and copy-on-write storage. Many tests are
 * tables: each row starts from a fresh string, runs one operation and compares the raw bytes,
 * often with the returned count as well. Two concerns run through them: a double-byte character
 * must not be split or matched by its trail byte, and arguments may point into the string being
 * changed. The later tests pin down the object's layout, on which sharing and passing it to
 * printf-style calls build. String resources registered for the last test are removed at its end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/mfc/afx.h"
#include "platform/mfc/afxtempl.h"
#include "platform/user/testing.h"

namespace {

// Copies by length instead of stopping at a NUL, so embedded NULs and a wrong length show up, and
// the checks do not lean on CString's own comparison.
std::string Bytes(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

// Double-byte characters whose trail byte looks like ASCII: "誠" ends in '\\',
// "眧" in '|', "乤" in 'a'. The sources are compiled to GBK.
const char kTrailBackslash[] = "誠";
const char kTrailBar[] = "眧";
const char kTrailA[] = "乤";

// Guards the tests below: with another execution character set these literals would have other
// bytes, and the trail-byte cases would prove nothing.
TEST(CStringGbk, FixtureCharactersHaveAsciiTrailBytes) {
  EXPECT_EQ(std::string(kTrailBackslash), "\xD5\x5C");
  EXPECT_EQ(std::string(kTrailBar), "\xB1\x7C");
  EXPECT_EQ(std::string(kTrailA), "\x81\x61");
}

// A global built while statics are constructed, from another global.
CString MakeGreeting() {
  CString s;
  s.Format("%s%d", "桌", 7);
  s += "号";
  return s;
}
// Initialised by a call before main runs, so whatever CString relies on, such as its empty state,
// has to work without waiting for another static object's constructor.
const CString g_greeting = MakeGreeting();

TEST(CStringBasics, UsableDuringStaticConstruction) { EXPECT_EQ(Bytes(g_greeting), std::string("桌7号")); }

TEST(CStringBasics, ConstructAssignConcatenate) {
  CString empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_STREQ(empty, "");
  // The cast picks the pointer constructor; a null pointer gives an empty string, and so does the
  // negative repeat count below.
  EXPECT_EQ(CString(static_cast<const char*>(nullptr)).GetLength(), 0);
  EXPECT_EQ(Bytes(CString('x', 3)), "xxx");
  EXPECT_EQ(Bytes(CString('x', -1)), "");
  EXPECT_EQ(Bytes(CString("abcdef", 3)), "abc");

  CString a("麻将");
  CString b = a + "-" + CString("abc") + 'z';
  EXPECT_EQ(Bytes(b), std::string("麻将-abcz"));
  EXPECT_EQ(Bytes("<" + a), std::string("<麻将"));
  EXPECT_EQ(Bytes('[' + a), std::string("[麻将"));
  // Two characters of two bytes each, then "-", "abc" and "z": 4 + 1 + 3 + 1 = 9.
  EXPECT_EQ(b.GetLength(), 9);  // bytes, not characters

  CString c = b;
  // The source is the buffer that has to grow, so its bytes must survive the reallocation.
  c += c;  // appending itself
  EXPECT_EQ(Bytes(c), Bytes(b) + Bytes(b));
  // Skips the four bytes of the first two characters. The source lies inside the destination, so
  // it must be copied before the old text is released or overwritten.
  c = c.GetString() + 4;  // assigning a tail of itself
  EXPECT_EQ(Bytes(c), std::string("-abcz麻将-abcz"));
  c += static_cast<const char*>(nullptr);
  c = 'q';
  EXPECT_EQ(Bytes(c), "q");
  c.Empty();
  EXPECT_TRUE(c.IsEmpty());

  CString moved(std::move(b));
  EXPECT_EQ(Bytes(moved), std::string("麻将-abcz"));
}

// A std::string built alongside serves as the model, so a byte lost or doubled at one of the
// reallocations shows in the comparison.
TEST(CStringBasics, GrowsByManyAppends) {
  CString s;
  std::string expect;
  for (int i = 0; i < 5000; ++i) {
    s += static_cast<char>('a' + i % 26);
    expect.push_back(static_cast<char>('a' + i % 26));
  }
  EXPECT_EQ(Bytes(s), expect);
  // The length is tracked separately from the terminator, so the NUL after the last character is
  // checked on its own.
  EXPECT_EQ(s.GetString()[s.GetLength()], '\0');
}

TEST(CStringBasics, IndexingOutsideTheTextIsHarmless) {
  CString s("ab");
  EXPECT_EQ(s[0], 'a');
  // An unsigned index has to compile without ambiguity next to the int one.
  EXPECT_EQ(s[size_t{1}], 'b');
  // Reads at the length, below zero or far beyond it give NUL, and the writes to such places
  // further down change nothing.
  EXPECT_EQ(s[2], '\0');
  EXPECT_EQ(s[-1], '\0');
  EXPECT_EQ(s.GetAt(100), '\0');
  s.SetAt(1, 'c');
  s.SetAt(2, 'x');
  s.SetAt(-1, 'x');
  EXPECT_EQ(Bytes(s), "ac");
}

// The "z" case needs unsigned bytes: the lead byte of the Chinese character is above 0x7F and
// would be negative as a signed char, sorting before 'z'. The embedded-NUL case passes its length
// explicitly, since a plain literal would end at the NUL.
TEST(CStringCompare, OperatorsAndNoCase) {
  CString abc("abc");
  EXPECT_TRUE(abc == "abc");
  EXPECT_TRUE("abc" == abc);
  EXPECT_TRUE(abc != "abd");
  EXPECT_TRUE(abc < "abd");
  EXPECT_TRUE("abd" > abc);
  EXPECT_TRUE(abc <= CString("abc"));
  EXPECT_TRUE(abc >= "ab");
  EXPECT_TRUE(CString("ab") < abc);
  // Bytes compare unsigned: GBK text sorts after ASCII.
  EXPECT_TRUE(CString("z") < CString("麻"));
  // Embedded NULs count.
  EXPECT_FALSE(CString("a\0b", 3) == CString("a\0c", 3));

  // Only the sign of the result is specified here. For 81 61 against 81 41, folding byte by byte
  // would turn the trail 'a' into 'A' and report equality.
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"Kelo.INI", "kelo.ini", 0},
      {"abc", "ABD", -1},
      {"abc", "AB", 1},
      {"", "", 0},
      {"A", "", 1},
      {"<NOTIFY>", "<notify>", 0},
      // GBK trail bytes are not letters: "乤" (81 61) differs from 81 41.
      {kTrailA, "\x81\x41", 1},
      {"皮肤", "皮肤", 0},
  };
  for (const auto& c : cases) {
    int r = CString(c.a).CompareNoCase(c.b);
    // Reduces the result to -1, 0 or 1, so its size does not matter.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  // Null counts as an empty string, so non-empty text sorts after it.
  EXPECT_EQ(abc.CompareNoCase(nullptr), 1);
  EXPECT_LT(CString("a").Compare("b"), 0);
}

TEST(CStringFormat, PrintfSemantics) {
  CString name("张三"), nick("小张");
  // Each lambda is called on the spot, so a row already holds the finished text when the loop
  // compares it.
  struct Case {
    std::string got, want;
  } cases[] = {
      {[&] {
         CString s;
         s.Format("%s[%s]", static_cast<LPCTSTR>(name), nick.GetString());
         return Bytes(s);
       }(),
       "张三[小张]"},
      {[] {
         CString s;
         s.Format("%d%%", 50);
         return Bytes(s);
       }(),
       "50%"},
      {[] {
         CString s;
         s.Format("100%% %s %%d", "番");
         return Bytes(s);
       }(),
       "100% 番 %d"},
      {[] {
         CString s;
         s.Format("%02x%02x", 0xab, 7);
         return Bytes(s);
       }(),
       "ab07"},
      {[] {
         CString s;
         s.Format("%sskin/%s/", "http://h/", "Kelo");
         return Bytes(s);
       }(),
       "http://h/skin/Kelo/"},
      {[] {
         CString s;
         s.Format("%-6s|%5d|%.2f", "番", -3, 1.5);
         return Bytes(s);
       }(),
       "番    |   -3|1.50"},
      {[] {
         CString s("old");
         s.Format("%s", "");
         return Bytes(s);
       }(),
       ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(CStringFormat, ArgumentsMayComeFromTheStringItself) {
  CString s("麻将");
  // Both arguments point into the buffer that Format replaces, so the output must be complete
  // before the old text goes.
  s.Format("<%s|%s>", s.GetString(), static_cast<LPCTSTR>(s));
  EXPECT_EQ(Bytes(s), std::string("<麻将|麻将>"));
}

TEST(CStringFormat, LongOutputIsNotCut) {
  std::string big(10000, 'x');
  CString s;
  // The result is 10004 bytes long, which a small fixed buffer would cut.
  s.Format("[%s]%d", big.c_str(), 42);
  EXPECT_EQ(Bytes(s), "[" + big + "]42");
}

TEST(CStringSubstrings, ClampLikeMfc) {
  CString s("abcdef");
  // Counts below zero give an empty string and counts that are too large stop at the end. A
  // negative start becomes 0 without shortening the count: Mid(-2, 3) is "abc", not "a".
  struct Case {
    CString got;
    const char* want;
  } cases[] = {
      {s.Left(2), "ab"},    {s.Left(0), ""},       {s.Left(-3), ""},      {s.Left(99), "abcdef"},
      {s.Right(2), "ef"},   {s.Right(-1), ""},     {s.Right(99), "abcdef"}, {s.Mid(2), "cdef"},
      {s.Mid(2, 2), "cd"},  {s.Mid(-2, 3), "abc"}, {s.Mid(4, 99), "ef"},  {s.Mid(6), ""},
      {s.Mid(99), ""},      {s.Mid(1, -1), ""},    {s.Mid(0, 0x7FFFFFFF), "abcdef"},
  };
  for (const auto& c : cases) EXPECT_EQ(Bytes(c.got), c.want);
  EXPECT_EQ(Bytes(CString().Mid(3, 2)), "");
}

TEST(CStringSearch, FindAndReverseFind) {
  // "C:\誠\a|眧.txt": the trail bytes of 誠 and 眧 are '\\' and '|'.
  CString path = CString("C:\\") + kTrailBackslash + "\\a|" + kTrailBar + ".txt";
  // Positions are byte offsets: C 0, colon 1, backslash 2, the first double-byte character 3-4,
  // backslash 5, a 6, bar 7, the second one 8-9, then ".txt" from 10 to 13. A plain byte search
  // would also report 4 and 9. An empty search text is found at the start position, while a start
  // outside the text gives -1.
  struct Case {
    int got, want;
  } cases[] = {
      {path.Find('\\'), 2},
      {path.Find('\\', 3), 5},  // skips the trail byte at 4
      {path.Find('|'), 7},
      {path.Find('|', 8), -1},  // only the trail byte of 眧 is left
      {path.ReverseFind('\\'), 5},
      {path.ReverseFind('|'), 7},
      {path.Find(".txt"), 10},
      {path.Find("\\"), 2},
      {path.Find("\\", 3), 5},
      {path.Find("\\a"), 5},
      {path.Find("x", 0), 12},
      {path.Find('t', 11), 11},
      {path.Find('t', 12), 13},
      {path.Find("zz"), -1},
      {path.Find("", 4), 4},
      {path.Find('C', -1), -1},
      {path.Find('t', 99), -1},
      {path.Find("t", 99), -1},
      {path.Find(static_cast<const char*>(nullptr)), -1},
      {CString("abcabc").Find("bc", 2), 4},
      {CString().Find('a'), -1},
      {CString().ReverseFind('a'), -1},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

TEST(CStringEdit, ReplaceRemoveInsertDelete) {
  // The count is the operation's return value: the number of replacements or removals for Replace
  // and Remove, but the new length for Insert and Delete. Replaced text is not scanned again, so
  // "aa" with "a" doubled gives "aaaa" and a count of 2. Insert positions are clamped to the text,
  // and a negative Delete index counts as 0.
  struct Case {
    const char* start;
    int count;
    std::string result;
    int (*op)(CString&);
  } cases[] = {
      {"a|b|c", 2, "a;b;c", [](CString& s) { return s.Replace('|', ';'); }},
      {"a|b", 0, "a|b", [](CString& s) { return s.Replace('|', '|'); }},
      {"眧|", 1, "眧;", [](CString& s) { return s.Replace('|', ';'); }},
      {"a--b--", 2, "a+b+", [](CString& s) { return s.Replace("--", "+"); }},
      {"aaa", 1, "xa", [](CString& s) { return s.Replace("aa", "x"); }},
      {"aa", 2, "aaaa", [](CString& s) { return s.Replace("a", "aa"); }},
      {"abc", 1, "ac", [](CString& s) { return s.Replace("b", nullptr); }},
      {"abc", 0, "abc", [](CString& s) { return s.Replace("", "x"); }},
      {"abab", 2, "", [](CString& s) { return s.Replace("ab", ""); }},
      // "\\" must not match inside 誠.
      {"誠\\", 1, "誠/", [](CString& s) { return s.Replace("\\", "/"); }},
      {"a b c ", 3, "abc", [](CString& s) { return s.Remove(' '); }},
      {"誠\\", 1, "誠", [](CString& s) { return s.Remove('\\'); }},
      {"ac", 3, "abc", [](CString& s) { return s.Insert(1, 'b'); }},
      {"ac", 4, "acde", [](CString& s) { return s.Insert(99, "de"); }},
      {"ac", 4, "xyac", [](CString& s) { return s.Insert(-5, "xy"); }},
      {"ac", 2, "ac", [](CString& s) { return s.Insert(1, ""); }},
      {"abcdef", 4, "adef", [](CString& s) { return s.Delete(1, 2); }},
      {"abcdef", 5, "bcdef", [](CString& s) { return s.Delete(0); }},
      {"abcdef", 2, "ab", [](CString& s) { return s.Delete(2, 99); }},
      {"abcdef", 6, "abcdef", [](CString& s) { return s.Delete(6, 1); }},
      {"abcdef", 6, "abcdef", [](CString& s) { return s.Delete(1, -2); }},
      {"abcdef", 5, "bcdef", [](CString& s) { return s.Delete(-3, 1); }},
  };
  for (const auto& c : cases) {
    CString s(c.start);
    EXPECT_EQ(c.op(s), c.count) << c.start;
    EXPECT_EQ(Bytes(s), c.result) << c.start;
  }
}

TEST(CStringEdit, EditsMayTakeTextFromTheStringItself) {
  CString s("abc");
  // Inserts the whole text after its first byte: a + abc + bc. Shifting the tail in place first
  // would spoil the source.
  s.Insert(1, s.GetString());
  EXPECT_EQ(Bytes(s), "aabcbc");
  CString t("xyx");
  // The search text is the final "x" and the replacement the whole "xyx", both inside t. Each
  // outer x grows to three bytes around the y, giving 3 + 1 + 3 = 7.
  EXPECT_EQ(t.Replace(t.GetString() + 2, t.GetString()), 2);  // "x" -> "xyx"
  EXPECT_EQ(Bytes(t), "xyxyxyx");
}

TEST(CStringTrim, WhiteSpaceCharsAndSets) {
  // Trimming on the right cannot simply walk back over bytes. "C:\誠\\" ends in three 5C bytes, but
  // the first of them belongs to the double-byte character, so just two may go. On the left, a
  // lead byte stops the trim.
  struct Case {
    const char* start;
    std::string result;
    void (*op)(CString&);
  } cases[] = {
      {" \t\r\n ab c \r\n", "ab c \r\n", [](CString& s) { s.TrimLeft(); }},
      {" \t ab c \r\n", " \t ab c", [](CString& s) { s.TrimRight(); }},
      {"  麻将  ", "麻将", [](CString& s) { s.Trim(); }},
      {"   ", "", [](CString& s) { s.Trim(); }},
      {"", "", [](CString& s) { s.Trim(); }},
      {"xxaxx", "axx", [](CString& s) { s.TrimLeft('x'); }},
      {"xxaxx", "xxa", [](CString& s) { s.TrimRight('x'); }},
      {"xxaxx", "a", [](CString& s) { s.Trim('x'); }},
      {"\"quoted\"", "quoted", [](CString& s) { s.Trim('"'); }},
      {"-=a=-", "a", [](CString& s) { s.Trim("=-"); }},
      {"-=a=-", "-=a=-", [](CString& s) { s.Trim(static_cast<const char*>(nullptr)); }},
      // The trail byte of 誠 is not a trailing backslash.
      {"C:\\誠\\\\", "C:\\誠", [](CString& s) { s.TrimRight('\\'); }},
      {"a眧", "a眧", [](CString& s) { s.TrimRight("|"); }},
      {"\\\\誠", "誠", [](CString& s) { s.TrimLeft('\\'); }},
  };
  for (const auto& c : cases) {
    CString s(c.start);
    c.op(s);
    EXPECT_EQ(Bytes(s), c.result) << c.start;
    // Trimming shortens the text, so the terminator has to move with the new end.
    EXPECT_EQ(s.GetString()[s.GetLength()], '\0');
  }
}

TEST(CStringCase, AsciiOnlyAndTrailBytesUntouched) {
  // Mixes single-byte letters with characters whose trail bytes are 'a' and a backslash: the
  // letters change, while the 'a' inside a pair must not.
  CString s = CString("Ab") + kTrailA + "zZ" + kTrailBackslash + "q";
  CString up = s;
  up.MakeUpper();
  EXPECT_EQ(Bytes(up), std::string("AB") + kTrailA + "ZZ" + kTrailBackslash + "Q");
  CString down = s;
  down.MakeLower();
  EXPECT_EQ(Bytes(down), std::string("ab") + kTrailA + "zz" + kTrailBackslash + "q");
  // A double-byte character whose trail byte is 'A' (0x81 0x41) stays too.
  CString upperTrail("\x81\x41" "A");
  // The literal above is split because a hex escape takes in every hex digit that follows; joined,
  // the last A would become part of the number.
  upperTrail.MakeLower();
  EXPECT_EQ(Bytes(upperTrail), "\x81\x41" "a");
  // A lone lead byte at the end is a single byte, not half a pair.
  CString cut("a\x81");
  cut.MakeUpper();
  EXPECT_EQ(Bytes(cut), "A\x81");
}

TEST(CStringBuffer, GetBufferAndReleaseBuffer) {
  CString s("abc");
  // Asks for room for at least 10 characters, not counting the terminator, and keeps the present
  // text.
  char* p = s.GetBuffer(10);
  ASSERT_GE(s.GetAllocLength(), 10);
  EXPECT_STREQ(p, "abc");  // the text is kept
  std::strcpy(p, "hello");
  // Writing through the pointer leaves the stored length alone; a release without an argument
  // measures up to the terminator that strcpy wrote.
  s.ReleaseBuffer();
  EXPECT_EQ(Bytes(s), "hello");

  p = s.GetBuffer(8);
  std::memcpy(p, "12345678", 8);
  // The copied bytes carry no terminator, so the length is passed in; the release cuts the text
  // there.
  s.ReleaseBuffer(3);
  EXPECT_EQ(Bytes(s), "123");

  // A buffer filled to the brim without a terminator: the length stops at
  // the buffer's end instead of reading past it.
  CString full;
  p = full.GetBuffer(4);
  int cap = full.GetAllocLength();
  // Writes one byte more than the capacity, which does not count the terminator's place, so no NUL
  // is left for the release to find.
  std::memset(p, 'z', static_cast<size_t>(cap) + 1);
  full.ReleaseBuffer();
  EXPECT_EQ(full.GetLength(), cap);
  EXPECT_EQ(full.GetString()[cap], '\0');

  CString e;
  p = e.GetBuffer(0);
  // Even an empty string asked for no room must hand out a readable, terminated buffer.
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], '\0');
  e.ReleaseBuffer();
  EXPECT_TRUE(e.IsEmpty());

  CString t("ab");
  // The length becomes 4 at once, before the two new bytes have values, so they are filled before
  // the text is read.
  p = t.GetBufferSetLength(4);
  EXPECT_EQ(t.GetLength(), 4);
  EXPECT_EQ(p[0], 'a');
  p[2] = 'c';
  p[3] = 'd';
  EXPECT_EQ(Bytes(t), "abcd");
  t.GetBufferSetLength(1);
  EXPECT_EQ(Bytes(t), "a");
  t.ReleaseBuffer(99);  // beyond the buffer: cut at its size
  EXPECT_LE(t.GetLength(), t.GetAllocLength());
}

TEST(CStringBuffer, CopiesAreIndependent) {
  CString a("same");
  CString b = a;
  // The two may share storage after the copy, so this first write has to give b characters of its
  // own.
  b.SetAt(0, 'S');
  b.GetBuffer()[1] = 'A';
  EXPECT_EQ(Bytes(a), "same");
  EXPECT_EQ(Bytes(b), "SAme");
}

TEST(CStringShape, OnePointerToTheCharacters) {
  CString s("桌号");
  const char* inside = nullptr;
  // Reads the object's first bytes as a pointer, which must point at the characters. A variadic %s
  // that receives the object itself depends on this layout.
  std::memcpy(&inside, static_cast<const void*>(&s), sizeof inside);
  EXPECT_EQ(inside, s.GetString());
  CString empty;
  std::memcpy(&inside, static_cast<const void*>(&empty), sizeof inside);
  // An empty string holds a pointer to a terminator, not null, so it can be printed as well.
  EXPECT_STREQ(inside, "");
}

// Every writer works on characters of its own: a copy made before is untouched.
TEST(CStringShape, CopiesShareUntilOneWrites) {
  // Each writer runs twice, first on the copy and then on the original, because either owner may
  // be the one that has to detach.
  struct Case {
    const char* what;
    std::function<void(CString&)> write;
    const char* after;
  } cases[] = {
      {"SetAt", [](CString& s) { s.SetAt(0, 'X'); }, "X b a"},
      {"+=", [](CString& s) { s += "!"; }, "a b a!"},
      {"Replace char", [](CString& s) { s.Replace('a', 'z'); }, "z b z"},
      {"Replace text", [](CString& s) { s.Replace("b", "cc"); }, "a cc a"},
      {"Remove", [](CString& s) { s.Remove(' '); }, "aba"},
      {"Insert", [](CString& s) { s.Insert(0, '>'); }, ">a b a"},
      {"Delete", [](CString& s) { s.Delete(0, 2); }, "b a"},
      {"TrimLeft", [](CString& s) { s.TrimLeft('a'); }, " b a"},
      {"TrimRight", [](CString& s) { s.TrimRight('a'); }, "a b "},
      {"MakeUpper", [](CString& s) { s.MakeUpper(); }, "A B A"},
      {"GetBuffer", [](CString& s) { s.GetBuffer()[2] = 'q', s.ReleaseBuffer(); }, "a q a"},
      {"GetBufferSetLength", [](CString& s) { s.GetBufferSetLength(1), s.ReleaseBuffer(); }, "a"},
      {"Format", [](CString& s) { s.Format("%d", 5); }, "5"},
      {"assign", [](CString& s) { s = "new"; }, "new"},
      {"Empty", [](CString& s) { s.Empty(); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CString original("a b a");
    CString copy = original;
    EXPECT_EQ(copy.GetString(), original.GetString());  // shared, not copied
    c.write(copy);
    EXPECT_EQ(Bytes(copy), c.after);
    EXPECT_EQ(Bytes(original), "a b a");
    // The first write separated the pair; this copy makes the original shared again before it is
    // written to.
    CString third = original;  // and the other owner writes too
    c.write(original);
    EXPECT_EQ(Bytes(original), c.after);
    EXPECT_EQ(Bytes(third), "a b a");
  }
}

TEST(CStringShape, AHandedOutBufferIsNeverShared) {
  CString s("abc");
  char* p = s.GetBuffer(10);
  CString copy = s;
  // Copying while a buffer is out must duplicate the text, since a later write through p would
  // otherwise reach the copy too.
  EXPECT_NE(copy.GetString(), p);
  p[0] = 'X';
  EXPECT_EQ(Bytes(copy), "abc");
  s.ReleaseBuffer();
  EXPECT_EQ(Bytes(s), "Xbc");
  CString later = s;  // released: shared again
  EXPECT_EQ(later.GetString(), s.GetString());

  // A release on a shared string (no buffer out) leaves the other owner alone.
  CString shared = later;
  // The cut to one byte must happen in characters that belong to this string alone.
  later.ReleaseBuffer(1);
  EXPECT_EQ(Bytes(later), "X");
  EXPECT_EQ(Bytes(shared), "Xbc");
}

TEST(CStringShape, CopiesLiveOnOtherThreads) {
  const CString source("共享的文字");
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&source, &wrong, t] {
      // Every round copies and drops the shared text in four threads at once, so a miscounted
      // owner would free it too early or leave it behind.
      for (int i = 0; i < 2000; ++i) {
        CString mine = source;
        CString other(mine);
        // Odd rounds write to one copy, which must detach it; the other copy is compared
        // afterwards and must still hold the source text.
        if (i % 2) mine.SetAt(0, static_cast<char>('a' + t));
        if (other != source) ++wrong;
      }
    });
  // The threads hold references to source and wrong, so they are joined before the result is read
  // and the locals go away.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(Bytes(source), std::string("共享的文字"));
}

// MFC code hands a CString straight to variadic formatting calls.
TEST(CStringVariadic, PassedAsItsCharacters) {
  const CString name("张三");
  const CString empty;
  CString s;
  // The number and the empty string after the object check that it takes up exactly one argument;
  // otherwise the later ones would be read from the wrong place.
  s.Format("%s[%s]%d%s", name, "x", 7, empty);
  EXPECT_EQ(Bytes(s), std::string("张三[x]7"));
  s.Format("<%s>", s);  // the argument is the string being formatted
  EXPECT_EQ(Bytes(s), std::string("<张三[x]7>"));

  char buf[64];
  EXPECT_EQ(sprintf(buf, "%s-%s", name, name), 9);
  EXPECT_STREQ(buf, "张三-张三");
  // The return value is the full length, 4 + 3 = 7, although the six bytes hold only five
  // characters and the terminator.
  EXPECT_EQ(snprintf(buf, 6, "%s%s", name, "abc"), 7);
  EXPECT_STREQ(buf, "张三a");

  FILE* log = std::tmpfile();
  ASSERT_TRUE(log);
  fprintf(log, "%s %s\n", "玩家", name);
  // Besides going back to the start, this allows reading after writing, which C requires a
  // reposition or flush for.
  std::rewind(log);
  ASSERT_TRUE(std::fgets(buf, sizeof buf, log));
  EXPECT_STREQ(buf, "玩家 张三\n");
  std::fclose(log);

  // Empties the buffer first, so earlier output is not caught; the flush after the print brings
  // its text into the capture.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  printf("%d:%s\n", 3, name);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("3:张三\n"));
}

TEST(CStringResource, MakeIntResourceLoadsTheString) {
  platform::testing::SetTestString(4101, "设置完成");
  EXPECT_EQ(Bytes(CString(MAKEINTRESOURCE(4101))), std::string("设置完成"));
  // As a constructed string, empty and absent look the same; LoadString below reports an absent id
  // by returning false, and clears the old text.
  EXPECT_EQ(Bytes(CString(MAKEINTRESOURCE(128))), "");  // present and empty
  EXPECT_EQ(Bytes(CString(MAKEINTRESOURCE(4102))), "");  // absent
  CString s("old");
  EXPECT_TRUE(s.LoadString(4101));
  EXPECT_EQ(Bytes(s), std::string("设置完成"));
  EXPECT_FALSE(s.LoadString(4102));
  EXPECT_TRUE(s.IsEmpty());
  std::string longText(700, 'x');  // past the first buffer size tried
  platform::testing::SetTestString(4103, longText.c_str());
  EXPECT_TRUE(s.LoadString(4103));
  EXPECT_EQ(Bytes(s), longText);
  // A null text takes the entry out again, so other tests do not find these ids.
  platform::testing::SetTestString(4101, nullptr);
  platform::testing::SetTestString(4103, nullptr);
}


}  // namespace
