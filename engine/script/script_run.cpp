/*
 * Executes compiled script text one statement at a time, from a cursor into bytes_.
 * ExecuteStatement reads a word and Dispatch picks the handler, which takes the rest of its
 * statement through the script_read functions and moves the cursor on; the returned code tells the
 * caller to go on, make a call, stop or report. Statements pass values through params_: 传出 fills
 * it, 运算 reduces it to one value, 传入 copies it into locals_. Open blocks sit in blocks_, where 0
 * marks a plain block and another number is the position a loop goes back to. Load must come
 * first, as it sets the text.
 */
#include "engine/script/script_run.h"

#include <cstring>

namespace {

// A tab is not a blank here, so it becomes part of the word it touches.
bool IsBlank(char c) { return c == ' ' || c == '\r' || c == '\n'; }

size_t SkipBlanks(const std::string& t, size_t pos) {
  while (pos < t.size() && IsBlank(t[pos])) ++pos;
  return pos;
}

std::string Format(const char* pattern, const std::string& a, const std::string& b = std::string()) {
  std::string out;
  const char* p = pattern;
  int used = 0;
  while (*p) {
    if (p[0] == '%' && p[1] == 's') {
      out += used++ == 0 ? a : b;
      p += 2;
    } else {
      out += *p++;
    }
  }
  return out;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && IsBlank(s.back())) s.pop_back();
  return s;
}

// Takes spaces only; a CR or LF at either end stays, unlike in TrimRight.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

// CR and LF are not in the set, so a caller that wants a line end to stop a name tests IsBlank as
// well, as ReceiveList does.
bool IsNameEnd(char c) { return c == ' ' || c == ';' || c == ',' || c == '(' || c == ')' || c == '='; }

}  // namespace

