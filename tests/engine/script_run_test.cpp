// Statements on compiled texts: each row runs a text until it stops and
// checks locals, parameters, the final status and the error text.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/script/script_compiler.h"
#include "engine/script/script_run.h"

namespace {

// How a run ended: status is what the last ExecuteStatement returned, and error is the text read
// from the run afterwards. Rows that expect ScriptDone expect an empty error as well.
struct Outcome {
  UINT status;
  std::string error;
};

// Loads "脚本开始 t(...);" + body and executes until a statement stops.
Outcome RunText(ScriptRun& run, const std::string& body, const std::vector<std::string>& params = {},
                ScriptVariables* globals = nullptr) {
  // The run borrows the map by pointer, so a test that passes globals declares the map before the
  // run and can hand the same one to a second run.
  run.globals = globals;
  // The header names the script t and gives it no parameters of its own, which is why expected
  // errors mention t, as in 脚本t全局变量g重复定义!.
  EXPECT_TRUE(run.Load(ScriptValue("脚本开始 t();" + body, TypeString)));
  // Parameters go in after Load and before the first statement, because a 传入 at the start of the
  // body already reads them.
  for (const std::string& p : params) run.PushParam(ScriptValue(p, TypeString));
  UINT s = ScriptNext;
  // The cap of 10000 statements turns a script that jumps forever into a failed check instead of a
  // hang: s is then still ScriptNext, which no caller expects. ScriptDone, ScriptError and
  // ScriptCall end the loop at once.
  for (int steps = 0; steps < 10000 && s == ScriptNext; ++steps) s = run.ExecuteStatement();
  // Returns s and not run.GetStatus(), because the two can differ: after 返回 the statement returns
  // ScriptDone while GetStatus() is 0.
  return {s, run.GetError().GetText()};
}

// Turns source into the statement text that RunText puts behind its header. The callback drops
// whatever the compiler passes to it, so a source that fails to compile shows up only through the
// results of the run.
std::string Compiled(const std::string& source) {
  ScriptCompiler compiler{[](const std::string&) {}};
  return compiler.CompileBlock(source).GetText();
}

// Rows hold statement text directly, not source for the compiler, so they can also contain
// malformed statements. In "jump back" 运算 + makes n 1, 2 and 3; then 3 < 3 gives FALSE, the block
// with the jump is skipped, and FALSE stays behind as the one parameter.
TEST(ScriptRun, StatementTable) {
  struct Case {
    const char* name;
    // An unknown keyword is cut from the front to at most 15 bytes in the error: the 17 letters
    // abcdefghijklmnopq lose two and start at c. Eight two-byte characters make 16 bytes, and
    // dropping one byte would split a character, so seven remain.
    std::string body;
    std::vector<std::string> params;
    // Names not listed here go unchecked, so a row may leave out locals it creates: "match by
    // prefix" lists hit but not s. Its s of 1 already matches 标记 12, which begins with 1 and comes
    // first, so hit is 12.
    std::map<std::string, std::string> locals;  // expected texts
    // The whole parameter list after the run, compared in order and by length. 传出 replaces the
    // list and 运算 folds it into one result: 2,10 with < leaves TRUE by inferred type, but FALSE
    // after 字符, since "2" sorts after "10" as text.
    std::vector<std::string> paramsAfter;
    UINT status;
    std::string error;
  } cases[] = {
      {"declarations", "变量 a;变量 b = \"x;y\" ;", {}, {{"a", ""}, {"b", "\"x;y\""}}, {}, ScriptDone, ""},
      {"receive", "传入 a, b;", {"1", "2", "3"}, {{"a", "1"}, {"b", "2"}}, {"1", "2", "3"}, ScriptDone, ""},
      {"receive short", "传入 a,b;", {"1"}, {{"a", "1"}}, {"1"}, ScriptError, "t:GetParamValue错误,传入参数不足!"},
      {"receive empty name", "传入 a,,b;", {"1", "2"}, {}, {"1", "2"}, ScriptError, "传入：接受参数名不能为空!"},
      {"receive nameless", "传入 ;", {"1"}, {}, {"1"}, ScriptError, "传入：接受参数名不能为空!"},
      {"give out", "变量 v = 7;传出 v,\"q,r\",,w;", {}, {{"v", "7"}}, {"7", "q,r", "", "w"}, ScriptDone, ""},
      {"less by inferred type", "传出 2,10;运算 <;传入 r;", {}, {{"r", "TRUE"}}, {"TRUE"}, ScriptDone, ""},
      {"less as text", "字符;传出 2,10;运算 <;传入 r;", {}, {{"r", "FALSE"}}, {"FALSE"}, ScriptDone, ""},
      {"greater reads integers", "传出 2.5,2.1;运算 >;", {}, {}, {"FALSE"}, ScriptDone, ""},
      {"modulo and bits", "传出 7,3;运算 %;传入 m;传出 6,3;运算 &;", {}, {{"m", "1"}}, {"2"}, ScriptDone, ""},
      {"compute short", "传出 1;运算 +;", {}, {}, {"1"}, ScriptError, "运算传入参数不能小于2,+;"},
      {"bad operator", "传出 1,2;运算 ^;", {}, {}, {}, ScriptError, "无法匹配的运算操作符^!"},
      {"jump ahead of its label", "跳转 L;变量 a = 1;标记 L;", {}, {{"a", "1"}}, {}, ScriptDone, ""},
      {"jump back", "变量 n = 0;标记 L;传出 n,1;运算 +;传入 n;传出 n,3;运算 <;传入 c;如果 c;{;跳转 L;};",
       {}, {{"n", "3"}, {"c", "FALSE"}}, {"FALSE"}, ScriptDone, ""},
      {"match by prefix", "变量 s = 1;匹配 s;标记 12;变量 hit = 12;返回;标记 1;变量 hit = 1;返回;匹配完毕;",
       {}, {{"hit", "12"}}, {}, ScriptDone, ""},
      {"match runs on", "变量 s = 1;匹配 s;标记 1;变量 hit = 1;匹配完毕;", {}, {{"hit", "1"}}, {}, ScriptError,
       "脚本调用了一个无法识别的符号:匹配完毕!"},
      {"match without end", "变量 s = 1;匹配 s;标记 1;", {}, {}, {}, ScriptError, "匹配错误，没有正确的结束语."},
      {"match an unknown name", "匹配 s;匹配完毕;", {}, {}, {}, ScriptError, "匹配语句不能匹配空."},
      {"long keyword", "abcdefghijklmnopq;", {}, {}, {}, ScriptError, "脚本调用了一个无法识别的符号:cdefghijklmnopq!"},
      // Skipped a character at a time: a second byte '{' never starts a block.
      {"long GBK keyword", "亄亄亄亄亄亄亄亄;", {}, {}, {}, ScriptError, "脚本调用了一个无法识别的符号:亄亄亄亄亄亄亄!"},
      // The bytes of 匹配完毕 run across these characters; the match ends at the real one.
      {"match past a straddled end", "变量 s = 9;匹配 s;变量 t = 捌ヅ渫瓯稀;返回;标记 9;变量 hit = 1;返回;匹配完毕;", {},
       {{"hit", "1"}}, {}, ScriptDone, ""},
      {"else without condition", "否则;{;};", {}, {}, {}, ScriptError, "Else语法错误，缺乏前置条件{;};"},
      {"close at depth 0", "};", {}, {}, {}, ScriptError, "右括号匹配错误!少了一个左括号,大哥!"},
      {"while test at depth 0", "变量 c = FALSE;当 c;};", {}, {{"c", "FALSE"}}, {}, ScriptError,
       "段落匹配错误!没有可以结束的段落."},
      {"unclosed if", "变量 c = 0;如果 c;{;", {}, {{"c", "0"}}, {}, ScriptError, "条件句括号匹配错误!{;"},
      {"break at depth 0", "跳出;变量 a = 1;", {}, {{"a", "1"}}, {}, ScriptDone, ""},
      {"break without loop end", "{;跳出;", {}, {}, {}, ScriptError, "跳出失败!"},
      {"version", "解释器 1.0;解释器 1.5;", {}, {}, {}, ScriptError, "脚本版本号过高,请换用更高级的脚本解释器!"},
      {"return keeps results", "传出 r1,r2;返回;变量 a;", {}, {}, {"r1", "r2"}, ScriptDone, ""},
      {"header receives", "", {}, {}, {}, ScriptDone, ""},
  };
  for (const Case& k : cases) {
    // A fresh run for each row keeps the locals, parameters and open blocks of one row out of the
    // next.
    ScriptRun run;
    const Outcome o = RunText(run, k.body, k.params);
    EXPECT_EQ(o.status, k.status) << k.name;
    EXPECT_EQ(o.error, k.error) << k.name;
    for (const auto& [name, text] : k.locals) {
      // Existence is asked separately because an empty text is a valid value, as for a in the
      // first row. A failed ASSERT returns from the test, so a missing local also stops the rows
      // after it, unlike the EXPECT checks.
      ASSERT_TRUE(run.HasLocal(name)) << k.name << " " << name;
      EXPECT_EQ(run.GetVariable(name).GetText(), text) << k.name << " " << name;
    }
    // Texts are compared, not types. In "give out" the quoted "q,r" stays one parameter and loses
    // its quotes, while the gap between two commas counts as an empty parameter.
    std::vector<std::string> got;
    for (const ScriptValue& v : run.GetParams()) got.push_back(v.GetText());
    EXPECT_EQ(got, k.paramsAfter) << k.name;
  }
}

TEST(ScriptRun, IfElseBothWays) {
  // Compiled once and run twice, so both branches are taken from the same statements; the x
  // declared in front of them is the one thing that changes.
  const std::string body = Compiled("如果 (x > 1) { r = 1; } 否则 { r = 2; }");
  for (const auto& [x, r] : std::vector<std::pair<std::string, std::string>>{{"5", "1"}, {"0", "2"}}) {
    ScriptRun run;
    const Outcome o = RunText(run, "变量 x = " + x + ";" + body);
    EXPECT_EQ(o.status, ScriptDone) << o.error;
    EXPECT_EQ(run.GetVariable("r").GetText(), r) << x;
  }
}

TEST(ScriptRun, LoopsAndBreak) {
  struct Case {
    const char* source;
    // The expected s: 0+1+2+3 is 6, and 5+4+3+2+1 is 15. The last row adds 10 for i of 0, 1 and 2
    // and leaves at i == 3, before its fourth addition, so it gives 30.
    const char* sum;
  } cases[] = {
      {"s = 0; 从 (i = 0; i < 4; i = i + 1) { s = s + i; }", "6"},
      {"s = 0; n = 5; 当 (n) { s = s + n; n = n - 1; }", "15"},
      // Leaves the plain block and the loop around it.
      {"s = 0; 当 (1) { s = s + 1; 如果 (s == 3) { 跳出; } }", "3"},
      {"s = 0; 从 (i = 0; i < 9; i = i + 1) { 如果 (i > 2) { 跳出; } s = s + 10; }", "30"},
  };
  for (const Case& k : cases) {
    ScriptRun run;
    const Outcome o = RunText(run, Compiled(k.source));
    EXPECT_EQ(o.status, ScriptDone) << k.source << o.error;
    EXPECT_EQ(run.GetVariable("s").GetText(), k.sum) << k.source;
    // A break must also close the blocks it jumps out of. The sum alone would not show one left
    // open.
    EXPECT_EQ(run.GetDepth(), 0u) << k.source;
  }
}

// Compiles and runs the source: it ends cleanly with every block closed and
// the locals holding these texts.
void ExpectCleanRun(const std::string& label, const std::string& source,
                    const std::map<std::string, std::string>& locals) {
  ScriptRun run;
  const Outcome o = RunText(run, Compiled(source));
  EXPECT_EQ(o.status, ScriptDone) << label << ": " << o.error;
  EXPECT_EQ(run.GetDepth(), 0u) << label;
  for (const auto& [name, text] : locals) EXPECT_EQ(run.GetVariable(name).GetText(), text) << label << " " << name;
}

// Every loop kind inside every other, with a break and with a condition that
// is false at the start at each depth: the run ends cleanly, with every block
// closed, and the loops ran as often as they should.
TEST(ScriptRun, NestedLoopsBreakAndSkipAtEveryDepth) {
  struct Case {
    const char* name;
    const char* source;
    // Loop counters are listed because they tell a finished loop from a broken one. In "break
    // outer after inner" i stays 2, since a break skips the step, and s is 3 passes of 2. In
    // "break middle of three" each outer pass adds 2 and then 10, so two passes give 24.
    std::map<std::string, std::string> locals;
  } cases[] = {
      {"while in while", "s = 0; i = 0; 当 (i < 3) { j = 0; 当 (j < 2) { s = s + 1; j = j + 1; } i = i + 1; }",
       {{"s", "6"}, {"i", "3"}}},
      {"for in for", "s = 0; 从 (i = 0; i < 3; i = i + 1) { 从 (j = 0; j < 4; j = j + 1) { s = s + 1; } }",
       {{"s", "12"}, {"i", "3"}}},
      {"for in while", "s = 0; i = 3; 当 (i) { 从 (j = 0; j < i; j = j + 1) { s = s + 1; } i = i - 1; }",
       {{"s", "6"}, {"i", "0"}}},
      {"while in for", "s = 0; 从 (i = 0; i < 2; i = i + 1) { j = 3; 当 (j) { s = s + 10; j = j - 1; } }",
       {{"s", "60"}, {"i", "2"}}},
      {"three deep", "s = 0; 从 (i = 0; i < 2; i = i + 1) { j = 0; 当 (j < 2) { 从 (k = 0; k < 2; k = k + 1) { s = s + 1; } j = j + 1; } }",
       {{"s", "8"}}},
      // Breaks leave only the loop they are in.
      {"break inner while", "s = 0; 从 (i = 0; i < 3; i = i + 1) { 当 (1) { s = s + 1; 跳出; s = 100; } }",
       {{"s", "3"}, {"i", "3"}}},
      {"break inner for", "s = 0; i = 0; 当 (i < 3) { 从 (j = 0; j < 9; j = j + 1) { 如果 (j == 2) { 跳出; } s = s + 1; } i = i + 1; }",
       {{"s", "6"}, {"i", "3"}}},
      {"break outer before inner", "当 (1) { 跳出; 当 (0) { } } x = 1;", {{"x", "1"}}},
      {"break outer after inner", "s = 0; 从 (i = 0; i < 9; i = i + 1) { 从 (j = 0; j < 2; j = j + 1) { s = s + 1; } 如果 (i == 2) { 跳出; } }",
       {{"s", "6"}, {"i", "2"}}},
      {"break middle of three", "s = 0; 从 (i = 0; i < 2; i = i + 1) { 当 (1) { 从 (k = 0; k < 2; k = k + 1) { s = s + 1; } 跳出; } s = s + 10; }",
       {{"s", "24"}, {"i", "2"}}},
      // Bodies skipped whole, loops inside them included.
      {"skip inner", "s = 0; 从 (i = 0; i < 2; i = i + 1) { 当 (0) { 从 (k = 0; k < 2; k = k + 1) { } s = 100; } s = s + 1; }",
       {{"s", "2"}}},
      {"skip outer", "当 (0) { 从 (i = 0; i < 2; i = i + 1) { 当 (1) { 跳出; } } } 从 (i = 5; i < 0; i = i + 1) { 当 (0) { } } x = 1;",
       {{"x", "1"}, {"i", "5"}}},
      {"skip if holding loops", "如果 (0) { 当 (1) { } 从 (i = 0; i < 2; i = i + 1) { } } x = 1;", {{"x", "1"}}},
      {"skip else holding loops", "如果 (1) { x = 1; } 否则 { 当 (1) { 跳出; } x = 2; } y = 1;", {{"x", "1"}, {"y", "1"}}},
      {"loop in a branch", "如果 (1) { 当 (1) { 跳出; } x = 1; } 否则 { x = 2; }", {{"x", "1"}}},
  };
  for (const Case& k : cases) ExpectCleanRun(k.name, k.source, k.locals);
}

// GBK characters whose second byte is '|', '}' or '{' are names like any
// other: in expressions, in skipped blocks and after a break.
TEST(ScriptRun, GbkSecondBytesAreNeverSyntax) {
  struct Case {
    const char* source;
    // In the last row the loop variable takes 0 and 1, so the body's final assignment leaves 1 in
    // 倉, and the step that ends the loop leaves 2 in 亄.
    std::map<std::string, std::string> locals;
  } cases[] = {
      {"億 = 2; y = 億 + 1; z = 億 - 1;", {{"y", "3"}, {"z", "1"}}},
      {"倉 = 0; 如果 (0) { 倉 = 1; } x = 2;", {{"倉", "0"}, {"x", "2"}}},
      {"亄 = 0; 如果 (0) { 亄 = 1; } 否则 { x = 2; }", {{"亄", "0"}, {"x", "2"}}},
      {"倉 = 0; 当 (1) { 跳出; 倉 = 1; 亄 = 1; } x = 1;", {{"倉", "0"}, {"x", "1"}}},
      {"n = 2; 从 (亄 = 0; 亄 < n; 亄 = 亄 + 1) { 倉 = 亄; }", {{"倉", "1"}, {"亄", "2"}}},
  };
  for (const Case& k : cases) ExpectCleanRun(k.source, k.source, k.locals);
}

TEST(ScriptRun, ThirteenNestedBlocksFail) {
  std::string body;
  // Each "{;" opens a plain block, and nothing closes them.
  for (int i = 0; i < 13; ++i) body += "{;";
  ScriptRun run;
  const Outcome o = RunText(run, body);
  EXPECT_EQ(o.status, ScriptError);
  EXPECT_EQ(o.error, "段落嵌套过多!");
  // Twelve blocks may be open at once. The thirteenth is refused before it counts, so the depth
  // stays at 12.
  EXPECT_EQ(run.GetDepth(), 12u);
}

TEST(ScriptRun, GlobalsAndCalls) {
  ScriptVariables globals;
  ScriptRun run;
  Outcome o = RunText(run, "全局变量 g = 3;变量 v = g;传出 g;", {}, &globals);
  EXPECT_EQ(o.status, ScriptDone);
  EXPECT_EQ(globals["g"].GetText(), "3");
  // GetVariable finds a global where no local has the name, while the push on the next line leaves
  // the bare text "g" as it was written.
  EXPECT_EQ(run.GetVariable("g").GetText(), "3");
  EXPECT_EQ(run.GetParam(0).GetText(), "g");  // pushes consult locals only
  // A second run on the same map still sees the g of the first, so declaring it again is an error
  // even though this run has declared nothing yet.
  ScriptRun again;
  o = RunText(again, "全局变量 g = 4;", {}, &globals);
  EXPECT_EQ(o.status, ScriptError);
  EXPECT_EQ(o.error, "脚本t全局变量g重复定义!");

  ScriptRun call;
  // The @ takes the callee's name from the variable, so the run reports 等待 and not target.
  // ScriptCall is not ScriptNext, so RunText stops there.
  o = RunText(call, "变量 target = 等待;函数 @target;");
  EXPECT_EQ(o.status, ScriptCall);
  EXPECT_EQ(call.GetCallee().GetText(), "等待");
  // The cursor is already past the call, so the same run can simply go on with the next statement.
  EXPECT_EQ(call.ExecuteStatement(), ScriptDone);  // the end of the text
}

TEST(ScriptRun, HeaderAndSplitting) {
  ScriptRun run;
  // Without a 脚本开始 header there is no script name, and Load fails. The same run can still load a
  // proper text afterwards.
  EXPECT_FALSE(run.Load(ScriptValue("变量 a;", TypeString)));
  EXPECT_EQ(run.GetError().GetText(), "脚本名为空!");
  EXPECT_TRUE(run.Load(ScriptValue("脚本开始 f(a, b);", TypeString)));
  EXPECT_EQ(run.GetName().GetText(), "f");
  // A comma inside quotes does not split, blanks around a part are dropped, and the comma at the
  // end adds no fourth, empty parameter.
  run.SplitParams("1, \"x,y\" ,z,");
  EXPECT_EQ(run.GetParamCount(), 3u);
  EXPECT_EQ(run.GetParam(1).GetText(), "\"x,y\"");
  EXPECT_EQ(run.JoinParams(), "1,\"x,y\",z");
  // The first step binds the header's names to the parameters in order, so b gets the second one.
  // The third, z, has no name and is no error.
  EXPECT_EQ(run.ExecuteStatement(), ScriptNext);
  EXPECT_EQ(run.GetVariable("b").GetText(), "\"x,y\"");
  // An index past the end yields a default value instead of failing.
  EXPECT_EQ(run.GetParam(9).GetType(), TypeDefault);
  // 返回 leaves status and cursor at 0; the end of the text leaves ScriptDone.
  ScriptRun ret;
  EXPECT_EQ(RunText(ret, "返回;").status, ScriptDone);
  EXPECT_EQ(ret.GetStatus(), 0u);
  EXPECT_EQ(ret.GetCursor(), 0u);
  ScriptRun end;
  EXPECT_EQ(RunText(end, "变量 a;").status, ScriptDone);
  EXPECT_EQ(end.GetStatus(), static_cast<UINT>(ScriptDone));
}

}  // namespace
