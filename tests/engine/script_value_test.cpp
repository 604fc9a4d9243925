// Script values: text forms, reading numbers, type inference, the left
// operand's dispatch of arithmetic and comparisons, and quotes.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "engine/script/script_value.h"

namespace {

// Sets the type as given, whatever the text looks like, so the tables can pair a text with a type
// it does not suit, such as "2" with 5 or with 0.
ScriptValue V(const char* text, BYTE type) { return ScriptValue(text, type); }

TEST(ScriptValue, TextFormsOfConstructedValues) {
  struct Case {
    // A number is turned into text when the value is built: a decimal gets six places, so 1.5
    // becomes "1.500000", and a bool becomes TRUE or FALSE.
    ScriptValue value;
    const char* text;
    BYTE type;
  } cases[] = {
      {ScriptValue(), "", TypeDefault},
      {ScriptValue("abc"), "abc", TypeDefault},
      {ScriptValue("7", TypeString), "7", TypeString},
      {ScriptValue(-12), "-12", TypeInteger},
      {ScriptValue(true), "TRUE", TypeBool},
      {ScriptValue(false), "FALSE", TypeBool},
      {ScriptValue(1.5), "1.500000", TypeDecimal},
      {ScriptValue(4294967295u), "4294967295", TypeHandle},
      {"ab" + ScriptValue(3), "ab3", TypeString},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.value.GetText(), k.text);
    EXPECT_EQ(k.value.GetType(), k.type) << k.text;
  }
  // Appending joins the texts and takes over the type of what was added last. 5 followed by 0.25
  // therefore reads "50.250000" as a decimal; nothing is summed.
  ScriptValue v(5);
  v.AppendDecimal(0.25);
  EXPECT_EQ(v.GetText(), "50.250000");
  EXPECT_EQ(v.GetType(), TypeDecimal);
  v.AppendHandle(7);
  EXPECT_EQ(v.GetType(), TypeHandle);
  v.AppendText("x");
  EXPECT_EQ(v.GetText(), "50.2500007x");
  EXPECT_EQ(v.GetType(), TypeString);
  // The type follows the appended -1 even though the joined text is no longer a number, so a
  // value's type says nothing certain about its text.
  v.Append(ScriptValue(-1));
  EXPECT_EQ(v.GetText(), "50.2500007x-1");
  EXPECT_EQ(v.GetType(), TypeInteger);
  // Clear resets the type alone. The text stays, as the checks below read it again.
  v.Clear();
  EXPECT_EQ(v.GetType(), TypeDefault);
  EXPECT_EQ(v.CharAt(1), '0');
  // An index past the end gives a NUL character, so callers can probe without checking the length
  // first.
  EXPECT_EQ(v.CharAt(99), '\0');
  EXPECT_TRUE(v.EqualsText("50.2500007x-1"));
  EXPECT_TRUE(v.DiffersFromText("50"));
}

TEST(ScriptValue, InferType) {
  struct Case {
    const char* text;
    BYTE type;
  } cases[] = {{"", 10}, {"12", 10}, {"-12", 10}, {"+3", 10}, {"3-", 5},  {"1.5", 30},
               {".", 30}, {"1.2.3", 30}, {"abc", 5}, {"-", 10}, {"1 2", 5}, {"1e5", 5}};
  for (const Case& k : cases) {
    ScriptValue v(k.text, TypeString);
    v.InferType();
    EXPECT_EQ(v.GetType(), k.type) << '"' << k.text << '"';
  }
}

TEST(ScriptValue, ReadingNumbers) {
  struct Case {
    const char* text;
    // Reading skips leading blanks, takes a sign and stops at the first character that does not
    // fit, so "1.5e2x" gives 1. Values beyond the range stop at INT_MAX or INT_MIN instead of
    // wrapping.
    INT asInt;
    // Unlike the integer reading this one takes fractions and exponents: "1.5e2x" gives 150. An
    // exponent without digits is ignored, so "2e" is 2.
    double asDouble;
    // Not reduced to 0 or 1: a number comes back as its integer, so "42" gives 42. Beyond that,
    // the exact text TRUE gives 1, and "true" gives 0.
    INT asBool;
  } cases[] = {
      {"42", 42, 42.0, 42},           {"  -7xyz", -7, -7.0, -7},      {"+3.75", 3, 3.75, 3},
      {"abc", 0, 0.0, 0},             {"", 0, 0.0, 0},                {"TRUE", 0, 0.0, 1},
      {"FALSE", 0, 0.0, 0},           {"true", 0, 0.0, 0},            {"7", 7, 7.0, 7},
      {"1.5e2x", 1, 150.0, 1},        {"2e", 2, 2.0, 2},              {".5", 0, 0.5, 0},
      {"-", 0, 0.0, 0},               {"99999999999", INT_MAX, 99999999999.0, INT_MAX},
      {"-99999999999", INT_MIN, -99999999999.0, INT_MIN},
  };
  for (const Case& k : cases) {
    ScriptValue v(k.text, TypeString);
    EXPECT_EQ(v.ToInt(), k.asInt) << k.text;
    EXPECT_DOUBLE_EQ(v.ToDouble(), k.asDouble) << k.text;
    EXPECT_EQ(v.ToBool(), k.asBool) << k.text;
  }
}

