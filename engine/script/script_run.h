// The compiled form of a script function and its execution: the readers that
// cut keywords, names and operands out of statement text, and ScriptRun, the
// state of one call executed one statement at a time.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/script/script_value.h"

enum ScriptStatus : UINT {
  ScriptDone = 10000,
  ScriptNext = 10500,
  ScriptWait = 11000,
  ScriptCall = 12000,
  ScriptError = 13000,
  ScriptSuspend = 14000,
  ScriptNotHandled = 15000,
};

using ScriptVariables = std::map<std::string, ScriptValue>;

// Each reader starts at `pos`, skips blanks (space, CR, LF), sets `consumed`
// and returns a value of type 5; on failure an empty value of type 0, with the
// reason (if any) written into `error`.
namespace script_read {
// A keyword of at most 15 bytes; '{' or '}' at the start stands alone. Also
// takes one following space or ';' (not after a brace).
ScriptValue Word(const std::string& text, size_t pos, size_t& consumed);
// Up to space ; , ( ) = or the end; at most 32 bytes.
ScriptValue FunctionName(const std::string& text, size_t pos, size_t& consumed, std::string& error);
// The text inside the parentheses that open at `pos` (after blanks); a text
// without them fails.
ScriptValue Condition(const std::string& text, size_t pos, size_t& consumed, std::string& error);
// Up to '=' or ';' (taken) or the end, trailing blanks dropped; `endedAtEquals`
// says which. At most 256 bytes.
ScriptValue Prefix(const std::string& text, size_t pos, size_t& consumed, std::string& error,
                   bool* endedAtEquals = nullptr);
// Up to the ';' outside quotes (taken) or the end; at most 1024 bytes.
ScriptValue Suffix(const std::string& text, size_t pos, size_t& consumed, std::string& error);
}  // namespace script_read

// Pieces of the text cut at ',' outside quotes, trimmed, type 5; a final ','
// gives no empty piece.
std::vector<ScriptValue> SplitScriptParams(const std::string& text);
std::string JoinScriptParams(const std::vector<ScriptValue>& params);

class ScriptRun {
 public:
  static constexpr size_t kMaxBlocks = 12;

  bool Load(const ScriptValue& text);
  UINT ExecuteStatement();

  ScriptValue GetVariable(const std::string& name) const;
  void SetVariable(const std::string& name, const ScriptValue& value) { locals_[name] = value; }
  bool HasLocal(const std::string& name) const { return locals_.count(name) != 0; }
  bool GetParamValue(size_t index, const std::string& name);
  void PushValueOf(const std::string& word);
  bool PushBlock(UINT entry);

  size_t GetParamCount() const { return params_.size(); }
  ScriptValue GetParam(size_t i) const { return i < params_.size() ? params_[i] : ScriptValue(); }
  void PushParam(const ScriptValue& v) { params_.push_back(v); }
  ScriptValue PopParam();
  void ClearParams() { params_.clear(); }
  std::string JoinParams() const { return JoinScriptParams(params_); }
  void SplitParams(const std::string& text) { params_ = SplitScriptParams(text); }
  const std::vector<ScriptValue>& GetParams() const { return params_; }

  const ScriptValue& GetText() const { return text_; }
  const ScriptValue& GetName() const { return name_; }
  const ScriptValue& GetError() const { return error_; }
  void SetError(const std::string& e) { error_ = ScriptValue(e, TypeString); }
  const ScriptValue& GetCallee() const { return callee_; }
  size_t GetCursor() const { return cursor_; }
  UINT GetStatus() const { return status_; }
  void SetStatus(UINT s) { status_ = s; }
  INT GetDeclType() const { return declType_; }
  size_t GetDepth() const { return depth_; }
  INT GetParallel() const { return parallel_; }
  void SetParallel(INT n) { parallel_ = n; }
  UINT id = 0;
  UINT awaitedChild = 0;
  ScriptRun* parent = nullptr;
  ScriptVariables* globals = nullptr;
  const ScriptVariables& GetLocals() const { return locals_; }

 private:
  bool ParseHeader();
  UINT Fail(const std::string& message);
  std::string Rest() const { return text_.GetText().substr(cursor_ < text_.Length() ? cursor_ : text_.Length()); }
  UINT Dispatch(const std::string& word);
  UINT ReadDeclaration(bool global);
  bool ReceiveList(bool header);
  UINT GiveOut();
  UINT Compute();
  UINT Match();
  UINT TestAndSkip(const char* endError, bool whileLoop);
  UINT Else();
  UINT Break();
  UINT CloseBlock();
  // Moves past the '}' that closes a block opened `open` levels deep; false at
  // the end of the text.
  bool SkipBlock(int open);
  // Where a loop body's "{" statement at the cursor ends; npos when the
  // cursor is not at one.
  size_t LoopBodyStart() const;
  bool PopBlock(UINT* entry);
  void PastSemicolon();

  INT parallel_ = 0;
  ScriptValue text_;
  std::string bytes_;  // the text's bytes
  ScriptValue name_, error_, callee_;
  size_t cursor_ = 0;
  UINT status_ = 0;
  INT declType_ = 0;
  UINT blocks_[kMaxBlocks] = {};
  size_t depth_ = 0;
  std::vector<ScriptValue> params_;
  ScriptVariables locals_;
};
