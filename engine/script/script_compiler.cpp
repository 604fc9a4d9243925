/*
 * Turns script text into a flat list of instruction lines for an executor. CompileBlock walks the
 * text and chooses by the first word: a statement already in instruction form is copied, a loop or
 * test goes to CompileCondition, and the rest is an expression or assignment. Shunt puts an
 * expression into postfix order in output_, and Generate turns that into lines with operands_ as
 * its stack. These arrays are members shared by all expressions, so one must be finished before
 * the next starts. kExprFailed ends the compilation, while kExprDropped leaves out that
 * expression's code and goes on.
 */
#include "engine/script/script_compiler.h"

#include <cstring>

#include "engine/script/script_run.h"

namespace {

// CompileBlock puts each of these on a line of its own without looking for a ';', and ReadToken
// never takes one for a function name, even before a '('.
const char* const kReserved[] = {"并行", "整数", "小数", "句柄", "字符", "默认类型", "匹配完毕", "{", "}", "跳出"};
// Statements starting with one of these are instructions already, like the 传出, 函数 and 传入 lines
// Generate writes, so they are copied as they stand.
const char* const kCopied[] = {"解释器", "传入", "传出", "变量", "全局变量", "函数",
                               "跳转",   "标记", "运算", "返回", "匹配"};

bool IsReserved(const std::string& w) {
  for (const char* r : kReserved)
    if (w == r) return true;
  return false;
}

bool IsCopied(const std::string& w) {
  for (const char* r : kCopied)
    if (w == r) return true;
  return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// The first ';' at or after pos outside double quotes; npos when none.
size_t FindSemicolon(const std::string& t, size_t pos) {
  bool quoted = false;
  for (size_t i = pos; i < t.size(); i += ScriptCharLength(t, i)) {
    if (t[i] == '"') quoted = !quoted;
    if (!quoted && t[i] == ';') return i;
  }
  return std::string::npos;
}

// An '=' outside quotes that is not part of ==, >=, <=, !=.
size_t FindAssignment(const std::string& s) {
  bool quoted = false;
  for (size_t i = 0; i < s.size(); i += ScriptCharLength(s, i)) {
    if (s[i] == '"') quoted = !quoted;
    if (quoted || s[i] != '=') continue;
    if (i + 1 < s.size() && s[i + 1] == '=') {
      ++i;
      continue;
    }
    if (i > 0 && strchr("=><!", s[i - 1])) continue;
    return i;
  }
  return std::string::npos;
}

// A higher number binds tighter. && and || share a level, so a||b&&c is read as (a||b)&&c, unlike
// in C. A function name falls through to 15 and a sign has 20, so both go out ahead of a binary
// operator that follows.
int Precedence(const ScriptToken& t) {
  if (t.sign) return 20;
  const std::string s = t.text.GetText();
  if (s.empty() || s == ";" || s == "(") return 0;
  if (s == ",") return 1;
  if (s == "&&" || s == "||") return 2;
  if (s == "&" || s == "|") return 3;
  if (s == ">" || s == "<" || s == "==" || s == ">=" || s == "<=" || s == "!=") return 4;
  if (s == "+" || s == "-") return 5;
  if (s == "*" || s == "/" || s == "%") return 10;
  return 15;
}

}  // namespace

std::string ScriptLine(const std::string& statement) { return "       " + statement + ";\r\n"; }

// Gives the text from 脚本开始 through the first ';' behind 脚本结束 and sets *next just past it, where
// the search for another block can go on. If one of the three is missing, *next is untouched.
ScriptValue ScriptCompiler::CutScriptBlock(const std::string& text, size_t pos, size_t* next) {
  const size_t begin = FindScriptText(text, "脚本开始", pos);
  if (begin == std::string::npos) return ScriptValue();
  const size_t end = FindScriptText(text, "脚本结束", begin + strlen("脚本开始"));
  if (end == std::string::npos) return ScriptValue();
  const size_t semi = text.find(';', end);
  if (semi == std::string::npos) return ScriptValue();
  if (next) *next = semi + 1;
  return ScriptValue(text.substr(begin, semi + 1 - begin), TypeString);
}

std::string ScriptCompiler::StripComments(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t at = text.find("//", pos);
    if (at == std::string::npos) {
      out.append(text, pos, std::string::npos);
      break;
    }
    out.append(text, pos, at - pos);
    // The newline goes with the comment: "a;//x", a newline and "b;" become "a;b;".
    const size_t lf = text.find('\n', at);
    pos = lf == std::string::npos ? text.size() : lf + 1;
  }
  return out;
}

