// Turns script source (blocks, loops, conditions, infix expressions) into the
// one-statement-per-line text that ScriptRun executes. Holds the bounded
// scratch arrays of the expression compiler; errors go to the reporter.
#pragma once

#include <functional>
#include <string>

#include "engine/script/script_value.h"

struct ScriptToken {
  ScriptValue text;
  INT kind = 0;  // -1 operand, 2 operator, 0 separator/reserved/no-argument call, n >= 1 call with n arguments
  bool sign = false;  // a unary minus, binding tighter than every operator
  bool call = false;  // a function name whose '(' was taken
};

class ScriptCompiler {
 public:
  enum ExprResult { kExprOk, kExprDropped, kExprFailed };
  static constexpr size_t kMaxOperators = 40, kMaxOutput = 60, kMaxOperands = 60;

  explicit ScriptCompiler(std::function<void(const std::string&)> report) : report_(std::move(report)) {}

  // The next "脚本开始 ... 脚本结束 ...;" stretch at or after pos (type 5) and
  // the position after it; type 0 when there is none.
  static ScriptValue CutScriptBlock(const std::string& text, size_t pos, size_t* next);
  // Removes every "//" up to and including its line feed (or the end).
  static std::string StripComments(const std::string& text);
  // The compiled text; type 0 when compilation failed (reported).
  ScriptValue CompileBlock(const std::string& text);
  // Appends the statements that leave the value of `expr` (ending in ';') as
  // the run's parameters.
  ExprResult CompileExpression(const std::string& expr, std::string& out);
  // "name = expression;": the expression, then a 传入 into the name.
  ExprResult CompileAssignment(const std::string& text, std::string& out);
  // The token at pos (after blanks); kind 0 and empty text at the end or on
  // a character that starts nothing. `ok` is false for a call without ')'.
  ScriptToken ReadToken(const std::string& text, size_t pos, size_t& consumed, bool& ok) const;
  // The first of 缓存0..缓存4 not on the operand stack; empty when all are.
  ScriptValue NewTemp() const;

 private:
  ExprResult Shunt(const std::string& expr);
  ExprResult Generate(std::string& out);
  bool PushOperator(const ScriptToken& t);
  bool Emit(const ScriptToken& t);
  bool CompileStatement(const std::string& text, size_t start, size_t& pos, std::string& out);
  bool CompileCondition(const std::string& word, const std::string& text, size_t& pos, std::string& out);
  void Fail(const std::string& message) { report_(message); }

  std::function<void(const std::string&)> report_;
  ScriptToken operators_[kMaxOperators];
  size_t operatorCount_ = 0;
  ScriptToken output_[kMaxOutput];
  size_t outputCount_ = 0;
  ScriptValue operands_[kMaxOperands];
  size_t operandCount_ = 0;
};

// One generated line: seven spaces, the statement, ";" and CR LF.
std::string ScriptLine(const std::string& statement);
