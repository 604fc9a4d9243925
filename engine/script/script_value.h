// The one value type of the engine's script language, also the loosely typed
// setting of widgets: always held as (GBK) text, with a type code that says
// how the text reads in arithmetic and comparisons. Arithmetic and
// comparisons follow the left operand's type only.
#pragma once

#include <cstddef>
#include <string>

#include "platform/types.h"

enum ScriptValueType : BYTE {
  TypeDefault = 0,  // freshly made or cleared
  TypeString = 5,
  TypeInteger = 10,  // signed decimal
  TypeBool = 20,     // "TRUE" or "FALSE"
  TypeDecimal = 30,  // "%f"
  TypeHandle = 40,   // unsigned decimal
};

// 32-bit integer quotient and remainder that wrap like the rest of the
// script's integer arithmetic; a zero divisor and INT_MIN by -1 give 0.
INT ScriptIntDivide(INT left, INT right);
INT ScriptIntRemainder(INT left, INT right);

// Script text is scanned by GBK character: a lead byte (0x81-0xFE) and the
// byte after it are one character, so a second byte such as '{', '|' or '}'
// is never read as syntax. The length of the character at i (0 at the end).
size_t ScriptCharLength(const std::string& text, size_t i);
// The first occurrence of `what` at or after `from` (a character boundary)
// that starts a character; npos when there is none.
size_t FindScriptText(const std::string& text, const std::string& what, size_t from = 0);

class ScriptValue {
 public:
  ScriptValue() = default;
  ScriptValue(const char* text, BYTE type = TypeDefault) : text_(text ? text : ""), type_(type) {}
  ScriptValue(std::string text, BYTE type = TypeDefault) : text_(std::move(text)), type_(type) {}
  explicit ScriptValue(INT value);
  explicit ScriptValue(bool value);
  explicit ScriptValue(double value);
  explicit ScriptValue(UINT value);

  BYTE SetType(BYTE type) { return type_ = type; }
  BYTE GetType() const { return type_; }
  // Type 0; the text stays.
  void Clear() { type_ = TypeDefault; }
  // Empty or a number's text: 10, or 30 with a '.'; anything else 5.
  void InferType();
  std::string GetText() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  size_t Length() const { return text_.size(); }

  // The leading decimal integer after blanks; 0 without digits, clamped to
  // the 32-bit range.
  INT ToInt() const;
  // The leading number (fraction and exponent allowed); 0.0 without one.
  double ToDouble() const;
  // 1 for exactly "TRUE", 0 for exactly "FALSE", else ToInt.
  INT ToBool() const;
  // The byte at i; 0 past the end.
  char CharAt(size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  void Assign(const ScriptValue& other) { *this = other; }
  void AssignText(const char* text);
  // Appends the other's text and takes its type.
  void Append(const ScriptValue& other);
  void AppendText(const char* text);
  void AppendInt(INT value);
  void AppendDecimal(double value);
  void AppendHandle(UINT value);

  bool EqualsText(const char* text) const { return text_ == (text ? text : ""); }
  bool DiffersFromText(const char* text) const { return !EqualsText(text); }
  // The first c at or after start outside double-quoted stretches; the
  // length when there is none.
  size_t FindOutsideQuotes(char c, size_t start) const;

  static ScriptValue Add(const ScriptValue& left, const ScriptValue& right);
  static ScriptValue Subtract(const ScriptValue& left, const ScriptValue& right);
  static ScriptValue Multiply(const ScriptValue& left, const ScriptValue& right);
  static ScriptValue Divide(const ScriptValue& left, const ScriptValue& right);
  static bool IsEqual(const ScriptValue& left, const ScriptValue& right);
  static bool IsNotEqual(const ScriptValue& left, const ScriptValue& right);
  static bool IsLess(const ScriptValue& left, const ScriptValue& right);
  static bool IsGreaterOrEqual(const ScriptValue& left, const ScriptValue& right);
  // ToDouble of the value above the number.
  static bool IsGreaterThan(const ScriptValue& value, double number);

 private:
  std::string text_;
  BYTE type_ = TypeDefault;
};

// A plain text followed by a value's text, type 5.
ScriptValue operator+(const char* text, const ScriptValue& value);
