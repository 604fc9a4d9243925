// The script compiler: source to the exact statement text, and the ways a
// source fails to compile.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/script/script_compiler.h"
#include "tests/common/fuzz_seeds.h"

namespace {

// Builds expected output by passing each statement through ScriptLine, so the cases name only the
// statements and leave line layout to that function.
std::string Lines(std::initializer_list<const char*> statements) {
  std::string out;
  for (const char* s : statements) out += ScriptLine(s);
  return out;
}

// The compiler hands its complaints to a callback that collects them in reports, so a test can
// check both the compiled text and what was said. Body is for sources that must compile: a result
// that is not a string fails the test but does not stop it.
struct CompilerTest : ::testing::Test {
  std::vector<std::string> reports;
  ScriptCompiler compiler{[this](const std::string& r) { reports.push_back(r); }};
  std::string Body(const std::string& source) {
    ScriptValue v = compiler.CompileBlock(source);
    EXPECT_EQ(v.GetType(), TypeString) << source;
    return v.GetText();
  }
};

// Operands go out with 传出, 运算 or 函数 works on them, and 传入 stores the result under a name. In x = a
// + b * 2 the product comes first and is held in 缓存0, then a and 缓存0 are added into x. A unary
// minus becomes a subtraction from 0, so -b goes out as 0,b.
TEST_F(CompilerTest, StatementsCompileToExactText) {
  struct Case {
    const char* source;
    std::string compiled;
  } cases[] = {
      {"x = a + b * 2;",
       Lines({"传出 b,2", "运算 *", "传入 缓存0", "传出 a,缓存0", "运算 +", "传入 x"})},
      {"x = 3 - -2;", Lines({"传出 0,2", "运算 -", "传入 缓存0", "传出 3,缓存0", "运算 -", "传入 x"})},
      {"y = a * -b;", Lines({"传出 0,b", "运算 -", "传入 缓存0", "传出 a,缓存0", "运算 *", "传入 y"})},
      {"y = -(a + b);", Lines({"传出 a,b", "运算 +", "传入 缓存0", "传出 0,缓存0", "运算 -", "传入 y"})},
      {"z = a / f(b);", Lines({"传出 b", "函数 f", "传入 缓存0", "传出 a,缓存0", "运算 /", "传入 z"})},
      {"g(a, \"p,q\");", Lines({"传出 a,\"p,q\"", "函数 g"})},
      {"h();", Lines({"函数 h"})},
      {"x = 5;", Lines({"传出 5", "传入 x"})},
      {"ok = a >= 1 && b != 2;",
       Lines({"传出 a,1", "运算 >=", "传入 缓存0", "传出 b,2", "运算 !=", "传入 缓存1", "传出 缓存0,缓存1", "运算 &&",
              "传入 ok"})},
      // Dropped: a call without arguments inside an expression, a lone '=' or '!'.
      {"x = 1 + h();", ""},
      {"x = a == = b;", ""},
      {"x = !a;", ""},
      {"变量 s = \"a;b\";", "       变量 s = \"a;b\";\r\n"},
      {"跳出;", Lines({"跳出"})},
      // Characters whose second byte is '|', '}' or '{' are names, never operators or braces.
      {"y = 億 + 1;", Lines({"传出 億,1", "运算 +", "传入 y"})},
      {"y = 億 - 1;", Lines({"传出 億,1", "运算 -", "传入 y"})},
      {"倉 = 亄(億);", Lines({"传出 億", "函数 亄", "传入 倉"})},
      {"亄 = 1;", Lines({"传出 1", "传入 亄"})},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Body(k.source), k.compiled) << k.source;
  }
  // The dropped statements above count as compiled: they give empty text and no report.
  EXPECT_TRUE(reports.empty());
}

