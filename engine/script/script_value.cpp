/*
 * Keeps a script value as text plus a type code and turns it into a number only while an operation
 * needs one. Arithmetic and comparisons choose integer, decimal or text handling from the left
 * operand and read both texts the same way, so swapping operands can change the answer. Arithmetic
 * results go back to text at once. Text without a leading number reads as zero; integers out of
 * range clamp when read but wrap when computed. Searches step by GBK character and so must start
 * on a character boundary.
 */
#include "engine/script/script_value.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

std::string IntText(INT v) { return std::to_string(v); }
std::string HandleText(UINT v) { return std::to_string(v); }

// The first snprintf only measures, since "%f" of a large double runs to hundreds of digits. Six
// decimals survive: 1.5 becomes "1.500000" and 0.0000001 becomes "0.000000", so a chain of decimal
// steps rounds at each one.
std::string DecimalText(double v) {
  int n = std::snprintf(nullptr, 0, "%f", v);
  std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::snprintf(s.data(), s.size() + 1, "%f", v);
  return s;
}

// Plain comparisons also take the high bytes of GBK text, which are undefined input for isspace
// where char is signed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Left types that read as integers.
bool IsIntegral(BYTE type) { return type == TypeInteger || type == TypeBool || type == TypeHandle; }

// Two's complement arithmetic without signed overflow.
INT Wrap(UINT v) { return static_cast<INT>(v); }

// Integer 10 against "9" is greater, while string "10" against "9" is less, because strcmp goes
// byte by byte. Type 0 compares as text too.
int Compare(const ScriptValue& l, const ScriptValue& r) {
  if (IsIntegral(l.GetType())) {
    INT a = l.ToInt(), b = r.ToInt();
    return a < b ? -1 : a > b ? 1 : 0;
  }
  if (l.GetType() == TypeDecimal) {
    double a = l.ToDouble(), b = r.ToDouble();
    return a < b ? -1 : a > b ? 1 : 0;
  }
  return std::strcmp(l.c_str(), r.c_str());
}

}  // namespace

INT ScriptIntDivide(INT left, INT right) {
  // Both cases are undefined in C++, so they are tested before the division. Otherwise the
  // quotient truncates toward zero: -7 by 2 gives -3, and the remainder below gives -1.
  if (right == 0 || (left == INT_MIN && right == -1)) return 0;
  return left / right;
}

INT ScriptIntRemainder(INT left, INT right) {
  if (right == 0 || (left == INT_MIN && right == -1)) return 0;
  return left % right;
}

size_t ScriptCharLength(const std::string& text, size_t i) {
  if (i >= text.size()) return 0;
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x81 || lead == 0xFF || i + 1 >= text.size()) return 1;
  // A byte that cannot follow a lead byte leaves the lead standing alone.
  const auto trail = static_cast<unsigned char>(text[i + 1]);
  // The digit range covers GB18030 four-byte characters, whose second and fourth bytes are digits;
  // such a character is stepped over as two pairs.
  const bool paired = (trail >= 0x40 && trail != 0x7F && trail != 0xFF) || (trail >= 0x30 && trail <= 0x39);
  return paired ? 2 : 1;
}

size_t FindScriptText(const std::string& text, const std::string& what, size_t from) {
  // Stepping by character keeps a match from starting on a trail byte. An empty `what` matches at
  // `from` itself when that is within the text.
  for (size_t i = from; i + what.size() <= text.size(); i += ScriptCharLength(text, i))
    if (text.compare(i, what.size(), what) == 0) return i;
  return std::string::npos;
}

ScriptValue::ScriptValue(INT value) : text_(IntText(value)), type_(TypeInteger) {}
ScriptValue::ScriptValue(bool value) : text_(value ? "TRUE" : "FALSE"), type_(TypeBool) {}
ScriptValue::ScriptValue(double value) : text_(DecimalText(value)), type_(TypeDecimal) {}
ScriptValue::ScriptValue(UINT value) : text_(HandleText(value)), type_(TypeHandle) {}

// Only the characters are checked, not their arrangement: "-" gets type 10 and later reads as 0,
// "1.2.3" gets type 30 and reads as 1.2. A blank or an exponent makes the text a string.
void ScriptValue::InferType() {
  bool dot = false;
  for (size_t i = 0; i < text_.size(); ++i) {
    const char c = text_[i];
    if (IsDigit(c)) continue;
    if (c == '.') {
      dot = true;
      continue;
    }
    if ((c == '+' || c == '-') && i == 0) continue;
    type_ = TypeString;
    return;
  }
  type_ = dot ? TypeDecimal : TypeInteger;
}

INT ScriptValue::ToInt() const {
  size_t i = 0;
  while (i < text_.size() && IsBlank(text_[i])) ++i;
  bool negative = false;
  if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) negative = text_[i++] == '-';
  long long v = 0;
  for (; i < text_.size() && IsDigit(text_[i]); ++i) {
    v = v * 10 + (text_[i] - '0');
    // Holding v at 2^32 keeps the next v * 10 + 9 well inside long long however many digits
    // follow, and still leaves it outside the INT range for either sign.
    if (v > 1LL << 32) v = 1LL << 32;  // far past either end: clamped below
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<INT>(v);
}

