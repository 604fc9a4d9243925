/*
 * Loads script text into compiled functions and runs copies of them, driven by direct calls and by
 * queued messages. LoadScriptText fills functions_; StartScript and CallFunction copy an entry
 * into running_, and Run executes that copy statement by statement until it ends, fails or has to
 * wait. Calls nest: Run hands a call to CallFunction, which may start a child through Run again. A
 * finished child passes its values to its parent and is destroyed.
 */
#include "engine/script/script_interpreter.h"

#include <algorithm>
#include <cstring>

#include "engine/core/engine_memory.h"

namespace {

// A third or later %s also gets b. Inserted text is not scanned again, so a %s inside a name stays
// as it is.
std::string Fill(const char* pattern, const std::string& a, const std::string& b = std::string()) {
  std::string out;
  int used = 0;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += used++ == 0 ? a : b;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

ScriptInterpreter::ScriptInterpreter() : compiler_([this](const std::string& text) { Report(text); }) {}

ScriptInterpreter::~ScriptInterpreter() = default;

// Returns the number of blocks compiled, or -1 at the first that fails; functions stored before
// that one stay. A repeated name still counts.
INT ScriptInterpreter::LoadScriptText(const char* text) {
  const std::string source = text ? text : "";
  size_t pos = 0;
  INT count = 0;
  for (;;) {
    size_t next = pos;
    const ScriptValue block = ScriptCompiler::CutScriptBlock(source, pos, &next);
    if (block.GetType() == TypeDefault) break;
    pos = next;
    ++count;
    const ScriptValue compiled = compiler_.CompileBlock(ScriptCompiler::StripComments(block.GetText()));
    if (compiled.GetType() == TypeDefault) return -1;
    ScriptRun run;
    // Copies made from this entry point at the same table, which is how scripts share their
    // globals.
    run.globals = &globals_;
    if (!run.Load(compiled)) {
      Report(run.GetError().GetText());
      return -1;
    }
    functions_.emplace(run.GetName().GetText(), std::move(run));  // the first definition stays
  }
  return count;
}

const ScriptRun* ScriptInterpreter::FindFunction(const std::string& name) const {
  auto it = functions_.find(name);
  return it == functions_.end() ? nullptr : &it->second;
}

// Compares addresses without reading through run, so it can be asked about null or about a run
// that has been destroyed.
bool ScriptInterpreter::IsRunning(const ScriptRun* run) const {
  return std::any_of(running_.begin(), running_.end(), [run](const auto& r) { return r.get() == run; });
}

// The stored function stays as loaded; only the copy moves its cursor and changes its locals.
// running_ owns the copy, and the returned pointer dies with DestroyRun.
ScriptRun* ScriptInterpreter::CreateRun(const ScriptRun& loaded) {
  auto run = std::make_unique<ScriptRun>(loaded);
  run->id = NextRunId();
  run->parent = nullptr;
  run->awaitedChild = 0;
  running_.push_back(std::move(run));
  return running_.back().get();
}

void ScriptInterpreter::DestroyRun(ScriptRun* run) {
  running_.remove_if([run](const auto& r) { return r.get() == run; });
}

UINT ScriptInterpreter::StartScript(const ScriptValue& name, const ScriptValue& params) {
  const ScriptRun* loaded = FindFunction(name.GetText());
  if (!loaded) {
    Report(Fill("<break;break;>   脚本运行错误,%s不存在!<break;break>", name.GetText()));
    return ScriptError;
  }
  ScriptRun* run = CreateRun(*loaded);
  if (params.Length() != 0) {
    run->ClearParams();
    run->SplitParams(params.GetText());
  }
  return Run(run);
}

INT ScriptInterpreter::OnMessage(EngineMessage* message) {
  if (message->id != kResumeMessage && message->id != kStartMessage) return EngineObject::OnMessage(message);
  auto* run = reinterpret_cast<ScriptRun*>(message->parameter);
  if (IsRunning(run)) Run(run);  // a run ended meanwhile is not touched
  return 0;
}

// callDepth_ counts the Run calls now on the stack, script calls and parent restarts alike; the
// guard takes its one off on each way out.
UINT ScriptInterpreter::Run(ScriptRun* run) {
  if (callDepth_ >= kMaxCallDepth) {
    run->SetError("脚本调用嵌套过深!");
    Report(run->GetError().GetText());
    return ScriptError;
  }
  struct DepthGuard {
    INT& depth;
    explicit DepthGuard(INT& d) : depth(++d) {}
    ~DepthGuard() { --depth; }
  } guard(callDepth_);
  for (;;) {
    // A limit of 0 means none. The count is shared by all runs: from 0 with a limit of 3, three
    // statements pass and the fourth attempt fails.
    if (statementLimit_ && executed_++ >= statementLimit_) {
      run->SetError("脚本执行语句过多!");
      Report(run->GetError().GetText());
      return ScriptError;
    }
    const UINT s = run->ExecuteStatement();
    if (s == ScriptError) {
      Report(run->GetError().GetText());
      return ScriptError;
    }
    if (s == ScriptSuspend) return ScriptSuspend;
    if (s == ScriptDone) break;
    if (s != ScriptCall) continue;
    const UINT r = CallFunction(run);
    if (r == ScriptWait || r == ScriptSuspend) return r;
    if (r == ScriptError) {
      // Run(child) and ReportCallError report by themselves and put no text in this run, so only
      // an error it carries itself is reported here.
      if (run->GetError().Length()) Report(run->GetError().GetText());
      return ScriptError;
    }
  }
  // The run goes now: keep what the parent needs first.
  ScriptRun* parent = IsRunning(run->parent) ? run->parent : nullptr;
  const UINT id = run->id;
  if (parent) parent->SplitParams(run->JoinParams());
  DestroyRun(run);
  // After a direct call awaitedChild is still 0 and the parent's own loop, further up the stack,
  // goes on by itself. Restarting it here would run it twice at once.
  if (parent && id != 0 && parent->awaitedChild == id) {
    parent->awaitedChild = 0;
    Run(parent);
  }
  return ScriptDone;
}

// Tries built-ins, then user functions, then loaded scripts, so a built-in hides a script of the
// same name.
UINT ScriptInterpreter::CallFunction(ScriptRun* run) {
  UINT r = CallBuiltin(run);
  if (r != ScriptNotHandled) return r;
  r = CallUserFunction(run);
  if (r != ScriptNotHandled) return r;
  const ScriptRun* loaded = FindFunction(run->GetCallee().GetText());
  if (!loaded) {
    Report(Fill("<color=255>脚本<rgb=0,0,255;>%s<rgb=255,255,255>调用了一个不支持的函数<rgb=0,255,0>%s",
                run->GetName().GetText(), run->GetCallee().GetText()));
    return ScriptError;
  }
  ScriptRun* child = CreateRun(*loaded);
  child->SplitParams(run->JoinParams());
  // Emptied before the child runs, because the child's results come back into this same list.
  run->ClearParams();
  if (run->GetParallel() > 0) {
    // The queued child keeps a null parent, so its results go to no one and the caller goes on at
    // once.
    run->SetParallel(run->GetParallel() - 1);
    // A start that cannot be queued would never run: drop it.
    if (!PostMessage(kStartMessage, reinterpret_cast<UINT_PTR>(child), GetControlId(), 1)) DestroyRun(child);
    return ScriptNext;
  }
  child->parent = run;
  const UINT childId = child->id;
  r = Run(child);
  if (r == ScriptError) return ScriptError;
  if (r == ScriptWait) {
    run->awaitedChild = childId;
    run->SetStatus(ScriptWait);
    return ScriptWait;
  }
  return ScriptNext;
}

// The copy includes the closing zero and goes with the message once posted; if posting fails it is
// released here. Without a block the report is dropped.
void ScriptInterpreter::Report(const std::string& text) {
  char* copy = static_cast<char*>(NewMessageBlock(text.size() + 1));
  if (!copy) return;
  memcpy(copy, text.c_str(), text.size() + 1);
  if (!PostMessage(kReportMessage, reinterpret_cast<UINT_PTR>(copy), 0, 1)) ReleaseMessageParameter(reinterpret_cast<UINT_PTR>(copy));
}

UINT ScriptInterpreter::ReportCallError(ScriptRun* run, INT code) {
  const std::string name = run->GetName().GetText(), callee = run->GetCallee().GetText();
  const char* pattern = "";
  switch (code) {
    case kParamsMissing:
      pattern = "<color=255>脚本<rgb=0,0,255;>%s<rgb=255,255,255>调用函数<rgb=0,255,0>%s<rgb=255,255,255>参数不足!";
      break;
    case kCallFailed:
      pattern = "<color=255>脚本<rgb=0,0,255;>%s<rgb=255,255,255>调用函数<rgb=0,255,0>%s<rgb=255,255,255>失败!";
      break;
    case kIllegalParams:
      pattern =
          "<color=255>脚本<rgb=0,0,255;>%s<rgb=255,255,255>调用函数<rgb=0,255,0>%s<rgb=255,255,255>失败,参数不合法!";
      break;
    case kSerialInterrupted:
      pattern = "<color=255>调用脚本<rgb=0,0,255;>%s<rgb=255,255,255>失败,串行调用被打断!";
      break;
    default:
      break;
  }
  Report(Fill(pattern, name, callee));
  return ScriptError;
}

// Core functions are open to every script, the other groups only when their bit is set. The first
// group that handles the call ends the search.
UINT ScriptInterpreter::CallBuiltin(ScriptRun* run) {
  UINT r = CallCore(run);
  if (r == ScriptNotHandled && (groups_ & kPlaneFunctions)) r = CallPlanes(run);
  if (r == ScriptNotHandled && (groups_ & kEntityFunctions)) r = CallEntities(run);
  if (r == ScriptNotHandled && (groups_ & kResourceFunctions)) r = CallResources(run);
  return r;
}