namespace script_read {

// A brace is a word by itself. Other words run to a blank, ';', '(' or '{', and one space or ';'
// behind them is consumed too, so for "变量 a;" the cursor lands on the a. More than 15 bytes gives
// an empty word with nothing consumed.
ScriptValue Word(const std::string& t, size_t pos, size_t& consumed) {
  const size_t start = SkipBlanks(t, pos);
  consumed = start - pos;
  if (start < t.size() && (t[start] == '{' || t[start] == '}')) {
    consumed += 1;
    return ScriptValue(t.substr(start, 1), TypeString);
  }
  // The scan steps over whole characters, so no byte inside a longer one is compared with the
  // delimiters.
  size_t e = start;
  while (e < t.size() && !strchr(" ;(\r\n{", t[e])) e += ScriptCharLength(t, e);
  if (e - start > 15) {
    consumed = 0;
    return ScriptValue("", TypeString);
  }
  ScriptValue word(t.substr(start, e - start), TypeString);
  consumed = e - pos;
  if (e > start && e < t.size() && (t[e] == ' ' || t[e] == ';')) ++consumed;
  return word;
}

// The delimiter behind the name is not consumed. An empty name is no error here, so callers test
// the length; a name above 32 bytes sets error.
ScriptValue FunctionName(const std::string& t, size_t pos, size_t& consumed, std::string& error) {
  const size_t start = SkipBlanks(t, pos);
  size_t e = start;
  while (e < t.size() && !IsNameEnd(t[e])) e += ScriptCharLength(t, e);
  if (e - start > 32) {
    consumed = 0;
    error = Format("函数名超长:%s", t);
    return ScriptValue();
  }
  consumed = e - pos;
  return ScriptValue(t.substr(start, e - start), TypeString);
}

// Returns what stands between the first '(' and its partner. For "(a+(b*2))" depth goes 1, 2, 1,
// 0, the result is a+(b*2) and consumed is 9. Parentheses in quotes do not count. A partner that
// is missing and one more than 1024 bytes away give the same error.
ScriptValue Condition(const std::string& t, size_t pos, size_t& consumed, std::string& error) {
  const size_t open = SkipBlanks(t, pos);
  consumed = 0;
  if (open >= t.size() || t[open] != '(') {
    // substr throws when its start lies past the end, hence the clamp.
    error = Format("条件格式错误,缺少括号:%s", t.substr(pos < t.size() ? pos : t.size()));
    return ScriptValue();
  }
  int depth = 0;
  bool quoted = false;
  for (size_t i = open; i < t.size(); i += ScriptCharLength(t, i)) {
    if (i - open > 1024) break;
    const char c = t[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) {
      consumed = i + 1 - pos;
      return ScriptValue(t.substr(open + 1, i - open - 1), TypeString);
    }
  }
  error = Format("条件超长:%s", t.substr(open));
  return ScriptValue();
}

// Reads up to the first '=' or ';' and consumes it: "a = 5;" gives a, with 3 bytes consumed and
// endedAtEquals true. Quotes have no meaning here. If neither character comes, the rest of the
// text is the result.
ScriptValue Prefix(const std::string& t, size_t pos, size_t& consumed, std::string& error, bool* endedAtEquals) {
  const size_t start = SkipBlanks(t, pos);
  size_t e = start;
  while (e < t.size() && t[e] != '=' && t[e] != ';') e += ScriptCharLength(t, e);
  if (e - start > 256) {
    consumed = 0;
    error = Format("前缀超长:%s", t.substr(start));
    return ScriptValue();
  }
  if (endedAtEquals) *endedAtEquals = e < t.size() && t[e] == '=';
  consumed = (e < t.size() ? e + 1 : e) - pos;
  return ScriptValue(TrimRight(t.substr(start, e - start)), TypeString);
}

// Reads up to the first ';' outside quotes and consumes it. keep marks the end of the last
// character to hold on to, so blanks before the ';' go while blanks inside quotes stay. The quotes
// remain in the result.
ScriptValue Suffix(const std::string& t, size_t pos, size_t& consumed, std::string& error) {
  const size_t start = SkipBlanks(t, pos);
  size_t e = start, keep = start;
  bool quoted = false;
  for (; e < t.size(); e += ScriptCharLength(t, e)) {
    const char c = t[e];
    if (c == '"') quoted = !quoted;
    if (!quoted && c == ';') break;
    if (quoted || !IsBlank(c)) keep = e + ScriptCharLength(t, e);
  }
  if (e - start > 1024) {
    consumed = 0;
    error = Format("后缀超长:%s", t.substr(start));
    return ScriptValue();
  }
  consumed = (e < t.size() ? e + 1 : e) - pos;
  return ScriptValue(t.substr(start, keep - start), TypeString);
}

}  // namespace script_read

// Splits at commas outside quotes and leaves the quotes in. "a,,b" gives three values, the middle
// one empty, but "a," gives one and empty text none. The loop goes one step past the last byte to
// store the final piece.
std::vector<ScriptValue> SplitScriptParams(const std::string& text) {
  std::vector<ScriptValue> out;
  size_t start = 0;
  bool quoted = false;
  for (size_t i = 0; i <= text.size(); i += i < text.size() ? ScriptCharLength(text, i) : 1) {
    if (i < text.size() && text[i] == '"') quoted = !quoted;
    if (i == text.size() || (!quoted && text[i] == ',')) {
      if (i == text.size() && start == i) break;
      out.emplace_back(Trim(text.substr(start, i - start)), TypeString);
      start = i + 1;
    }
  }
  return out;
}

// Values are written without their types; after SplitScriptParams each one is a string.
std::string JoinScriptParams(const std::vector<ScriptValue>& params) {
  std::string out;
  for (size_t i = 0; i < params.size(); ++i) {
    if (i) out += ',';
    out += params[i].GetText();
  }
  return out;
}

// Starts the run over but leaves globals alone. The cursor stays at 0: ParseHeader only looks up
// the name, and the header is later executed as a statement, which takes the parameters.
bool ScriptRun::Load(const ScriptValue& text) {
  text_ = text;
  bytes_ = text.GetText();
  cursor_ = 0;
  status_ = 0;
  depth_ = 0;
  params_.clear();
  locals_.clear();
  return ParseHeader();
}