double ScriptValue::ToDouble() const {
  size_t i = 0;
  const size_t n = text_.size();
  while (i < n && IsBlank(text_[i])) ++i;
  bool negative = false;
  if (i < n && (text_[i] == '+' || text_[i] == '-')) negative = text_[i++] == '-';
  // The sign stays out of the range given to from_chars, which accepts no leading '+'.
  const size_t start = i;
  size_t digits = 0;
  while (i < n && IsDigit(text_[i])) ++i, ++digits;
  if (i < n && text_[i] == '.') {
    ++i;
    while (i < n && IsDigit(text_[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  if (i < n && (text_[i] == 'e' || text_[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (text_[j] == '+' || text_[j] == '-')) ++j;
    // The exponent counts only when a digit follows it, so "2e" and "2e+" read as 2 while "1.5e3x"
    // reads as 1500.
    if (j < n && IsDigit(text_[j])) {
      while (j < n && IsDigit(text_[j])) ++j;
      i = j;
    }
  }
  double v = 0.0;
  std::from_chars(text_.data() + start, text_.data() + i, v);  // out of range leaves 0
  return negative ? -v : v;
}

INT ScriptValue::ToBool() const {
  if (text_ == "TRUE") return 1;
  if (text_ == "FALSE") return 0;
  // Other text is not reduced to 0 or 1: "5" gives 5, and "true" in lower case gives 0.
  return ToInt();
}

void ScriptValue::AssignText(const char* text) {
  text_ = text ? text : "";
  type_ = TypeString;
}

void ScriptValue::Append(const ScriptValue& other) {
  text_ += other.text_;
  type_ = other.type_;
}

void ScriptValue::AppendText(const char* text) {
  if (text) text_ += text;
  type_ = TypeString;
}

// The type describes the last piece, not the joined text: "ab" with 5 appended is "ab5" of type
// 10, which reads as 0.
void ScriptValue::AppendInt(INT value) {
  text_ += IntText(value);
  type_ = TypeInteger;
}

void ScriptValue::AppendDecimal(double value) {
  text_ += DecimalText(value);
  type_ = TypeDecimal;
}

void ScriptValue::AppendHandle(UINT value) {
  text_ += HandleText(value);
  type_ = TypeHandle;
}

size_t ScriptValue::FindOutsideQuotes(char c, size_t start) const {
  bool quoted = false;
  for (size_t i = start; i < text_.size(); i += ScriptCharLength(text_, i)) {
    // Testing for c before toggling lets a search for '"' find the opening quote. The start is
    // taken to be outside quotes, and an unclosed quote hides everything after it.
    if (text_[i] == c && !quoted) return i;
    if (text_[i] == '"') quoted = !quoted;
  }
  return text_.size();
}

// ---- arithmetic and comparisons -------------------------------------------------

ScriptValue ScriptValue::Add(const ScriptValue& l, const ScriptValue& r) {
  // Unsigned operands make overflow wrap: INT_MAX plus 1 gives INT_MIN. The result has type 10
  // even when the left operand is a handle.
  if (IsIntegral(l.type_)) return ScriptValue(Wrap(static_cast<UINT>(l.ToInt()) + static_cast<UINT>(r.ToInt())));
  if (l.type_ == TypeDecimal) return ScriptValue(l.ToDouble() + r.ToDouble());
  return ScriptValue(l.text_ + r.text_, TypeString);
}

ScriptValue ScriptValue::Subtract(const ScriptValue& l, const ScriptValue& r) {
  if (IsIntegral(l.type_)) return ScriptValue(Wrap(static_cast<UINT>(l.ToInt()) - static_cast<UINT>(r.ToInt())));
  if (l.type_ == TypeDecimal) return ScriptValue(l.ToDouble() - r.ToDouble());
  // Text "minus" text: the right text when the left holds it.
  if (FindScriptText(l.text_, r.text_) != std::string::npos) return ScriptValue(r.text_, TypeString);
  return l;
}

ScriptValue ScriptValue::Multiply(const ScriptValue& l, const ScriptValue& r) {
  if (IsIntegral(l.type_)) return ScriptValue(Wrap(static_cast<UINT>(l.ToInt()) * static_cast<UINT>(r.ToInt())));
  if (l.type_ == TypeDecimal) return ScriptValue(l.ToDouble() * r.ToDouble());
  return Add(l, r);
}

ScriptValue ScriptValue::Divide(const ScriptValue& l, const ScriptValue& r) {
  if (IsIntegral(l.type_)) return ScriptValue(ScriptIntDivide(l.ToInt(), r.ToInt()));
  if (l.type_ == TypeDecimal) return ScriptValue(l.ToDouble() / r.ToDouble());
  return Subtract(l, r);
}

bool ScriptValue::IsEqual(const ScriptValue& l, const ScriptValue& r) { return Compare(l, r) == 0; }
bool ScriptValue::IsNotEqual(const ScriptValue& l, const ScriptValue& r) { return Compare(l, r) != 0; }
bool ScriptValue::IsLess(const ScriptValue& l, const ScriptValue& r) { return Compare(l, r) < 0; }
bool ScriptValue::IsGreaterOrEqual(const ScriptValue& l, const ScriptValue& r) { return Compare(l, r) >= 0; }
bool ScriptValue::IsGreaterThan(const ScriptValue& value, double number) { return value.ToDouble() > number; }

ScriptValue operator+(const char* text, const ScriptValue& value) {
  return ScriptValue(std::string(text ? text : "") + value.c_str(), TypeString);
}
