/*
 * Checks two helpers that work in the caller's char buffer, so each text sits in a writable
 * std::string. RunSplit turns SplitString's raw pointers into a comparable Split; null text and
 * zero room call it directly.
 */
#include "strings/string_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TrimSpaces, Cases) {
  struct Case { const char* in; const char* out; };
  // Only spaces are trimmed: tabs and bytes above 0x7F stay.
  const Case cases[] = {
      {"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"x", "x"}, {"\tx\t", "\tx\t"}, {" \xC4\xE3 ", "\xC4\xE3"},
  };
  for (const Case& c : cases) {
    std::string buf = c.in;
    char* p = buf.data();
    // Even with leading spaces the result starts at p, so the text moves to the front.
    EXPECT_EQ(TrimSpaces(p), p);
    EXPECT_STREQ(p, c.out) << "input [" << c.in << "]";
  }
}

struct Split {
  int count;
  std::vector<std::string> fields;
  // Points into the string given to RunSplit, which must outlive it.
  const char* rest;
};

Split RunSplit(std::string& buf, int maxFields) {
  // Twelve slots, so maxFields must not exceed 12.
  std::vector<char*> fields(12, nullptr);
  // Starts non-null, so a null rest proves SplitString wrote it.
  char* rest = reinterpret_cast<char*>(1);
  Split s;
  s.count = SplitString(buf.data(), fields.data(), maxFields, &rest);
  for (int i = 0; i < s.count; ++i) s.fields.emplace_back(fields[i]);
  s.rest = rest;
  return s;
}

TEST(SplitString, ThreeFields) {
  std::string a = "one|two|three";
  Split s = RunSplit(a, 2);
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(s.fields, (std::vector<std::string>{"one", "two"}));
  ASSERT_NE(s.rest, nullptr);
  EXPECT_STREQ(s.rest, "three");

  std::string b = "one|two|three";
  s = RunSplit(b, 12);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.fields, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(s.rest, nullptr);
}

TEST(SplitString, EmptyAndTrailingFields) {
  std::string empty;
  Split s = RunSplit(empty, 12);
  // Empty text is one empty field; null text gives 0.
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(s.fields, (std::vector<std::string>{""}));

  std::string bar = "a|";
  s = RunSplit(bar, 12);
  EXPECT_EQ(s.fields, (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(s.rest, nullptr);

  // The remainder after the last cut keeps its own bars.
  std::string more = "a|b|c|d";
  s = RunSplit(more, 1);
  EXPECT_EQ(s.fields, (std::vector<std::string>{"a"}));
  EXPECT_STREQ(s.rest, "b|c|d");
}

TEST(SplitString, NullTextAndNoRoom) {
  char* fields[1] = {nullptr};
  char* rest = nullptr;
  EXPECT_EQ(SplitString(nullptr, fields, 1, &rest), 0);
  std::string t = "a|b";
  // With no slots nothing is cut, and rest is the whole text.
  EXPECT_EQ(SplitString(t.data(), fields, 0, &rest), 0);
  EXPECT_EQ(fields[0], nullptr);
  EXPECT_EQ(rest, t.data());
}

}  // namespace
