// The script interpreter as an engine object. So far it holds only what the
// engine system sets up: the switched-on groups of built-in functions. The
// interpreter's statements and built-ins come with their own stage.
#pragma once

#include "engine/core/engine_object.h"

class ScriptInterpreter : public EngineObject {
 public:
  enum : BYTE { kPlaneFunctions = 1, kEntityFunctions = 2, kResourceFunctions = 4 };
  void EnablePlaneFunctions() { groups_ |= kPlaneFunctions; }
  void EnableEntityFunctions() { groups_ |= kEntityFunctions; }
  void EnableResourceFunctions() { groups_ |= kResourceFunctions; }
  BYTE GetBuiltinGroups() const { return groups_; }
  // Compiles and keeps a script's text: -1 when it cannot. The compiler comes
  // with the interpreter's own stage; until then every text is refused.
  virtual INT LoadScriptText(const char* /*text*/) { return -1; }
  // What the engine's statistics box shows; none until scripts can load.
  virtual INT GetLoadedScriptCount() const { return 0; }
  virtual INT GetRunningScriptCount() const { return 0; }

 private:
  BYTE groups_ = 0;
};
