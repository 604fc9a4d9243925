// Script files from disk: every text compiles or fails with a report, and
// each loaded function then runs within a statement budget on a World of its
// own; nothing crashes, loops for ever or recurses without bound.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/script/script_interpreter.h"

namespace {

// Keeps the log and the sound player out of the run.
struct QuietInterpreter : ScriptInterpreter {
  UINT CallFunction(ScriptRun* run) override {
    if (run->GetCallee().EqualsText("时间戳") || run->GetCallee().EqualsText("播放音效")) return ScriptNext;
    return ScriptInterpreter::CallFunction(run);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at an inner NUL for the loader
  World world;
  auto* interpreter = RegisterEngineObject(world, std::make_unique<QuietInterpreter>());
  interpreter->EnableEntityFunctions();  // planes would let a script ask for any amount of memory
  const INT loaded = interpreter->LoadScriptText(text.c_str());
  if (loaded > 0) {
    std::vector<std::string> names;
    size_t pos = 0, next = 0;
    for (ScriptValue b = ScriptCompiler::CutScriptBlock(text, pos, &next); b.GetType() != TypeDefault;
         b = ScriptCompiler::CutScriptBlock(text, pos = next, &next)) {
      ScriptRun probe;
      if (probe.Load(b)) names.push_back(probe.GetName().GetText());
    }
    interpreter->SetStatementLimit(20000);
    for (const std::string& name : names) interpreter->StartScript(ScriptValue(name), ScriptValue("1,2,3"));
  }
  world.Teardown();
  return 0;
}