// The kind is -1 for an operand, 0 for a separator or reserved word, and the number of operands
// for an operator or call. consumed counts from pos, leading blanks included; for a call it ends
// just behind the '(', so the arguments come as tokens of their own. ok turns false only for a
// call without its ')'.
ScriptToken ScriptCompiler::ReadToken(const std::string& t, size_t pos, size_t& consumed, bool& ok) const {
  ok = true;
  size_t p = pos;
  while (p < t.size() && IsBlank(t[p])) ++p;
  ScriptToken token;
  auto take = [&](size_t n, INT kind) {
    token.text = ScriptValue(t.substr(p, n), TypeString);
    token.kind = kind;
    consumed = p + n - pos;
    return token;
  };
  if (p >= t.size()) return take(0, 0);
  for (const char* op : {"==", "&&", "||", ">=", "<=", "!="})
    if (t.compare(p, 2, op) == 0) return take(2, 2);
  if (strchr("+-*/%&|><", t[p])) return take(1, 2);
  if (strchr(";(),", t[p])) return take(1, 0);
  size_t e = p;
  bool quoted = false;
  // Advances by whole characters because the second byte of a GBK character can have the value of
  // '|'. Operators inside quotes do not end the word.
  for (; e < t.size(); e += ScriptCharLength(t, e)) {
    if (t[e] == '"') quoted = !quoted;
    if (!quoted && (strchr("+-*/%()&|=><!;,", t[e]) || IsBlank(t[e]))) break;
  }
  const std::string word = t.substr(p, e - p);
  if (IsReserved(word)) return take(e - p, 0);
  size_t q = e;
  while (q < t.size() && IsBlank(t[q])) ++q;
  if (word.empty() || q >= t.size() || t[q] != '(') return take(e - p, -1);
  // A call: count its arguments up to the matching ')'.
  int depth = 0, commas = 0;
  bool any = false;
  quoted = false;
  size_t c = q + 1;
  for (; c < t.size(); c += ScriptCharLength(t, c)) {
    const char ch = t[c];
    if (ch == '"') quoted = !quoted;
    if (!quoted && ch == ')' && depth == 0) break;
    if (!quoted && ch == '(') ++depth;
    if (!quoted && ch == ')') --depth;
    if (!quoted && ch == ',' && depth == 0) ++commas;
    if (!IsBlank(ch)) any = true;
  }
  if (c >= t.size()) ok = false;
  token.text = ScriptValue(word, TypeString);
  // any tells f() from f(a), as neither has a comma. In f(a,g(b,c)) only the comma at depth 0
  // counts, which gives f two arguments.
  token.kind = any ? commas + 1 : 0;
  token.call = true;
  consumed = q + 1 - pos;
  return token;
}

ScriptValue ScriptCompiler::NewTemp() const {
  for (char d = '0'; d <= '4'; ++d) {
    const std::string name = std::string("缓存") + d;
    bool used = false;
    for (size_t i = 0; i < operandCount_; ++i) used = used || operands_[i].EqualsText(name.c_str());
    if (!used) return ScriptValue(name, TypeString);
  }
  return ScriptValue();
}

bool ScriptCompiler::Emit(const ScriptToken& t) {
  const std::string s = t.text.GetText();
  if (!t.sign && (s == ";" || s == "," || s == "(")) return true;
  if (outputCount_ >= kMaxOutput) return false;
  output_[outputCount_++] = t;
  return true;
}

bool ScriptCompiler::PushOperator(const ScriptToken& t) {
  if (operatorCount_ >= kMaxOperators) return false;
  operators_[operatorCount_++] = t;
  return true;
}