bool ScriptRun::ParseHeader() {
  const size_t at = FindScriptText(bytes_, "脚本开始");
  std::string error;
  size_t used = 0;
  name_ = at == std::string::npos ? ScriptValue()
                                  : script_read::FunctionName(bytes_, at + strlen("脚本开始"), used, error);
  if (!error.empty()) SetError(error);
  if (name_.Length() == 0) {
    SetError("脚本名为空!");
    return false;
  }
  return true;
}

// Stores and returns the same code, so a handler can end with a single return.
UINT ScriptRun::Fail(const std::string& message) {
  SetError(message);
  return status_ = ScriptError;
}

// A local hides a global of the same name. A name found in neither becomes a value made of the
// name itself, which lets a condition be a literal.
ScriptValue ScriptRun::GetVariable(const std::string& name) const {
  auto it = locals_.find(name);
  if (it != locals_.end()) return it->second;
  if (globals) {
    auto g = globals->find(name);
    if (g != globals->end()) return g->second;
  }
  return ScriptValue(name);
}

bool ScriptRun::GetParamValue(size_t index, const std::string& name) {
  if (index >= params_.size()) {
    SetError(Format("%s:GetParamValue错误,传入参数不足!", name_.GetText()));
    return false;
  }
  locals_[name] = params_[index];
  return true;
}

// A quoted word is pushed without its quotes and not looked up. The length test keeps a lone quote
// mark, which is both first and last character, from counting as one. An unquoted word that is no
// local goes in as its own text.
void ScriptRun::PushValueOf(const std::string& word) {
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"') {
    params_.emplace_back(word.substr(1, word.size() - 2), TypeString);
    return;
  }
  auto it = locals_.find(word);
  params_.push_back(it != locals_.end() ? it->second : ScriptValue(word, TypeString));
}

bool ScriptRun::PushBlock(UINT entry) {
  if (depth_ >= kMaxBlocks) {
    SetError("段落嵌套过多!");
    return false;
  }
  blocks_[depth_++] = entry;
  return true;
}

bool ScriptRun::PopBlock(UINT* entry) {
  if (depth_ == 0) {
    SetError("段落匹配错误!没有可以结束的段落.");
    return false;
  }
  *entry = blocks_[--depth_];
  return true;
}

ScriptValue ScriptRun::PopParam() {
  if (params_.empty()) return ScriptValue();
  ScriptValue v = params_.back();
  params_.pop_back();
  return v;
}

// Without a ';' the cursor goes to the end, which the next ExecuteStatement answers with
// ScriptDone.
void ScriptRun::PastSemicolon() {
  const size_t at = bytes_.find(';', cursor_);
  cursor_ = at == std::string::npos ? bytes_.size() : at + 1;
}

// The end of the text is tested before the status, so a cursor at the end gives ScriptDone even to
// a suspended run. Elsewhere a suspended run gets its status back and the cursor does not move.
UINT ScriptRun::ExecuteStatement() {
  if (cursor_ >= bytes_.size()) return status_ = ScriptDone;
  if (status_ == ScriptSuspend || status_ == ScriptDone) return status_;
  status_ = ScriptNext;
  size_t used = 0;
  const std::string word = script_read::Word(bytes_, cursor_, used).GetText();
  cursor_ += used;
  return Dispatch(word);
}

// "变量 a = 5;" stores the text 5 as a string, unevaluated; "变量 a;" stores an empty string.
// Declaring a local again replaces it, while a global can be declared once per table, whichever
// run does it.
UINT ScriptRun::ReadDeclaration(bool global) {
  std::string error;
  size_t used = 0;
  bool equals = false;
  const ScriptValue name = script_read::Prefix(bytes_, cursor_, used, error, &equals);
  if (!error.empty()) return Fail(error);
  cursor_ += used;
  ScriptValue value("", TypeString);
  if (equals) {
    value = script_read::Suffix(bytes_, cursor_, used, error);
    if (!error.empty()) return Fail(error);
    cursor_ += used;
    value.SetType(TypeString);
  }
  if (!global) {
    locals_[name.GetText()] = value;
  } else {
    if (!globals) return Fail("全局变量表不存在!");
    if (globals->count(name.GetText()))
      return Fail(Format("脚本%s全局变量%s重复定义!", name_.GetText(), name.GetText()));
    (*globals)[name.GetText()] = value;
  }
  return ScriptNext;
}

