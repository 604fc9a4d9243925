// Compiled statement text run directly, one statement at a time, with a
// statement limit: readers stay inside the text, blocks and parameters stay
// bounded, every failure is a status with an error text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/script/script_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  ScriptVariables globals;
  ScriptRun run;
  run.globals = &globals;
  run.Load(ScriptValue(std::string(reinterpret_cast<const char*>(data), size), TypeString));
  run.SplitParams("1,\"a,b\",TRUE");
  for (int i = 0; i < 20000; ++i) {
    const UINT s = run.ExecuteStatement();
    if (run.GetDepth() > ScriptRun::kMaxBlocks) std::abort();
    if (s == ScriptError && run.GetError().Length() == 0) std::abort();
    if (s == ScriptCall) {  // a called function hands back one result
      run.ClearParams();
      run.PushParam(ScriptValue(run.GetCallee().GetText(), TypeString));
      continue;
    }
    if (s != ScriptNext) break;
  }
  return 0;
}
