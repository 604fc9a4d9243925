// The script interpreter as an engine object: compiles script resources into
// functions, starts and resumes calls, routes the calls a script makes to the
// built-in groups, the game's own functions or other script functions, and
// reports errors through the engine's message box (message 88).
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>

#include "engine/core/engine_object.h"
#include "engine/script/script_compiler.h"
#include "engine/script/script_run.h"

class ScriptInterpreter : public EngineObject {
 public:
  enum : BYTE { kPlaneFunctions = 1, kEntityFunctions = 2, kResourceFunctions = 4 };
  enum : UINT { kResumeMessage = 131, kStartMessage = 132, kReportMessage = 88 };
  enum : INT { kParamsMissing = 1, kCallFailed = 10, kIllegalParams = 20, kSerialInterrupted = 30 };
  // Calls nested deeper than this fail instead of exhausting the stack.
  static constexpr INT kMaxCallDepth = 64;

  ScriptInterpreter();
  ~ScriptInterpreter() override;

  void EnablePlaneFunctions() { groups_ |= kPlaneFunctions; }
  void EnableEntityFunctions() { groups_ |= kEntityFunctions; }
  void EnableResourceFunctions() { groups_ |= kResourceFunctions; }
  BYTE GetBuiltinGroups() const { return groups_; }

  // Compiles every function of the text: the number found, -1 on the first
  // failure (reported; functions before it stay).
  virtual INT LoadScriptText(const char* text);
  UINT StartScript(const ScriptValue& name, const ScriptValue& params);
  INT OnMessage(EngineMessage* message) override;

  virtual UINT Run(ScriptRun* run);
  virtual UINT CallFunction(ScriptRun* run);
  // A game's own functions; the engine has none.
  virtual UINT CallUserFunction(ScriptRun* /*run*/) { return ScriptNotHandled; }
  virtual void Report(const std::string& text);
  virtual UINT ReportCallError(ScriptRun* run, INT code);
  UINT CallBuiltin(ScriptRun* run);

  virtual INT GetLoadedScriptCount() const { return static_cast<INT>(functions_.size()); }
  virtual INT GetRunningScriptCount() const { return static_cast<INT>(running_.size()); }
  UINT NextRunId() { return ++runIds_; }
  bool IsRunning(const ScriptRun* run) const;
  const ScriptRun* FindFunction(const std::string& name) const;
  const ScriptVariables& GetGlobals() const { return globals_; }
  // Statements all runs together may execute from now on before each further
  // one fails; 0 for no limit.
  void SetStatementLimit(size_t limit) {
    statementLimit_ = limit;
    executed_ = 0;
  }

 private:
  ScriptRun* CreateRun(const ScriptRun& loaded);
  void DestroyRun(ScriptRun* run);
  UINT CallCore(ScriptRun* run);
  UINT CallPlanes(ScriptRun* run);
  UINT CallEntities(ScriptRun* run);
  UINT CallResources(ScriptRun* run);
  UINT OperateEntity(ScriptRun* run);
  UINT ReadEntity(ScriptRun* run);
  UINT OperatePicture(ScriptRun* run);
  UINT OperatePlane(ScriptRun* run);

  BYTE groups_ = 0;
  UINT runIds_ = 0;
  std::map<std::string, ScriptRun> functions_;
  std::list<std::unique_ptr<ScriptRun>> running_;
  ScriptVariables globals_;
  ScriptCompiler compiler_;
  size_t statementLimit_ = 0, executed_ = 0;
  INT callDepth_ = 0;
};