// Operators wait in operators_ until one that binds no tighter arrives: a+b*c; leaves as a b c *
// +. The ';' has the lowest rank and pushes out what is still waiting, so the callers end their
// text with one.
ScriptCompiler::ExprResult ScriptCompiler::Shunt(const std::string& expr) {
  size_t pos = 0;
  const std::string tooLong = "表达式过长:" + expr;
  // A '-' is a sign at the start and after an operator, '(' or ','; known
  // from the token before, since the byte before may end a GBK character.
  bool signMayFollow = true;
  for (;;) {
    size_t used = 0;
    bool ok = true;
    ScriptToken t = ReadToken(expr, pos, used, ok);
    if (!ok) {
      Fail("函数调用缺少右括号:" + expr);
      return kExprFailed;
    }
    pos += used;
    const std::string s = t.text.GetText();
    const bool afterSign = signMayFollow;
    signMayFollow = t.kind == 2 || t.call || s == "(" || s == ",";
    if (s.empty()) {
      // The end, or a lone '=' or '!' that no token takes.
      return pos >= expr.size() ? kExprOk : kExprDropped;
    }
    if (t.kind == -1) {
      if (!Emit(t)) return Fail(tooLong), kExprFailed;
    } else if (s == "(") {
      if (!PushOperator(t)) return Fail(tooLong), kExprFailed;
    } else if (s == ")") {
      while (operatorCount_ > 0 && !operators_[operatorCount_ - 1].text.EqualsText("("))
        if (!Emit(operators_[--operatorCount_])) return Fail(tooLong), kExprFailed;
      if (operatorCount_ == 0) Fail("运算格式括号不匹配!");
      else --operatorCount_;
    } else if (t.call) {
      // ReadToken has already swallowed the '(' of the call, so it is put on the stack here to
      // mark where the arguments begin. The matching ')' takes it off and leaves the name on top
      // for the next operator or separator to send out.
      if (!PushOperator(t) || !PushOperator(ScriptToken{ScriptValue("(", TypeString), 0, false, false}))
        return Fail(tooLong), kExprFailed;
    } else {
      t.sign = s == "-" && afterSign;
      if (t.sign) {
        // -a is written as 0 - a. Nothing is popped first: 2*-a; gives 2 0 a - *, while sending
        // out the waiting * here would apply it to 2 and 0.
        if (!Emit(ScriptToken{ScriptValue("0", TypeString), -1, false, false})) return Fail(tooLong), kExprFailed;
      } else {
        const int mine = Precedence(t);
        while (operatorCount_ > 0) {
          const ScriptToken& top = operators_[operatorCount_ - 1];
          if (top.text.EqualsText("(") && !top.sign) break;
          // Equal rank is sent out too, so a-b-c comes out as a b - c - and is worked out from the
          // left.
          if (Precedence(top) < mine) break;
          if (!Emit(operators_[--operatorCount_])) return Fail(tooLong), kExprFailed;
        }
      }
      if (s != "," && !PushOperator(t)) return Fail(tooLong), kExprFailed;
    }
  }
}

// Lines are collected in code and appended to out only at the end, so a dropped expression leaves
// nothing half written. For a b c * + they are 传出 b,c then 运算 * then 传入 缓存0 then 传出 a,缓存0 then 运算
// +.
ScriptCompiler::ExprResult ScriptCompiler::Generate(std::string& out) {
  std::string code;
  for (size_t i = 0; i < outputCount_; ++i) {
    const ScriptToken& t = output_[i];
    const std::string s = t.text.GetText();
    if (t.kind == -1) {
      operands_[operandCount_++] = t.text;
      continue;
    }
    if (t.kind == 0) {
      code += ScriptLine(t.call ? "函数 " + s : s);
      continue;
    }
    const size_t n = static_cast<size_t>(t.kind);
    if (operandCount_ < n) return kExprDropped;
    std::string args;
    for (size_t k = operandCount_ - n; k < operandCount_; ++k) args += (args.empty() ? "" : ",") + operands_[k].GetText();
    operandCount_ -= n;
    // Asked for only after the operands are popped, so a temp just used as an argument is free to
    // take the result.
    const ScriptValue temp = NewTemp();
    code += ScriptLine("传出 " + args);
    code += ScriptLine((t.call ? "函数 " : "运算 ") + s);
    // The last result gets no temp: it is left for the 传入 line the caller adds, so x=a+b ends in
    // 运算 + and 传入 x.
    if (!(i + 1 == outputCount_ && operandCount_ == 0)) {
      code += ScriptLine("传入 " + temp.GetText());
      operands_[operandCount_++] = temp;
    }
  }
  if (operandCount_ > 0) {
    std::string args;
    for (size_t k = 0; k < operandCount_; ++k) args += (k ? "," : "") + operands_[k].GetText();
    code += ScriptLine("传出 " + args);
  }
  out += code;
  return kExprOk;
}

ScriptCompiler::ExprResult ScriptCompiler::CompileExpression(const std::string& expr, std::string& out) {
  operatorCount_ = outputCount_ = operandCount_ = 0;
  const ExprResult r = Shunt(expr);
  return r == kExprOk ? Generate(out) : r;
}

ScriptCompiler::ExprResult ScriptCompiler::CompileAssignment(const std::string& text, std::string& out) {
  const size_t eq = FindAssignment(text);
  if (eq == std::string::npos) return CompileExpression(text, out);
  std::string error;
  size_t used = 0;
  const ScriptValue target = script_read::Prefix(text, 0, used, error);
  if (target.Length() == 0) {
    Fail(error.empty() ? "赋值语句缺少变量名:" + text : error);
    return kExprFailed;
  }
  std::string expr = text.substr(eq + 1);
  if (expr.empty() || expr.back() != ';') expr += ';';
  const ExprResult r = CompileExpression(expr, out);
  if (r == kExprOk) out += ScriptLine("传入 " + target.GetText());
  return r;
}