// Gives the i-th name the i-th parameter. Surplus parameters are ignored, a missing one is an
// error, and params_ itself is unchanged.
bool ScriptRun::ReceiveList(bool header) {
  size_t end = cursor_;
  while (end < bytes_.size() && bytes_[end] != ';' && bytes_[end] != ')') end += ScriptCharLength(bytes_, end);
  const std::string list = bytes_.substr(cursor_, end - cursor_);
  std::vector<std::string> items(1);
  for (size_t i = 0; i < list.size(); i += ScriptCharLength(list, i)) {
    if (list[i] == ',') items.emplace_back();
    else items.back().append(list, i, ScriptCharLength(list, i));
  }
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string& item = items[i];
    size_t b = 0;
    while (b < item.size() && IsBlank(item[b])) ++b;
    size_t e = b;
    while (e < item.size() && !IsNameEnd(item[e]) && !IsBlank(item[e])) e += ScriptCharLength(item, e);
    // An empty name passes only in last place, as in "a,". A lone empty one, as in "传入 ;", fails
    // unless this is a script header, where it means no parameters.
    if (e == b) {
      const bool last = i + 1 == items.size();
      if (!last || (!header && items.size() == 1)) {
        SetError("传入：接受参数名不能为空!");
        return false;
      }
      continue;
    }
    if (!GetParamValue(i, item.substr(b, e - b))) return false;
  }
  cursor_ = end;
  PastSemicolon();
  return true;
}

UINT ScriptRun::GiveOut() {
  params_.clear();
  size_t p = cursor_;
  std::string item;
  bool quoted = false, any = false;
  for (; p < bytes_.size(); p += ScriptCharLength(bytes_, p)) {
    const char c = bytes_[p];
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ',' || c == ';')) {
      const std::string word = Trim(item);
      // An empty item counts once a comma shows that a list is meant: ",;" gives two empty values,
      // while a bare ';' gives none and leaves the list cleared.
      if (!word.empty()) PushValueOf(word);
      else if (c == ',' || any) params_.emplace_back();
      item.clear();
      any = true;
      if (c == ';') break;
      continue;
    }
    item.append(bytes_, p, ScriptCharLength(bytes_, p));
  }
  if (p >= bytes_.size() && !Trim(item).empty()) PushValueOf(Trim(item));
  cursor_ = p < bytes_.size() ? p + 1 : p;
  return ScriptNext;
}