// Numbering of temporaries starts again at 缓存0 for each condition, and even a bare name such as n
// is copied into a temporary before it is tested. In the counting loop the step is written ahead
// of the condition, between %ForStart% and %ForBeGin%, although the source has it last.
TEST_F(CompilerTest, IfElseAndLoopMarkers) {
  EXPECT_EQ(Body("如果 (a > 1) { x = 1; } 否则 { x = 2; }"),
            Lines({"传出 a,1", "运算 >", "传入 缓存0", "如果 缓存0", "{", "传出 1", "传入 x", "}", "否则", "{", "传出 2",
                   "传入 x", "}"}));
  EXPECT_EQ(Body("从 (i = 0; i < 3; i = i + 1) { f(i); }"),
            Lines({"传出 0", "传入 i", "%ForStart%", "传出 i,1", "运算 +", "传入 i", "%ForBeGin%", "传出 i,3", "运算 <",
                   "传入 缓存0", "%ForIF% 缓存0", "{", "传出 i", "函数 f", "}"}));
  EXPECT_EQ(Body("当 (n) { n = n - 1; }"),
            Lines({"%WhileStart%", "传出 n", "传入 缓存0", "当 缓存0", "{", "传出 n,1", "运算 -", "传入 n", "}"}));
}

TEST_F(CompilerTest, HeadersAndCopiedStatementsKeepTheirText) {
  // The header and the closing line stay at the margin, while the copied statements between them
  // get seven spaces in place of their own indent.
  EXPECT_EQ(Body("脚本开始 f(a,b);\r\n  变量 v=1;\r\n返回;\r\n脚本结束;"),
            "脚本开始 f(a,b);\r\n       变量 v=1;\r\n       返回;\r\n脚本结束;\r\n");
}

TEST_F(CompilerTest, CutsFunctionsAndStripsComments) {
  // Three starts but only two ends: text outside a function is skipped, a space before the closing
  // semicolon is accepted, and the unfinished third gives no string. Each call leaves in next the
  // place where the following search begins.
  const std::string text = "junk 脚本开始 a(); 脚本结束; mid 脚本开始 b(); 脚本结束 ;tail 脚本开始 c();";
  size_t next = 0;
  ScriptValue one = ScriptCompiler::CutScriptBlock(text, 0, &next);
  EXPECT_EQ(one.GetText(), "脚本开始 a(); 脚本结束;");
  ScriptValue two = ScriptCompiler::CutScriptBlock(text, next, &next);
  EXPECT_EQ(two.GetText(), "脚本开始 b(); 脚本结束 ;");
  ScriptValue three = ScriptCompiler::CutScriptBlock(text, next, &next);
  EXPECT_EQ(three.GetType(), TypeDefault);
  // The bytes of 脚本结束 run across the characters of this name; only a
  // keyword that starts a character ends the function.
  const std::string straddled = "脚本开始 a(); 变量 t = 敖疟窘崾鳣; 脚本结束;";
  // Getting the whole input back proves that the cut was not made inside the name.
  EXPECT_EQ(ScriptCompiler::CutScriptBlock(straddled, 0, &next).GetText(), straddled);

  // A comment is removed together with its line feed, so the next line joins on directly. Quotes
  // make no difference: of the second line only b; and the opening quote remain, followed by d;.
  EXPECT_EQ(ScriptCompiler::StripComments("a; // x\r\nb; \"//not\" c;\nd;"), "a; b; \"d;");
  // A final comment without a line feed removes the rest and ends.
  EXPECT_EQ(ScriptCompiler::StripComments("a;//tail"), "a;");
  EXPECT_EQ(ScriptCompiler::StripComments("//"), "");
}

TEST_F(CompilerTest, FailuresAreReported) {
  struct Case {
    const char* source;
    const char* reportStart;
  } cases[] = {
      {"x = f(a;", "函数调用缺少右括号"},
      {"如果 a > 1 { }", "条件格式错误"},
      {"如果 (a > 1 { }", "条件超长"},
      {"当 (a) x = 1;", "循环体缺少左括号"},
      {"从 (i = 0) { }", "循环条件格式错误"},
      {"= 3;", "赋值语句缺少变量名"},
  };
  for (const Case& k : cases) {
    // One compiler serves all the cases, so earlier reports must go before the count of one means
    // anything.
    reports.clear();
    EXPECT_EQ(compiler.CompileBlock(k.source).GetType(), TypeDefault) << k.source;
    ASSERT_EQ(reports.size(), 1u) << k.source;
    // Searching backwards from position 0 can match only at the start, so this compares the
    // opening words and leaves the rest of the report free.
    EXPECT_EQ(reports[0].rfind(k.reportStart, 0), 0u) << reports[0];
  }
}