bool ScriptCompiler::CompileStatement(const std::string& text, size_t start, size_t& pos, std::string& out) {
  std::string error;
  size_t used = 0;
  const ScriptValue statement = script_read::Suffix(text, start, used, error);
  if (statement.GetType() == TypeDefault) return Fail(error), false;
  // Moves on by at least one byte, or CompileBlock would read the same place forever. It also has
  // to come before Prefix below, which overwrites used.
  pos = start + (used ? used : 1);
  const std::string s = statement.GetText();
  const size_t eq = FindAssignment(s);
  ExprResult r = kExprOk;
  if (eq == std::string::npos) {
    r = CompileExpression(s + ";", out);
  } else {
    const ScriptValue target = script_read::Prefix(s, 0, used, error);
    if (target.Length() == 0) return Fail(error.empty() ? "赋值语句缺少变量名:" + s : error), false;
    r = CompileExpression(s.substr(eq + 1) + ";", out);
    if (r == kExprOk) out += ScriptLine("传入 " + target.GetText());
  }
  return r != kExprFailed;
}

bool ScriptCompiler::CompileCondition(const std::string& word, const std::string& text, size_t& pos,
                                      std::string& out) {
  std::string error;
  size_t used = 0;
  const ScriptValue condition = script_read::Condition(text, pos, used, error);
  if (condition.GetType() == TypeDefault) return Fail(error), false;
  pos += used;
  const std::string c = condition.GetText();
  // The body keeps its '{': the executor finds the ends of blocks by
  // counting braces, which only works while every '}' has its '{'.
  auto openBody = [&]() {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\r' || text[pos] == '\n')) ++pos;
    if (pos >= text.size() || text[pos] != '{') return Fail("循环体缺少左括号:" + c), false;
    ++pos;
    out += ScriptLine("{");
    return true;
  };
  if (word == "如果" || word == "或者") {
    if (CompileExpression(c + ";", out) == kExprFailed) return false;
    // The '{' of the body is not consumed here as it is for loops; CompileBlock meets it next and
    // writes it as a reserved word.
    out += ScriptLine("传入 缓存0") + ScriptLine(word + " 缓存0");
    return true;
  }
  if (word == "当") {
    // The mark stands ahead of the condition's code, so a jump back to it works the condition out
    // again.
    out += ScriptLine("%WhileStart%");
    if (CompileExpression(c + ";", out) == kExprFailed) return false;
    out += ScriptLine("传入 缓存0") + ScriptLine("当 缓存0");
    return openBody();
  }
  // 从: init; condition; step
  const size_t first = FindSemicolon(c, 0);
  const size_t second = first == std::string::npos ? first : FindSemicolon(c, first + 1);
  if (second == std::string::npos) return Fail("循环条件格式错误:" + c), false;
  if (CompileAssignment(c.substr(0, first + 1), out) == kExprFailed) return false;
  out += ScriptLine("%ForStart%");
  // The step is written ahead of the condition, though the source has it last: starting at
  // %ForStart% runs the step and then the condition, starting at %ForBeGin% the condition alone.
  if (CompileAssignment(c.substr(second + 1) + ";", out) == kExprFailed) return false;
  out += ScriptLine("%ForBeGin%");
  // The length takes the second ';' along, which Shunt needs. In i=0;i<3;i=i+1 the semicolons are
  // at 3 and 7, so characters 4 to 7, "i<3;", are compiled.
  if (CompileExpression(c.substr(first + 1, second - first), out) == kExprFailed) return false;
  out += ScriptLine("传入 缓存0") + ScriptLine("%ForIF% 缓存0");
  return openBody();
}

// As soon as one statement fails, the lines made so far are discarded and a default-built value is
// returned. On success the value is made with TypeString, even if it has no text.
ScriptValue ScriptCompiler::CompileBlock(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size()) break;
    const size_t start = pos;
    size_t used = 0;
    const std::string word = script_read::Word(text, pos, used).GetText();
    const bool header = word == "脚本开始" || word == "脚本结束";
    if (header || IsCopied(word)) {
      const size_t semi = FindSemicolon(text, start);
      // A copied statement without a closing ';' runs to the end of the text.
      const size_t end = semi == std::string::npos ? text.size() : semi + 1;
      out += (header ? "" : "       ") + text.substr(start, end - start) + "\r\n";
      pos = end;
    } else if (IsReserved(word) || word == "否则") {
      out += ScriptLine(word);
      pos += used;
    } else if (word == "如果" || word == "或者" || word == "从" || word == "当") {
      pos += used;
      if (!CompileCondition(word, text, pos, out)) return ScriptValue();
    } else if (!CompileStatement(text, start, pos, out)) {
      return ScriptValue();
    }
  }
  return ScriptValue(out, TypeString);
}