// The first parameter is the left operand, the second the right. The result replaces the whole
// list, so further parameters are dropped.
UINT ScriptRun::Compute() {
  if (params_.size() < 2) return Fail(Format("运算传入参数不能小于2,%s", Rest()));
  std::string error;
  size_t used = 0;
  const ScriptValue op = script_read::Suffix(bytes_, cursor_, used, error);
  if (op.GetType() == TypeDefault) return Fail(error);
  cursor_ += used;
  ScriptValue l = params_[0], r = params_[1];
  // Indexed by declType_, which the type words in Dispatch set and which holds until the next one.
  // With 0 each operand's type is inferred instead.
  static const BYTE kRetype[] = {TypeDefault, TypeInteger, TypeHandle, TypeDecimal, TypeString};
  if (declType_ >= 1 && declType_ <= 4) {
    l.SetType(kRetype[declType_]);
    r.SetType(kRetype[declType_]);
  } else {
    l.InferType();
    r.InferType();
  }
  params_.clear();
  const std::string o = op.GetText();
  ScriptValue out;
  if (o == "+") out = ScriptValue::Add(l, r);
  else if (o == "-") out = ScriptValue::Subtract(l, r);
  else if (o == "*") out = ScriptValue::Multiply(l, r);
  else if (o == "/") out = ScriptValue::Divide(l, r);
  else if (o == "%") out = ScriptValue(ScriptIntRemainder(l.ToInt(), r.ToInt()));
  else if (o == ">=") out = ScriptValue(ScriptValue::IsGreaterOrEqual(l, r));
  else if (o == ">") out = ScriptValue(l.ToInt() > r.ToInt());
  else if (o == "<") out = ScriptValue(ScriptValue::IsLess(l, r));
  else if (o == "==") out = ScriptValue(ScriptValue::IsEqual(l, r));
  else if (o == "<=") out = ScriptValue(ScriptValue::IsLess(l, r) || ScriptValue::IsEqual(l, r));
  else if (o == "!=") out = ScriptValue(ScriptValue::IsNotEqual(l, r));
  else if (o == "&&") out = ScriptValue(l.ToBool() != 0 && r.ToBool() != 0);
  else if (o == "||") out = ScriptValue(l.ToBool() != 0 || r.ToBool() != 0);
  else if (o == "&") out = ScriptValue(static_cast<UINT>(l.ToInt() & r.ToInt()));
  else if (o == "|") out = ScriptValue(static_cast<UINT>(l.ToInt() | r.ToInt()));
  else return Fail(Format("无法匹配的运算操作符%s!", o));
  params_.push_back(out);
  return ScriptNext;
}

UINT ScriptRun::Match() {
  std::string error;
  size_t used = 0;
  const ScriptValue name = script_read::Prefix(bytes_, cursor_, used, error);
  if (!error.empty()) return Fail(error);
  cursor_ += used;
  const ScriptValue subject = GetVariable(name.GetText());
  if (subject.GetType() == TypeDefault) return Fail("匹配语句不能匹配空.");
  const size_t done = FindScriptText(bytes_, "匹配完毕", cursor_);
  if (done == std::string::npos) return Fail("匹配错误，没有正确的结束语.");
  const size_t label = FindScriptText(bytes_, "标记 " + subject.GetText(), cursor_);
  // A label that is not found is npos, the largest size_t, and fails this test just like one
  // behind the end marker. Execution then goes on after the marker and the one character that
  // follows it.
  if (label < done) {
    cursor_ = label;
    PastSemicolon();
  } else {
    cursor_ = done + strlen("匹配完毕");
    cursor_ += ScriptCharLength(bytes_, cursor_);
  }
  return ScriptNext;
}

// open is the number of braces already entered. With 0 the first '{' met opens the block: for "{ a
// { b } c };" count goes 1, 2, 1, 0 and the cursor ends behind the ';'. Braces in quotes are
// ignored, and the cursor moves only on success.
bool ScriptRun::SkipBlock(int open) {
  int count = open;
  bool quoted = false;
  for (size_t p = cursor_; p < bytes_.size(); p += ScriptCharLength(bytes_, p)) {
    const char c = bytes_[p];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '{') ++count;
    if (c == '}' && --count == 0) {
      cursor_ = p + 1;
      PastSemicolon();
      return true;
    }
  }
  return false;
}

// When the condition holds, an if leaves its '{' to be executed as the next statement, which
// pushes the plain block that CloseBlock later removes.
UINT ScriptRun::TestAndSkip(const char* endError, bool loop) {
  std::string error;
  size_t used = 0;
  const ScriptValue name = script_read::Prefix(bytes_, cursor_, used, error);
  if (!error.empty()) return Fail(error);
  cursor_ += used;
  // A loop's body opens with a '{' of its own that the loop's entry stands
  // for: it is stepped over, never pushed, so every '}' of the text has its
  // '{' and the scans that look for a block's end stay balanced.
  const size_t body = loop ? LoopBodyStart() : std::string::npos;
  if (GetVariable(name.GetText()).ToBool()) {
    if (body != std::string::npos) cursor_ = body;
    return ScriptNext;
  }
  UINT entry = 0;
  // The loop is over, so the entry pushed by %WhileStart% or %ForStart% must go. Left on the
  // stack, it would make the next '}' jump back into the loop.
  if (loop && !PopBlock(&entry)) return status_ = ScriptError;
  const std::string rest = Rest();
  // A '{' still ahead is counted by the scan itself, which then starts at 0. A loop without one
  // counts as already open and starts at 1.
  if (!SkipBlock(loop && body == std::string::npos ? 1 : 0)) return Fail(Format(endError, rest));
  return ScriptNext;
}