TEST(ScriptValue, ArithmeticFollowsTheLeftOperand) {
  struct Case {
    const char* op;
    // The left type picks the operation and the right operand is read to suit it. "ab" + "3" joins
    // to "ab3" under type 5, while "3" + "ab" under type 10 reads "ab" as 0 and gives 3.
    ScriptValue left, right;
    const char* text;
    // Mostly the type of the operation, not of the left operand: 5 of type 40 minus 7 gives -2 of
    // type 10. A text subtraction returns the part it found, or the left value with its type
    // unchanged when there is none.
    BYTE type;
  } cases[] = {
      {"+", V("ab", 5), V("3", 10), "ab3", 5},
      {"+", V("3", 10), V("ab", 5), "3", 10},
      {"+", V("TRUE", 20), V("4", 10), "4", 10},  // a bool text reads as 0
      {"+", V("1.5", 30), V("2", 10), "3.500000", 30},
      {"+", V("2", 0), V("2", 10), "22", 5},
      {"+", V("2147483647", 10), V("1", 10), "-2147483648", 10},  // wraps
      {"-", V("hello", 5), V("ll", 5), "ll", 5},
      {"-", V("hello", 5), V("qq", 5), "hello", 5},
      {"-", V("hello", 0), V("qq", 5), "hello", 0},
      {"-", V("5", 40), V("7", 10), "-2", 10},
      {"*", V("ab", 5), V("cd", 5), "abcd", 5},
      {"*", V("-3", 10), V("4", 10), "-12", 10},
      {"*", V("65536", 10), V("65536", 10), "0", 10},
      {"*", V("0.5", 30), V("3", 5), "1.500000", 30},
      {"/", V("7", 10), V("-2", 10), "-3", 10},
      {"/", V("7", 10), V("0", 10), "0", 10},
      {"/", V("7", 10), V("x", 5), "0", 10},
      {"/", V("-2147483648", 10), V("-1", 10), "0", 10},
      {"/", V("1", 30), V("4", 10), "0.250000", 30},
      {"/", V("hello", 5), V("ell", 5), "ell", 5},
      // 億 ends in the byte of '|': no whole character of it is one.
      {"-", V("億", 5), V("|", 5), "億", 5},
      {"-", V("a億", 5), V("億", 5), "億", 5},
  };
  for (const Case& k : cases) {
    // Any operator other than +, - and * falls through to Divide, so a new row with another sign
    // would be tested as a division.
    ScriptValue r = k.op[0] == '+'   ? ScriptValue::Add(k.left, k.right)
                    : k.op[0] == '-' ? ScriptValue::Subtract(k.left, k.right)
                    : k.op[0] == '*' ? ScriptValue::Multiply(k.left, k.right)
                                     : ScriptValue::Divide(k.left, k.right);
    EXPECT_EQ(r.GetText(), k.text) << k.left.GetText() << k.op << k.right.GetText();
    EXPECT_EQ(r.GetType(), k.type) << k.left.GetText() << k.op << k.right.GetText();
  }
  // In C++ both a zero divisor and INT_MIN % -1 are undefined, and on common processors they trap,
  // so the function answers 0 for them. Otherwise the sign follows the dividend: -7 by 3 leaves
  // -1.
  EXPECT_EQ(ScriptIntRemainder(7, 0), 0);
  EXPECT_EQ(ScriptIntRemainder(INT_MIN, -1), 0);
  EXPECT_EQ(ScriptIntRemainder(-7, 3), -1);
}

