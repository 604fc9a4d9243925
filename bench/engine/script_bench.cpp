// Scripts: compiling the sample scripts (µs per compiled KB) and running a
// loop of 10,000 运算 rounds statement by statement (statements per second).
// No peer does the same work, so these are figures only.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/script/script_compiler.h"
#include "engine/script/script_run.h"

namespace {

std::vector<std::string> Samples() {
  std::vector<std::string> out;
  for (const char* name : {"scene", "calls", "loops"}) {
    std::ifstream in(std::string(MJ_SCRIPT_SAMPLES) + "/" + name + ".zrs", std::ios::binary);
    out.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return out;
}

size_t CompileAll(ScriptCompiler& compiler, const std::vector<std::string>& texts) {
  size_t bytes = 0;
  for (const std::string& text : texts) {
    size_t pos = 0, next = 0;
    for (ScriptValue b = ScriptCompiler::CutScriptBlock(text, pos, &next); b.GetType() == TypeString;
         b = ScriptCompiler::CutScriptBlock(text, pos = next, &next))
      bytes += compiler.CompileBlock(ScriptCompiler::StripComments(b.GetText())).Length();
  }
  return bytes;
}

void BM_CompileSamples(benchmark::State& state) {
  const std::vector<std::string> texts = Samples();
  ScriptCompiler compiler{[](const std::string&) {}};
  size_t compiled = 0;
  for (auto _ : state) benchmark::DoNotOptimize(compiled = CompileAll(compiler, texts));
  const double kb = static_cast<double>(compiled) / 1024.0;
  // Seconds per compiled KB (printed with its SI prefix, so "u" is µs).
  state.counters["time_per_compiled_KB"] =
      benchmark::Counter(kb, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompileSamples);

void BM_ComputeRounds(benchmark::State& state) {
  ScriptCompiler compiler{[](const std::string&) {}};
  const ScriptValue text = compiler.CompileBlock("脚本开始 r(); s = 0; 从 (i = 0; i < 10000; i = i + 1) { s = s + i; } 脚本结束;");
  int64_t statements = 0;
  for (auto _ : state) {
    ScriptRun run;
    run.Load(text);
    for (UINT s = ScriptNext; s == ScriptNext; ++statements) s = run.ExecuteStatement();
    if (run.GetVariable("s").ToInt() != 49995000) state.SkipWithError("wrong sum");
  }
  state.counters["statements_per_s"] = benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComputeRounds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