TEST_F(CompilerTest, ScratchOverflowFailsTheExpression) {
  std::string sum = "x = 1";
  // Gives 71 operands joined by 70 operators, without any nesting.
  for (int i = 0; i < 70; ++i) sum += " + 1";
  EXPECT_EQ(compiler.CompileBlock(sum + ";").GetType(), TypeDefault);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("表达式过长", 0), 0u);
  reports.clear();
  std::string nested = "x = ";
  // Here depth is the load instead of length: 45 brackets are opened and none closed. Only the
  // failure and its single report are checked, not the wording.
  for (int i = 0; i < 45; ++i) nested += "(";
  EXPECT_EQ(compiler.CompileBlock(nested + "1;").GetType(), TypeDefault);
  ASSERT_EQ(reports.size(), 1u);
}

TEST_F(CompilerTest, UnmatchedCloseIsReportedAndCompilationGoesOn) {
  // The stray bracket is passed over and the output is the same as for x = a + b; so a report does
  // not by itself mean that compilation failed.
  EXPECT_EQ(Body("x = a + b);"), Lines({"传出 a,b", "运算 +", "传入 x"}));
  EXPECT_EQ(reports, std::vector<std::string>{"运算格式括号不匹配!"});
}

TEST_F(CompilerTest, SixTemporariesLeaveTheLastStoreNameless) {
  // Six pending results need six temporaries; the sixth store has no name.
  std::string out;
  // The five outer calls each wait for their right-hand side, so their results are all still held
  // when f(g) needs a place for its own. The expression still returns kExprOk, and the nameless
  // store is found by its bare 传入 line.
  EXPECT_EQ(compiler.CompileExpression("f(a)*(f(b)*(f(c)*(f(d)*(f(e)*(f(g)+1)))));", out), ScriptCompiler::kExprOk);
  EXPECT_NE(out.find(ScriptLine("传入 ")), std::string::npos);
}

}  // namespace

namespace {

// The fuzz seeds: the samples as they are, and their compiled functions.
TEST(ScriptFuzzSeeds, MatchTheSamples) {
  // Maps a seed's path below the seed folder to its bytes. Each sample gives two: its source
  // unchanged for loading, and its compiled text for running.
  std::map<std::string, std::vector<uint8_t>> seeds;
  // The samples must compile without complaint, so any report fails the test.
  ScriptCompiler compiler{[](const std::string& r) { ADD_FAILURE() << r; }};
  for (const char* name : {"scene", "calls", "loops"}) {
    std::ifstream in(std::string(MJ_SCRIPT_SAMPLES) + "/" + name + ".zrs", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A sample that cannot be opened also reads as empty text, so this catches a wrong path before
    // an empty seed is made.
    ASSERT_FALSE(text.empty()) << name;
    seeds[std::string("engine_script_load/") + name + ".zrs"] = std::vector<uint8_t>(text.begin(), text.end());
    std::string compiled;
    size_t pos = 0, next = 0;
    // Takes one function after another until no complete one is left, which CutScriptBlock shows
    // by returning something other than a string. Comments are stripped from each function after
    // it has been cut, and the compiled texts are joined in source order.
    for (ScriptValue b = ScriptCompiler::CutScriptBlock(text, pos, &next); b.GetType() == TypeString;
         b = ScriptCompiler::CutScriptBlock(text, pos = next, &next))
      compiled += compiler.CompileBlock(ScriptCompiler::StripComments(b.GetText())).GetText();
    seeds[std::string("engine_script_run/") + name + ".txt"] = std::vector<uint8_t>(compiled.begin(), compiled.end());
  }
  test_seeds::CheckSeeds(MJ_FUZZ_SEED_DIR, seeds);
}

}  // namespace