// Looks ahead without moving the cursor; npos means that the next word is no '{'.
size_t ScriptRun::LoopBodyStart() const {
  size_t used = 0;
  if (!script_read::Word(bytes_, cursor_, used).EqualsText("{")) return std::string::npos;
  const size_t at = bytes_.find(';', cursor_ + used);
  return at == std::string::npos ? bytes_.size() : at + 1;
}

// Reads the value left by the branch before it: CloseBlock leaves TRUE after a plain block that
// ran, so this block is skipped. A false value lets it run.
UINT ScriptRun::Else() {
  if (params_.empty()) return Fail(Format("Else语法错误，缺乏前置条件%s", Rest()));
  if (!PopParam().ToBool()) return ScriptNext;
  const std::string rest = Rest();
  if (!SkipBlock(0)) return Fail(Format("条件句Else括号匹配错误!%s", rest));
  return ScriptNext;
}

// Leaves the innermost loop by scanning forward and closing blocks on the way. For a break in an
// if in a loop, the first unmatched '}' pops the if's 0 and the scan goes on; the second pops the
// loop's entry and the cursor lands behind it. With no block open it does nothing.
UINT ScriptRun::Break() {
  if (depth_ == 0) return ScriptNext;
  const std::string rest = Rest();
  // Blocks opened after the break close again before the one it is in.
  int count = 0;
  bool quoted = false;
  for (size_t p = cursor_; p < bytes_.size(); p += ScriptCharLength(bytes_, p)) {
    const char c = bytes_[p];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '{') ++count;
    if (c != '}' || --count >= 0) continue;
    UINT entry = 0;
    if (!PopBlock(&entry)) return status_ = ScriptError;
    if (entry != 0) {
      cursor_ = p + 1;
      return ScriptNext;
    }
    // The '}' just used brought count to -1, so the next enclosing block is counted from 0 again.
    count = 0;
  }
  return Fail(Format("跳出失败!%s", rest));
}

// A loop's entry stays on the stack while the cursor goes back to it, so the condition is tested
// again and TestAndSkip removes the entry once it fails. A plain block is removed and leaves TRUE
// as the only parameter, for 否则 to read.
UINT ScriptRun::CloseBlock() {
  if (depth_ == 0) return Fail("右括号匹配错误!少了一个左括号,大哥!");
  const UINT top = blocks_[depth_ - 1];
  if (top != 0) {
    cursor_ = top;
    return ScriptNext;
  }
  params_.clear();
  params_.emplace_back("TRUE", TypeString);
  --depth_;
  return ScriptNext;
}