TEST(ScriptValue, ComparisonsFollowTheLeftOperand) {
  struct Case {
    ScriptValue left, right;
    // "1.5" and "1.50" are equal as decimals, but as text the shorter one is a prefix and sorts
    // first. TRUE and FALSE of type 20 compare equal because both texts read as the number 0.
    bool equal, less;
  } cases[] = {
      {V("2", 10), V("10", 10), false, true},
      {V("2", 5), V("10", 10), false, false},  // text order: "2" after "10"
      {V("TRUE", 20), V("FALSE", 20), true, false},
      {V("1.5", 30), V("1.50", 5), true, false},
      {V("1.5", 5), V("1.50", 5), false, true},
      {V("\xB0\xA1", 5), V("a", 5), false, false},  // bytes compare unsigned
      {V("007", 40), V("7", 5), true, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(ScriptValue::IsEqual(k.left, k.right), k.equal) << k.left.GetText() << " " << k.right.GetText();
    // The negated forms are held to be exact opposites, so each row covers four comparisons with
    // two expected values.
    EXPECT_EQ(ScriptValue::IsNotEqual(k.left, k.right), !k.equal);
    EXPECT_EQ(ScriptValue::IsLess(k.left, k.right), k.less) << k.left.GetText() << " " << k.right.GetText();
    EXPECT_EQ(ScriptValue::IsGreaterOrEqual(k.left, k.right), !k.less);
  }
  // Here the left value is read as a number even when its type is text. "abc" reads as 0, and 0 is
  // not greater than 0.
  EXPECT_TRUE(ScriptValue::IsGreaterThan(V("2.5", 5), 2.4));
  EXPECT_FALSE(ScriptValue::IsGreaterThan(V("abc", 5), 0.0));
}

TEST(ScriptValue, FindOutsideQuotes) {
  const ScriptValue v("a\"b;c\";d", TypeString);
  // In a"b;c";d the first semicolon, at 3, lies between the quotes, so the one at 6 is found.
  EXPECT_EQ(v.FindOutsideQuotes(';', 0), 6u);
  // A miss returns the length of the text, 8 here, and not npos. A start at or past the end gives
  // the same answer.
  EXPECT_EQ(v.FindOutsideQuotes('#', 0), 8u);
  EXPECT_EQ(v.FindOutsideQuotes('a', 8), 8u);
  EXPECT_EQ(v.FindOutsideQuotes('a', 50), 8u);
  EXPECT_EQ(v.FindOutsideQuotes('"', 0), 1u);
  // By character: the second bytes of 倉 ('}') and 億 ('|') are not found.
  const ScriptValue gbk("倉億}|", TypeString);
  EXPECT_EQ(gbk.FindOutsideQuotes('}', 0), 4u);
  EXPECT_EQ(gbk.FindOutsideQuotes('|', 0), 5u);
}

// A lead byte pairs with a byte that may follow it; otherwise, and at the
// end of the text, it stands alone.
TEST(ScriptValue, GbkCharacterLengths) {
  struct Case {
    std::string text;
    // At the end of the text the length is 0, so a loop that steps by this length must test for
    // the end itself or it would stand still.
    size_t at, length;
  } cases[] = {
      {"a", 0, 1},           {"倉", 0, 2},          {"\x81\x30\x81\x30", 2, 2},  // four-byte form, two halves
      {"\x81;", 0, 1},       {"\x81\x7F", 0, 1},    {"\x81", 0, 1},
      {"\xFF\x40", 0, 1},    {"\x80\x40", 0, 1},    {"ab", 2, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(ScriptCharLength(k.text, k.at), k.length) << k.text << " " << k.at;
  // Five characters of two bytes each come before the real match, so it begins at 10.
  EXPECT_EQ(FindScriptText("捌ヅ渫瓯稀匹配完毕", "匹配完毕"), 10u);  // not at byte 1, where its bytes run across
  EXPECT_EQ(FindScriptText("ab", "b", 2), std::string::npos);
}

// Every operation on every pair of types over texts made of number parts:
// nothing traps (the sanitizers watch), and integer results stay integers.
TEST(ScriptValue, NoTextOrTypeTraps) {
  const char parts[] = "0123456789+-.eE x\"";
  const BYTE types[] = {TypeDefault, TypeString, TypeInteger, TypeBool, TypeDecimal, TypeHandle};
  const char* edges[] = {"2147483647", "-2147483648", "4294967295", "99999999999999999999", "-1", "0", "1e308",
                         "1e999", ""};
  // A fixed seed repeats the same number sequence in each run. The order in which constructor
  // arguments are evaluated is left to the compiler, though, so another compiler may pair texts
  // and types differently.
  std::mt19937 rng(47);
  auto text = [&] {
    // About one text in four is an edge value: the INT limits, numbers too large for 32 or 64
    // bits, one too large for a double, or nothing. The others are 0 to 11 random characters.
    if (rng() % 4 == 0) return std::string(edges[rng() % std::size(edges)]);
    std::string t(rng() % 12, ' ');
    // The array ends in a NUL from its literal; the - 1 keeps it out of the texts.
    for (char& c : t) c = parts[rng() % (sizeof parts - 1)];
    return t;
  };
  for (int i = 0; i < 4000; ++i) {
    const ScriptValue l(text(), types[rng() % std::size(types)]), r(text(), types[rng() % std::size(types)]);
    for (const ScriptValue& v : {ScriptValue::Add(l, r), ScriptValue::Subtract(l, r), ScriptValue::Multiply(l, r),
                                 ScriptValue::Divide(l, r)}) {
      if (l.GetType() == TypeInteger || l.GetType() == TypeBool || l.GetType() == TypeHandle) {
        ScriptValue copy = v;
        // Works on a copy because v is const. The result's text must read as an integer again even
        // if the right operand held a fraction or an exponent.
        copy.InferType();
        EXPECT_EQ(copy.GetType(), TypeInteger) << v.GetText();
      }
    }
    // These results are dropped on purpose: the calls are made so that the sanitizers can see them
    // run.
    ScriptValue::IsLess(l, r);
    ScriptValue::IsEqual(l, r);
    ScriptValue::IsGreaterThan(l, r.ToDouble());
    ScriptIntRemainder(l.ToInt(), r.ToInt());
    ScriptValue inferred = l;
    inferred.InferType();
  }
}

}  // namespace