UINT ScriptRun::Dispatch(const std::string& w) {
  std::string error;
  size_t used = 0;
  if (w == "变量") return ReadDeclaration(false);
  if (w == "全局变量") return ReadDeclaration(true);
  if (w == "传入") return ReceiveList(false) ? ScriptNext : (status_ = ScriptError);
  if (w == "传出") return GiveOut();
  if (w == "函数") {
    const ScriptValue name = script_read::Prefix(bytes_, cursor_, used, error);
    if (!error.empty()) return Fail(error);
    cursor_ += used;
    // A name starting with '@' is indirect: "@f" calls the function whose name the variable f
    // holds.
    callee_ = name.CharAt(0) == '@' ? GetVariable(name.GetText().substr(1)) : name;
    return status_ = ScriptCall;
  }
  // 标记 stores the position behind itself in locals_ under the label's name, so a label can be
  // jumped to once it has been executed. 跳转 to a name not in locals_ does nothing.
  if (w == "跳转" || w == "标记") {
    const ScriptValue name = script_read::Prefix(bytes_, cursor_, used, error);
    if (!error.empty()) return Fail(error);
    cursor_ += used;
    if (w == "标记") {
      locals_[name.GetText()] = ScriptValue(static_cast<UINT>(cursor_));
    } else if (auto it = locals_.find(name.GetText()); it != locals_.end()) {
      // A jump drops every open block, so a '}' met afterwards without a new '{' fails in
      // CloseBlock.
      depth_ = 0;
      const INT to = it->second.ToInt();
      cursor_ = to < 0 ? bytes_.size() : static_cast<size_t>(to);
    }
    return ScriptNext;
  }
  if (w == "运算") return Compute();
  if (w == "脚本开始") {
    const ScriptValue name = script_read::FunctionName(bytes_, cursor_, used, error);
    cursor_ += used;
    if (name.Length() == 0) return Fail(error.empty() ? "脚本名为空!" : error);
    name_ = name;
    while (cursor_ < bytes_.size() && (IsBlank(bytes_[cursor_]) || bytes_[cursor_] == '(')) ++cursor_;
    return ReceiveList(true) ? ScriptNext : (status_ = ScriptError);
  }
  if (w == "脚本结束" || w == "返回") {
    // With the cursor at 0 and status_ cleared, the same run can be executed from its start again;
    // a stored ScriptDone would make ExecuteStatement return at once.
    cursor_ = 0;
    return status_ = 0, ScriptDone;
  }
  if (w == "解释器") {
    const ScriptValue version = script_read::Prefix(bytes_, cursor_, used, error);
    if (!error.empty()) return Fail(error);
    cursor_ += used;
    if (version.ToDouble() > 1.0) return Fail("脚本版本号过高,请换用更高级的脚本解释器!");
    return ScriptNext;
  }
  if (w == "匹配") return Match();
  if (w == "如果" || w == "或者") return TestAndSkip("条件句括号匹配错误!%s", false);
  if (w == "否则") return Else();
  // The cursor is already past the word, so the entry cannot be 0, the mark of a plain block, and
  // going back to it does not push a second one.
  if (w == "%WhileStart%") return PushBlock(static_cast<UINT>(cursor_)) ? ScriptNext : (status_ = ScriptError);
  if (w == "当") return TestAndSkip("While条件句括号匹配错误!%s", true);
  if (w == "跳出") return Break();
  if (w == "%ForStart%") {
    // The entry points at the text between %ForStart% and %ForBeGin%, which the first pass jumps
    // over. Each closing '}' returns to the entry, so later passes run that text before the
    // condition is tested again.
    if (!PushBlock(static_cast<UINT>(cursor_))) return status_ = ScriptError;
    const size_t at = FindScriptText(bytes_, "%ForBeGin%", cursor_);
    cursor_ = at == std::string::npos ? bytes_.size() : at + strlen("%ForBeGin%");
    return ScriptNext;
  }
  if (w == "%ForBeGin%") return ScriptNext;
  if (w == "%ForIF%") return TestAndSkip("For条件句括号匹配错误!%s", true);
  if (w == "{") {
    if (!PushBlock(0)) return status_ = ScriptError;
    PastSemicolon();
    return ScriptNext;
  }
  if (w == "}") return CloseBlock();
  // Each 并行 adds one, and CallFunction takes one off for each script call it queues.
  if (w == "并行") return ++parallel_, ScriptNext;
  if (w == "默认类型" || w == "整数" || w == "小数" || w == "字符" || w == "句柄") {
    declType_ = w == "整数" ? 1 : w == "小数" ? 3 : w == "字符" ? 4 : w == "句柄" ? 2 : 0;
    return ScriptNext;
  }
  // A character that starts no word, such as the ';' left behind a '}', is passed here. Without
  // this step the cursor would stand still and the run would never end.
  if (w.empty()) {
    cursor_ += ScriptCharLength(bytes_, cursor_);
    return ScriptNext;
  }
  return Fail(Format("脚本调用了一个无法识别的符号:%s!", w));
}
