// The interpreter on a real World (manual clock): sample scripts loaded
// through the resource manager, calls, waits resumed by message 131,
// parallel starts by message 132, and reports posted as message 88.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/core/engine_memory.h"
#include "engine/core/engine_util.h"
#include "engine/core/kinds.h"
#include "engine/core/sound_player.h"
#include "engine/script/resource_manager.h"
#include "engine/script/script_interpreter.h"
#include "platform/kernel/path_map.h"
#include "tests/engine/frame_pictures.h"
#include "tests/engine/scene_fixture.h"

namespace {

using enginetest::SceneTest;

// Records every call of 记录 as its joined parameters.
struct RecordingInterpreter : ScriptInterpreter {
  // Holds one entry per handled call, in call order. Create reads the last entry as the new
  // entity's id, so a helper script must record right after the call it wraps.
  std::vector<std::string> records;
  UINT CallUserFunction(ScriptRun* run) override {
    // ScriptNotHandled for every other name lets the interpreter report an unsupported function,
    // which the 没有 case in ReportsOfLoadAndRunFailures depends on.
    if (!run->GetCallee().EqualsText("记录")) return ScriptNotHandled;
    records.push_back(run->JoinParams());
    // ScriptNext lets the calling script carry on after the record.
    return ScriptNext;
  }
};

std::string SamplePath(const char* file) {
  std::string path = std::string(MJ_SCRIPT_SAMPLES) + "/" + file;
  // The resource manager is given a Windows-style path, so slashes become backslashes.
  // DamagedSamplesFailInADefinedWay opens the same files through ifstream and keeps the forward
  // slashes.
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

struct Interpreter : SceneTest {
  // Does not own the object: SetUp hands the unique_ptr to RegisterEngineObject and keeps the raw
  // pointer it returns.
  RecordingInterpreter* interpreter = nullptr;
  // Filled by Pump alone, so a test must pump before it looks here. It grows over the whole test
  // unless cleared.
  std::vector<std::string> reports;

  void SetUp() override {
    // The base fixture comes first because the registration below needs its world.
    SceneTest::SetUp();
    interpreter = RegisterEngineObject(*world, std::make_unique<RecordingInterpreter>());
    interpreter->EnablePlaneFunctions();
    interpreter->EnableEntityFunctions();
    interpreter->EnableResourceFunctions();
    // RegisterFile reaches the interpreter through this singleton, so Load works only after this
    // line.
    ResourceManager::GetInstance()->SetInterpreter(interpreter);
  }
  void TearDown() override {
    // The singleton outlives the test. It must let go of the interpreter before the base fixture
    // takes the world down, or the next test would find a stale pointer.
    ResourceManager::GetInstance()->SetInterpreter(nullptr);
    SceneTest::TearDown();
  }
  // Delivers the queued messages addressed to controls and keeps the texts
  // of the reports; returns the other untargeted ids.
  std::vector<UINT> Pump() {
    std::vector<UINT> other;
    // A message with id 0 means the queue is empty and ends the loop.
    for (EngineMessage m = world->PopMessage(); m.id; m = world->PopMessage()) {
      // The target is tested as well as the id, because a message 88 addressed to a control is not
      // a report and its parameter must not be read as text.
      if (m.id == ScriptInterpreter::kReportMessage && m.target == 0) {
        // The text is copied into a string before the message parameter is released; after the
        // release the pointer must not be used.
        reports.emplace_back(reinterpret_cast<const char*>(m.parameter));
        ReleaseMessageParameter(m.parameter);
      } else if (m.target) {
        world->PostMessage(m, 0);
      } else {
        other.push_back(m.id);
      }
    }
    return other;
  }
  void Load(const char* file) {
    ResourceManager* rm = ResourceManager::GetInstance();
    // ASSERT leaves this helper, not the test that called it, so a test goes on after a failed
    // load and fails again at its next check.
    ASSERT_NE(rm->RegisterFile(SamplePath(file).c_str(), nullptr, ".script", TRUE, FALSE), 0u) << file;
  }
  // Calls the built-in with exactly these parameters (a comma list) from a
  // script that hands them on and then records what the call left.
  UINT Call(const std::string& builtin, const std::string& args) {
    // For 贴图 the wrapper is named 转贴图. It is loaded at the first use and found again later. Both
    // calls in its body stand without a parameter list: the built-in takes over the wrapper's
    // parameters, and 记录 takes over what the built-in leaves.
    const std::string forward = "转" + builtin;
    if (!interpreter->FindFunction(forward)) {
      EXPECT_EQ(interpreter->LoadScriptText(("脚本开始 " + forward + "(); 函数 " + builtin + "; 函数 记录; 脚本结束;").c_str()), 1);
    }
    // The comma list becomes separate parameters: "7,坐标,20,30" reaches the built-in as four of
    // them.
    return interpreter->StartScript(ScriptValue(forward), ScriptValue(args, TypeString));
  }
  // Calls a creating built-in and returns the new entity's id as text.
  std::string Create(const std::string& builtin, const std::string& args) {
    // EXPECT does not stop the helper, so after a failed call the value returned is an older
    // record or an empty string. An empty string makes the callers' std::stoul throw.
    EXPECT_EQ(Call(builtin, args), ScriptDone) << builtin << " " << args;
    return interpreter->records.empty() ? std::string() : interpreter->records.back();
  }
  // The report of a failed call of `builtin` through Call, as ReportCallError words it.
  static std::string CallReport(const std::string& builtin, const char* end) {
    // The script named in the report is the wrapper, 转 plus the built-in. Tests that load their
    // own scripts must therefore spell the whole report out instead of using this.
    return "<color=255>脚本<rgb=0,0,255;>转" + builtin + "<rgb=255,255,255>调用函数<rgb=0,255,0>" + builtin +
           "<rgb=255,255,255>" + end;
  }
  // Active and pending actions are added together so that one just started counts even before it
  // becomes active.
  size_t ActionCount() const { return world->GetActiveActionCount() + world->GetPendingActionCount(); }
};

// The three endings a failed call can have here: a value or word is missing, the entity, picture
// or child asked for is not there or of the wrong kind, or the word is unknown.
constexpr const char* kMissing = "参数不足!";
constexpr const char* kFailed = "失败!";
constexpr const char* kIllegal = "失败,参数不合法!";

TEST_F(Interpreter, SceneSampleBuildsMovesAndReadsBack) {
  Load("scene.zrs");
  EXPECT_EQ(interpreter->GetLoadedScriptCount(), 1);
  EXPECT_EQ(interpreter->StartScript(ScriptValue("布置"), ScriptValue("20,10")), ScriptWait);
  ASSERT_EQ(interpreter->records.size(), 1u);
  const std::string created = interpreter->records[0];
  // The record holds a label and two ids. The first id starts after the first comma and the second
  // after the last one; std::stoul stops at a comma, so p needs no end position.
  const UINT p = static_cast<UINT>(std::stoul(created.substr(created.find(',') + 1)));
  const UINT q = static_cast<UINT>(std::stoul(created.substr(created.rfind(',') + 1)));
  Entity* plane = world->GetEntity(p);
  Entity* child = world->GetEntity(q);
  ASSERT_NE(plane, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(plane->GetWidth(), 20);
  EXPECT_EQ(plane->GetX(), 30);
  EXPECT_TRUE(plane->IsVisible());
  EXPECT_FALSE(child->IsVisible());
  EXPECT_EQ(child->GetParent(), plane);
  EXPECT_EQ(interpreter->GetRunningScriptCount(), 1);

  // 40 ms after the start the script must still wait, and after 160 ms in all it must have ended.
  // Pumping follows each step because a wait is resumed by a message and not by the clock alone.
  Step(40);
  Pump();
  EXPECT_EQ(interpreter->records.size(), 1u);  // still waiting
  for (int i = 0; i < 3; ++i) {
    Step(40);
    Pump();
  }
  ASSERT_EQ(interpreter->records.size(), 2u);
  EXPECT_EQ(interpreter->records[1], "读取,35,15,4");
  EXPECT_EQ(plane->GetX(), 35);
  EXPECT_EQ(plane->GetY(), 15);
  EXPECT_EQ(interpreter->GetRunningScriptCount(), 0);
  // The streamed reports[0] is evaluated only when the check fails, which means there is at least
  // one report, so an empty list is never indexed.
  EXPECT_TRUE(reports.empty()) << reports[0];
}

TEST_F(Interpreter, ParallelStartsWaitingChildAndDuplicates) {
  Load("calls.zrs");
  // The second 前台 is ignored; every function counts.
  EXPECT_EQ(interpreter->GetLoadedScriptCount(), 3);
  EXPECT_EQ(interpreter->StartScript(ScriptValue("主程序"), ScriptValue()), ScriptWait);
  EXPECT_TRUE(interpreter->records.empty());
  EXPECT_EQ(interpreter->GetRunningScriptCount(), 3);  // the caller, the waiting child, the queued start
  // No time passes before this pump, so the queued start depends on its message alone, while the
  // waiting child still needs the clock.
  Pump();
  EXPECT_EQ(interpreter->records, std::vector<std::string>{"后台,a"});
  Step(40);
  Step(40);
  // A single pump covers both the child's end and its caller going on, and the records must show
  // the child first.
  Pump();
  EXPECT_EQ(interpreter->records, (std::vector<std::string>{"后台,a", "前台,x,y", "主程序完,结果"}));
  EXPECT_EQ(interpreter->GetRunningScriptCount(), 0);
  EXPECT_TRUE(reports.empty());
}

TEST_F(Interpreter, LoopsSample) {
  Load("loops.zrs");
  EXPECT_EQ(interpreter->StartScript(ScriptValue("计算"), ScriptValue("4")), ScriptDone);
  EXPECT_EQ(interpreter->StartScript(ScriptValue("嵌套"), ScriptValue("3")), ScriptDone);
  EXPECT_EQ(interpreter->records, (std::vector<std::string>{"和,64,0,5", "二", "嵌套,6,3,2"}));
  EXPECT_EQ(interpreter->GetRunningScriptCount(), 0);
  // Both runs ended inside StartScript, so the records were complete before this; pumping here
  // just collects reports.
  Pump();
  EXPECT_TRUE(reports.empty()) << reports[0];
}

TEST_F(Interpreter, ReportsOfLoadAndRunFailures) {
  struct Case {
    const char* text;
    // The result of LoadScriptText: -1 for a text that cannot be parsed, otherwise the number of
    // functions, which is 0 for an empty text.
    INT loaded;
    // Null means the load itself is the failure; nothing is started and the status field is not
    // looked at.
    const char* start;
    UINT status;
    std::string report;
    // A failed run stays in the count, hence 1. It is 0 where no run came into being: after a
    // failed load, or when the function to start does not exist.
    INT running;
  } cases[] = {
      {"脚本开始 a(); x = f(b; 脚本结束;", -1, nullptr, 0, "函数调用缺少右括号: f(b;", 0},
      {"脚本开始 b(); 传出 1,2; 运算 ^; 脚本结束;", 1, "b", ScriptError, "无法匹配的运算操作符^!", 1},
      {"", 0, "无", ScriptError, "<break;break;>   脚本运行错误,无不存在!<break;break>", 0},
      {"脚本开始 c(); 没有(1); 脚本结束;", 1, "c", ScriptError,
       "<color=255>脚本<rgb=0,0,255;>c<rgb=255,255,255>调用了一个不支持的函数<rgb=0,255,0>没有", 1},
      {"脚本开始 d(); 颜色(1, 2); 脚本结束;", 1, "d", ScriptError,
       "<color=255>脚本<rgb=0,0,255;>d<rgb=255,255,255>调用函数<rgb=0,255,0>颜色<rgb=255,255,255>参数不足!", 1},
      {"脚本开始 e(); 操作实体(999, \"坐标\", 1); 脚本结束;", 1, "e", ScriptError,
       "<color=255>脚本<rgb=0,0,255;>e<rgb=255,255,255>调用函数<rgb=0,255,0>操作实体<rgb=255,255,255>失败!", 1},
  };
  for (const Case& k : cases) {
    reports.clear();
    // A fresh interpreter for each row, since failed runs stay and would add to the next row's
    // running count.
    RecordingInterpreter* it = RegisterEngineObject(*world, std::make_unique<RecordingInterpreter>());
    it->EnableEntityFunctions();
    EXPECT_EQ(it->LoadScriptText(k.text), k.loaded) << k.text;
    if (k.start) {
      EXPECT_EQ(it->StartScript(ScriptValue(k.start), ScriptValue()), k.status) << k.text;
    }
    Pump();
    // Exactly one report is wanted, and the ASSERT also protects the index on the next line.
    ASSERT_EQ(reports.size(), 1u) << k.text;
    EXPECT_EQ(reports[0], k.report);
    EXPECT_EQ(it->GetRunningScriptCount(), k.running) << k.text;
    it->Destroy();
  }
}

TEST_F(Interpreter, BuiltinResultsAndArguments) {
  // 坐标 answers with two values, x and y, so 传入 a, b, x takes width, height and x and leaves the
  // rest of the answers unused.
  ASSERT_EQ(interpreter->LoadScriptText(
                "脚本开始 t();"
                " 记录(颜色(255, 0, 0), 颜色(256, 0, 0), RGB(1, 2, 3));"
                " w = 创建平面(8, 6, 255, 3); 读取实体(w, \"宽度\", \"高度\", \"坐标\", \"显示\", \"图层\"); 传入 a, b, x;"
                " 记录(a, b, x);"
                " 绑定实体(w, 创建平面(2, 2)); 读取实体(w, \"儿子\", 0); 传入 c; 读取实体(c, \"老爸\"); 传入 d;"
                " 记录(d == w);"
                " 触发脚本(\"u\", \"p\", \"q\");"
                " 获取当前屏幕大小(); 传入 sw, sh; 记录(sw, sh);"
                "脚本结束;"
                "脚本开始 u(m, n); 记录(\"u\", m, n); 脚本结束;"),
            2);
  EXPECT_EQ(interpreter->StartScript(ScriptValue("t"), ScriptValue()), ScriptDone);
  Pump();
  EXPECT_TRUE(reports.empty()) << reports[0];
  // RGB(1, 2, 3) is 1 + 2 * 256 + 3 * 65536 = 197121, and the component 256 gives 0. -100000 is
  // the x of a plane that was never placed. The record of u stands before the screen size, so 触发脚本
  // runs u before t goes on.
  EXPECT_EQ(interpreter->records,
            (std::vector<std::string>{"255,0,197121", "8,6,-100000", "TRUE", "u,p,q",
                                      std::to_string(kWidth) + "," + std::to_string(kHeight)}));
}

TEST_F(Interpreter, RunawayScriptsStopInADefinedWay) {
  ASSERT_EQ(interpreter->LoadScriptText("脚本开始 loop(); 当 (1) { x = 1; } 脚本结束;"
                                        "脚本开始 deep(); deep(); 脚本结束;"),
            2);
  // The loop's condition is constantly true, so the statement budget is what ends it.
  interpreter->SetStatementLimit(1000);
  EXPECT_EQ(interpreter->StartScript(ScriptValue("loop"), ScriptValue()), ScriptError);
  // With the budget back at 0, the recursion has to be ended by the nesting check, as the second
  // report confirms.
  interpreter->SetStatementLimit(0);
  EXPECT_EQ(interpreter->StartScript(ScriptValue("deep"), ScriptValue()), ScriptError);
  Pump();
  // More than two reports are accepted; the order of the first two is what counts, and the ASSERT
  // keeps the indices valid.
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[0], "脚本执行语句过多!");
  EXPECT_EQ(reports[1], "脚本调用嵌套过深!");
}

}  // namespace

namespace {

// Damaged sources (bytes changed, dropped, repeated): a load that fails is
// reported; what loads runs within the statement budget, a call that fails is
// reported, and once every wait is over a run is left only when one failed.
// Each sample gives all three outcomes: a failed load, a clean run, a failure.
TEST_F(Interpreter, DamagedSamplesFailInADefinedWay) {
  // The fixed seed gives the same damage on every run. Changing the seed, the edits, the
  // punctuation or a sample shifts all later rounds and can leave one of the three counts at the
  // end at zero.
  std::mt19937 random(49);
  const char* punctuation = "(){};,=\"/-+*!<>%&| \r\n";
  for (const char* file : {"scene.zrs", "calls.zrs", "loops.zrs"}) {
    std::ifstream in(std::string(MJ_SCRIPT_SAMPLES) + "/" + file, std::ios::binary);
    const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty sample would make the modulo by text.size() below divide by zero.
    ASSERT_FALSE(sample.empty());
    int failedLoads = 0, cleanRuns = 0, failedRuns = 0;
    for (int round = 0; round < 150; ++round) {
      std::string text = sample;
      for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
        // This is a byte position, so an edit can also cut a multibyte character in half.
        const size_t at = random() % text.size();
        switch (random() % 3) {
          case 0: text[at] = punctuation[random() % strlen(punctuation)]; break;
          // Erasing past the end is harmless, because std::string clips the count to what is left.
          case 1: text.erase(at, 1 + random() % 8); break;
          // Repeats 1 to 24 bytes taken from at / 2, which always lies inside the text, so substr
          // cannot throw.
          default: text.insert(at, text.substr(at / 2, 1 + random() % 24)); break;
        }
        // An erase can remove the last bytes; one character is put back so that the next edit has
        // a position to choose.
        if (text.empty()) text = ";";
      }
      reports.clear();
      auto* it = RegisterEngineObject(*world, std::make_unique<RecordingInterpreter>());
      it->EnablePlaneFunctions();
      it->EnableEntityFunctions();
      const INT loaded = it->LoadScriptText(text.c_str());
      Pump();
      // A result of 0 means the damage left no function to run. Such a round counts towards none
      // of the three outcomes.
      if (loaded < 0) {
        EXPECT_FALSE(reports.empty()) << text;
        ++failedLoads;
      }
      bool failed = false;
      if (loaded > 0) {
        it->SetStatementLimit(5000);
        // The list joins the function names of all three samples; those the current text lacks are
        // skipped.
        for (const char* name : {"布置", "主程序", "后台", "前台", "计算", "嵌套"}) {
          if (!it->FindFunction(name)) continue;
          // Remembered so that a report from an earlier start cannot pass for the report of this
          // one.
          const size_t before = reports.size();
          const UINT status = it->StartScript(ScriptValue(name), ScriptValue("3,4"));
          // Reports are queued messages, so they must be pumped before their number is compared.
          Pump();
          EXPECT_TRUE(status == ScriptDone || status == ScriptWait || status == ScriptError) << status;
          if (status == ScriptError) {
            EXPECT_GT(reports.size(), before) << text;
          }
          failed = failed || status == ScriptError;
        }
        // Every wait ends; the budget ends runs that would go on waiting.
        for (int step = 0; step < 6000 && it->GetRunningScriptCount() > 0 &&
                           world->GetActiveActionCount() + world->GetPendingActionCount() > 0;
             ++step) {
          // Each step is 2^24 ms, more than four and a half hours, so that even a wait whose
          // length was damaged into a large number runs out within few steps.
          Step(1u << 24);
          Pump();
        }
        // Without a report nothing failed, so a run still counted here would be one that waits
        // with nothing left to wake it.
        if (reports.empty()) {
          EXPECT_EQ(it->GetRunningScriptCount(), 0) << text;
        }
        // The failed flag covers the direct results of StartScript. A run that fails after a wait
        // shows up in the reports alone, and its round then counts as neither clean nor failed.
        if (reports.empty() && !failed) ++cleanRuns;
        if (failed) ++failedRuns;
      }
      it->Destroy();
      // Drains what this round left in the queue, so that it cannot turn up among the next round's
      // reports.
      Pump();
    }
    // These three checks keep the test meaningful: damage that always or never broke the load
    // would pass the checks above without exercising them.
    EXPECT_GT(failedLoads, 0) << file;
    EXPECT_GT(cleanRuns, 0) << file;
    EXPECT_GT(failedRuns, 0) << file;
  }
}

}  // namespace

namespace {

struct InterpreterPictures : Interpreter {
  // The process id keeps test programs running side by side out of each other's folder.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("script_pictures_" + std::to_string(getpid()));
  std::vector<UINT> ids;
  void TearDown() override {
    // The resource manager is a singleton, so pictures left registered would still be found by
    // name in later tests.
    for (UINT id : ids) ResourceManager::GetInstance()->RemoveResource(id);
    std::filesystem::remove_all(folder);
    Interpreter::TearDown();
  }
  // A picture of `frames` solid frames of w x h, registered by name and known to the renderer.
  UINT AddNamedPicture(const char* name, WORD w, WORD h, const std::vector<uint32_t>& colours,
                       const std::vector<UINT>& delays = {}) {
    std::filesystem::create_directories(folder);
    // The number of pictures so far serves as the file name, 0.png, 1.png and so on, which stays
    // unique because the id is appended only after the file is made.
    const UINT id = enginetest::AddFramePicture(folder / (std::to_string(ids.size()) + ".png"), name, w, h, colours,
                                                /*opaque=*/true);
    AddPicture(id, w, h, colours, delays);
    ids.push_back(id);
    return id;
  }
};

TEST_F(InterpreterPictures, PictureEntitiesStepFramesAndBindWithLinkWords) {
  AddNamedPicture("牌", 4, 2, {0xFF0000, 0x00FF00, 0x0000FF});
  // The third parameter of 创建图片 sets what GetLayer returns, while the word 图层 reads and changes Z.
  // That is why 图层 first reads 1 although 3 was passed, and why Z ends at 7 with the layer still
  // 3.
  ASSERT_EQ(interpreter->LoadScriptText(
                "脚本开始 t();"
                " p = 创建图片(\"牌\", 2, 3); 读取实体(p, \"宽度\", \"高度\", \"图层\"); 传入 w, h, z; 记录(w, h, z);"
                " 操作图片(p, \"切帧\"); 操作实体(p, \"图层\", 7, \"坐标\", 10, 12, \"显示\");"
                " a = 创建平面(3, 3); b = 创建平面(3, 3); 绑定实体(a, p); 绑定实体(b, a, \"位置\");"
                " 记录(p, a, b);"
                " 操作实体(p, \"坐标\", 1);"
                "脚本结束;"
                "脚本开始 u(); p = 创建图片(\"牌\"); 操作图片(p, \"翻转\"); 脚本结束;"),
            2);
  // The last call gives 坐标 one value instead of two. It comes last so that everything before it
  // has taken effect and can be checked although the run fails.
  EXPECT_EQ(interpreter->StartScript(ScriptValue("t"), ScriptValue()), ScriptError);
  ASSERT_EQ(interpreter->records.size(), 2u);
  EXPECT_EQ(interpreter->records[0], "4,2,1");
  // Hides the fixture's list of the same name. It holds "p,a,b", of which the first two are
  // parsed.
  const std::string ids = interpreter->records[1];
  const UINT p = static_cast<UINT>(std::stoul(ids));
  const UINT a = static_cast<UINT>(std::stoul(ids.substr(ids.find(',') + 1)));
  Entity* picture = world->GetEntity(p);
  Entity* planeA = world->GetEntity(a);
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(planeA, nullptr);
  EXPECT_EQ(PictureEntity(*picture).GetFrame(), 0);  // frame 2 of 3, one on
  EXPECT_EQ(picture->GetZ(), 7);
  EXPECT_EQ(picture->GetX(), 10);
  EXPECT_TRUE(picture->IsVisible());
  EXPECT_EQ(picture->GetLayer(), 3);
  ASSERT_NE(planeA->GetLink(0), nullptr);
  // Bound without a link word, a gets the flags 0x2E, which is 2 + 4 + 8 + 32. Plane b, the parent
  // of a, was bound with 位置 and has the 2 alone.
  EXPECT_EQ(planeA->GetLink(0)->flags, 0x2Eu);
  ASSERT_NE(planeA->GetParent(), nullptr);
  EXPECT_EQ(planeA->GetParent()->GetLink(0)->flags, 2u);
  // An unknown word makes 操作图片 report an unsupported function, unlike 操作实体, which reports illegal
  // parameters.
  EXPECT_EQ(interpreter->StartScript(ScriptValue("u"), ScriptValue()), ScriptError);
  Pump();
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "<color=255>脚本<rgb=0,0,255;>t<rgb=255,255,255>调用函数<rgb=0,255,0>操作实体<rgb=255,255,255>参数不足!",
                         "<color=255>脚本<rgb=0,0,255;>u<rgb=255,255,255>调用了一个不支持的函数<rgb=0,255,0>操作图片"}));
}

}  // namespace

namespace {

struct EffectSink : RecordingSoundPlayer {
  std::vector<std::string> effects;
  void PlayEffectName(const char* name) override { effects.emplace_back(name); }
};

struct InterpreterSound : Interpreter {
  // Null until the engine asks the seam for its player. The engine owns the object, so this is
  // just a view of it.
  EffectSink* sink = nullptr;
  void SetUp() override {
    // The factory must be in place before the base SetUp runs, or the engine could make its usual
    // player and the sink would stay null.
    engine::GetSeams().soundPlayer = [this] {
      auto s = std::make_unique<EffectSink>();
      sink = s.get();
      return std::unique_ptr<SoundPlayer>(std::move(s));
    };
    Interpreter::SetUp();
  }
};

TEST_F(InterpreterSound, PlaneCommandsAndEffects) {
  // 记录(a) stands before the failing call so that the test can still find the plane. Script t fails
  // on a word without its value and u on an unknown word, which give different report endings.
  ASSERT_EQ(interpreter->LoadScriptText(
                "脚本开始 t();"
                " a = 创建平面(4, 4); 操作平面(a, \"宽高\", 6, 5, \"底色\", 颜色(0, 0, 255), \"边界色\", 颜色(0, 255, 0));"
                " 播放音效(\"叮\"); 记录(a); 操作平面(a, \"底色\"); 脚本结束;"
                "脚本开始 u(); 操作平面(创建平面(2, 2), \"涂抹\", 1); 脚本结束;"),
            2);
  EXPECT_EQ(interpreter->StartScript(ScriptValue("t"), ScriptValue()), ScriptError);
  EXPECT_EQ(interpreter->StartScript(ScriptValue("u"), ScriptValue()), ScriptError);
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(sink->effects, std::vector<std::string>{"叮"});
  ASSERT_EQ(interpreter->records.size(), 1u);
  Entity* plane = world->GetEntity(static_cast<UINT>(std::stoul(interpreter->records[0])));
  ASSERT_NE(plane, nullptr);
  CanvasEntity canvas(*plane);
  ASSERT_NE(canvas.Data(), nullptr);
  EXPECT_EQ(canvas.Data()->width, 6);  // the bitmap; the entity keeps its size
  EXPECT_EQ(canvas.Data()->height, 5);
  // (5, 4) is the last pixel of the 6 by 5 bitmap, so the equal colours show that the border
  // follows the new size and not the old 4 by 4.
  EXPECT_EQ(canvas.GetPixel(0, 0), canvas.GetPixel(5, 4));  // the border
  EXPECT_NE(canvas.GetPixel(0, 0), canvas.GetPixel(2, 2));  // inside, the fill
  Pump();
  EXPECT_EQ(reports,
            (std::vector<std::string>{
                "<color=255>脚本<rgb=0,0,255;>t<rgb=255,255,255>调用函数<rgb=0,255,0>操作平面<rgb=255,255,255>参数不足!",
                "<color=255>脚本<rgb=0,0,255;>u<rgb=255,255,255>调用函数<rgb=0,255,0>操作平面<rgb=255,255,255>失败,参数不合法!"}));
}

}  // namespace

namespace {

// Every 操作实体 word changes the entity as its 读取实体 word reads it back;
// several words in one call act left to right.
TEST_F(Interpreter, EntityWordsChangeAndReadBack) {
  const std::string p = Create("创建平面", "10,6");
  // The rows share one plane and build on each other, so their order matters. Coordinates mean the
  // centre: at (15, 34) and 12 x 8 the left edge is 15 - 6 = 9 and the top 34 - 4 = 30. Turning by
  // 90 degrees about (15, 24) takes the offset (0, 10) to (10, 0), hence (25, 24), and the angle
  // from 45 to 135.
  struct Case {
    const char* operate;
    const char* read;
    const char* answer;
  } cases[] = {
      {"坐标,20,30", "坐标", "20,30"},
      {"位移,-5,4", "坐标", "15,34"},
      {"宽高,12,8", "宽度,高度,左边,右边,上边,下边", "12,8,9,21,30,38"},
      {"放缩,2,-2", "宽度,高度", "14,6"},
      {"显示", "显示", "TRUE"},
      {"隐藏", "显示", "FALSE"},
      {"半透明,0.25", "半透明", "0.250000"},
      {"图层,4", "图层", "4"},
      {"图层升降,-1", "图层", "3"},
      {"角度,30", "角度", "30.000000"},
      {"旋转,15", "角度", "45.000000"},
      {"绕点旋转,15,24,90", "坐标,角度", "25,24,135.000000"},
      {"坐标,1,2,显示,图层,7", "坐标,显示,图层,类型", "1,2,TRUE,7,4096"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Call("操作实体", p + "," + k.operate), ScriptDone) << k.operate;
    EXPECT_EQ(Call("读取实体", p + "," + k.read), ScriptDone) << k.read;
    // 操作实体 leaves a record too, so the answer of 读取实体 is the last one, not the only one.
    EXPECT_EQ(interpreter->records.back(), k.answer) << k.operate;
  }
  // 删除 ends the sequence: the words after it are not looked at.
  EXPECT_EQ(Call("操作实体", p + ",删除,跳舞"), ScriptDone);
  EXPECT_EQ(world->GetEntity(static_cast<UINT>(std::stoul(p))), nullptr);
  Pump();
  EXPECT_TRUE(reports.empty()) << reports[0];
}

TEST_F(Interpreter, EntityWordErrors) {
  const std::string p = Create("创建平面", "4,4");
  const std::string child = Create("创建平面", "2,2");
  // The bond gives p exactly one child, so that 儿子 with index 0 succeeds and with index 1 fails.
  ASSERT_EQ(Call("绑定实体", p + "," + child), ScriptDone);
  struct Case {
    const char* builtin;
    std::string args;
    std::string report;
  } cases[] = {
      // The words before an unknown one have taken effect (checked below).
      {"操作实体", p + ",坐标,5,6,跳舞", CallReport("操作实体", kIllegal)},
      {"操作实体", p + ",坐标,5", CallReport("操作实体", kMissing)},
      {"操作实体", p, CallReport("操作实体", kMissing)},
      {"操作实体", "999999,显示", CallReport("操作实体", kFailed)},
      {"读取实体", p + ",颜色", CallReport("读取实体", kIllegal)},
      {"读取实体", p + ",儿子", CallReport("读取实体", kMissing)},
      {"读取实体", p + ",儿子,1", CallReport("读取实体", kFailed)},
      {"读取实体", "999999,坐标", CallReport("读取实体", kFailed)},
      {"解除绑定", "0," + child, CallReport("解除绑定", kFailed)},
      {"解除绑定", p, CallReport("解除绑定", kMissing)},
  };
  for (const Case& k : cases) {
    reports.clear();
    EXPECT_EQ(Call(k.builtin, k.args), ScriptError) << k.builtin << " " << k.args;
    Pump();
    EXPECT_EQ(reports, std::vector<std::string>{k.report}) << k.builtin << " " << k.args;
  }
  ASSERT_EQ(Call("读取实体", p + ",坐标,儿子,0"), ScriptDone);
  // 5,6 comes from the first row, whose 坐标 was valid. The second row's lone 5 changed nothing, and
  // the child is still bound after both failed 解除绑定 calls.
  EXPECT_EQ(interpreter->records.back(), "5,6," + child);
}

// 解除绑定 loosens every child it names and no other.
TEST_F(Interpreter, UnbindLoosensTheNamedChildren) {
  const std::string parent = Create("创建平面", "4,4");
  std::vector<std::string> children;
  for (int i = 0; i < 3; ++i) {
    children.push_back(Create("创建平面", "2,2"));
    ASSERT_EQ(Call("绑定实体", parent + "," + children.back()), ScriptDone);
  }
  EXPECT_EQ(Call("解除绑定", parent + "," + children[0] + "," + children[2]), ScriptDone);
  Entity* root = world->GetEntity(static_cast<UINT>(std::stoul(parent)));
  ASSERT_NE(root, nullptr);
  for (size_t i = 0; i < children.size(); ++i) {
    Entity* c = world->GetEntity(static_cast<UINT>(std::stoul(children[i])));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetParent(), i == 1 ? root : nullptr) << i;
  }
  ASSERT_NE(root->GetChild(0), nullptr);
  // The child list closes up: the child that was second is now at index 0, and an index past the
  // end gives null.
  EXPECT_EQ(std::to_string(root->GetChild(0)->GetId()), children[1]);
  EXPECT_EQ(root->GetChild(1), nullptr);
  // Moving the parent now moves only the child still bound.
  ASSERT_EQ(Call("操作实体", parent + ",位移,5,0"), ScriptDone);
  ASSERT_EQ(Call("读取实体", children[0] + ",坐标"), ScriptDone);
  EXPECT_EQ(interpreter->records.back(), "-100000,-100000");
  ASSERT_EQ(Call("读取实体", children[1] + ",坐标"), ScriptDone);
  // A plane that was never placed is at -100000, -100000; the shift by 5 reaches this child
  // through its parent, while the loosened one stays put.
  EXPECT_EQ(interpreter->records.back(), "-99995,-100000");
}

// 时间戳 writes the engine time and the text to the engine log.
TEST_F(Interpreter, TimestampGoesToTheEngineLog) {
  SYSTEMTIME day{2032, 5, 0, 6, 10, 0, 0, 0};  // this test's own log file
  // Sets the clock again, this time with the date the log path is built from. The time restarts at
  // 100000, so the step of 250 below gives the 100250 expected in the log.
  platform::clock::SetManual(100000, day);
  const std::string log = platform::MapPath(EngineLogPath(day));
  // A file left by an earlier run could satisfy the search below, so it goes first.
  std::remove(log.c_str());
  Step(250);
  EXPECT_EQ(Call("时间戳", "到此一游"), ScriptDone);
  EXPECT_EQ(Call("时间戳", ""), ScriptError);
  std::ifstream in(log, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("100250:到此一游\r\n"), std::string::npos) << text;
  std::remove(log.c_str());
  Pump();
  EXPECT_EQ(reports, std::vector<std::string>{CallReport("时间戳", kMissing)});
}

}  // namespace

namespace {

// 贴图 draws a frame of a named picture into a plane: at (0, 0) at the
// plane's size with two parameters, centred on (x, y) with five, at w x h
// with seven.
TEST_F(InterpreterPictures, DrawPictureIntoAPlane) {
  AddNamedPicture("砖", 2, 2, {0xFFFF0000, 0xFF00FF00});
  // The picture's colours are written with red in the high byte and RGB() puts it in the low one;
  // ColorToPixel turns these values into the form GetPixel is compared with.
  const DWORD red = ColorToPixel(RGB(255, 0, 0), 0xFF00FF), green = ColorToPixel(RGB(0, 255, 0), 0xFF00FF);
  const DWORD blue = ColorToPixel(RGB(0, 0, 255), 0xFF00FF);
  const std::string fill = std::to_string(RGB(0, 0, 255));
  // The plane is 6 x 6 and blue. Centred on (0, 0) at 6 x 6 the picture covers -3 to 2, so (2, 2)
  // is red and (3, 3) still blue. Centred on (6, 6) it starts at 3. At 2 x 2 around (3, 3) it
  // covers 2 to 3.
  struct Case {
    std::string args;  // after the plane's id
    std::vector<std::pair<POINT, DWORD>> pixels;
  } cases[] = {
      {"砖", {{{0, 0}, red}, {{2, 2}, red}, {{3, 3}, blue}}},
      {"砖,1,6,6", {{{2, 2}, blue}, {{3, 3}, green}, {{5, 5}, green}}},
      {"砖,1,3,3,2,2", {{{1, 1}, blue}, {{2, 2}, green}, {{3, 3}, green}, {{4, 4}, blue}}},
  };
  for (const Case& k : cases) {
    const std::string plane = Create("创建平面", "6,6," + fill);
    EXPECT_EQ(Call("贴图", plane + "," + k.args), ScriptDone) << k.args;
    Entity* e = world->GetEntity(static_cast<UINT>(std::stoul(plane)));
    ASSERT_NE(e, nullptr);
    for (const auto& [at, colour] : k.pixels)
      EXPECT_EQ(CanvasEntity(*e).GetPixel(at.x, at.y), colour) << k.args << " at " << at.x << "," << at.y;
  }
  const std::string picture = Create("创建图片", "砖");
  const std::string plane = Create("创建平面", "2,2");
  Pump();
  ASSERT_TRUE(reports.empty()) << reports[0];
  // A picture entity is no target for 贴图, although the picture name is valid; the next call has a
  // proper plane but no name.
  EXPECT_EQ(Call("贴图", picture + ",砖"), ScriptError);
  EXPECT_EQ(Call("贴图", plane), ScriptError);
  Pump();
  EXPECT_EQ(reports, (std::vector<std::string>{CallReport("贴图", kFailed), CallReport("贴图", kMissing)}));
}

// 操作图片 跳帧, 载入 and 背景色 on a picture entity.
TEST_F(InterpreterPictures, PictureFramesLoadsAndTint) {
  AddNamedPicture("灯", 4, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
  const UINT other = AddNamedPicture("牌", 6, 3, {0xFFFFFFFF, 0xFF000000});
  const std::string p = Create("创建图片", "灯");
  Entity* e = world->GetEntity(static_cast<UINT>(std::stoul(p)));
  ASSERT_NE(e, nullptr);
  PictureEntity picture(*e);
  EXPECT_EQ(Call("操作图片", p + ",跳帧,2"), ScriptDone);
  EXPECT_EQ(picture.GetFrame(), 2);
  EXPECT_EQ(Call("操作图片", p + ",跳帧"), ScriptDone);  // to frame 1, not one on
  EXPECT_EQ(picture.GetFrame(), 1);
  EXPECT_EQ(Call("操作图片", p + ",背景色," + std::to_string(RGB(1, 2, 3))), ScriptDone);
  EXPECT_EQ(picture.GetBackColor(), RGB(1, 2, 3));
  EXPECT_EQ(Call("操作图片", p + ",载入,牌,1"), ScriptDone);
  ASSERT_NE(picture.Data(), nullptr);
  EXPECT_EQ(picture.Data()->pictureId, other);
  // Frames lie below one another in the source: frame 1 of a picture 3 high starts at row 3.
  EXPECT_EQ(picture.Data()->sourceY, 3);  // frame 1
  EXPECT_EQ(picture.Data()->width, 6);
  EXPECT_EQ(picture.Data()->height, 3);
  EXPECT_EQ(Call("操作图片", p + ",载入,牌"), ScriptDone);
  EXPECT_EQ(picture.Data()->sourceY, 0);
  Pump();
  ASSERT_TRUE(reports.empty()) << reports[0];

  const std::string plane = Create("创建平面", "2,2");
  EXPECT_EQ(Call("操作图片", p + ",载入"), ScriptError);
  EXPECT_EQ(Call("操作图片", p + ",载入,没有这张"), ScriptError);
  EXPECT_EQ(Call("操作图片", p + ",背景色"), ScriptError);
  // 跳帧 without a value succeeds on a picture, as shown above, so this failure comes from the
  // entity being a plane.
  EXPECT_EQ(Call("操作图片", plane + ",跳帧"), ScriptError);
  EXPECT_EQ(Call("操作图片", p), ScriptError);
  Pump();
  EXPECT_EQ(reports, (std::vector<std::string>{CallReport("操作图片", kMissing), CallReport("操作图片", kFailed),
                                               CallReport("操作图片", kMissing), CallReport("操作图片", kFailed),
                                               CallReport("操作图片", kMissing)}));
  EXPECT_EQ(picture.Data()->pictureId, other);  // nothing changed
}

// 操作图片 播放 by frames, by time and by rounds, and without end when the
// unit or its count is missing.
TEST_F(InterpreterPictures, PlayByFramesTimeAndRounds) {
  AddNamedPicture("灯", 4, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}, {100, 100, 100});
  // A round is three frames of 100 ms. 帧数,2 ends on frame 2 after 200 ms and stays there. 时间,250
  // still plays at 200 ms and is over by 400. 轮数,1 still plays at 200 ms and rests on the last
  // frame by 400. The endless rows run 1200 ms, four rounds, and 秒 counts as no unit.
  struct Case {
    const char* play;
    int steps;  // of 100 ms
    INT frame;  // -1: any
    bool playing;
  } cases[] = {
      {"帧数,2", 1, 1, true},  {"帧数,2", 2, 2, false}, {"帧数,2", 5, 2, false},
      {"时间,250", 2, -1, true}, {"时间,250", 4, -1, false},
      {"轮数,1", 2, 1, true},  {"轮数,1", 4, 2, false},
      {"", 12, -1, true},       {"帧数", 12, -1, true},     {"秒,1", 12, -1, true},
  };
  for (const Case& k : cases) {
    const std::string p = Create("创建图片", "灯");
    Entity* e = world->GetEntity(static_cast<UINT>(std::stoul(p)));
    ASSERT_NE(e, nullptr);
    // The comma is added only with something after it, so that the empty row really passes two
    // parameters and not an empty third one.
    const std::string args = p + ",播放" + (*k.play ? std::string(",") + k.play : std::string());
    ASSERT_EQ(Call("操作图片", args), ScriptDone) << args;
    EXPECT_EQ(PictureEntity(*e).GetFrame(), 0) << args;  // from the first frame
    for (int i = 0; i < k.steps; ++i) Step(100);
    if (k.frame >= 0) {
      EXPECT_EQ(PictureEntity(*e).GetFrame(), k.frame) << args << " after " << k.steps;
    }
    // A playing picture is the one action in the world here, so the count tells whether it still
    // plays.
    EXPECT_EQ(ActionCount(), k.playing ? 1u : 0u) << args << " after " << k.steps;
    // Deleting the picture ends whatever still plays.
    ASSERT_EQ(Call("操作实体", p + ",删除"), ScriptDone);
    // The step lets the action of the deleted picture end. One left over would spoil the count for
    // the next row.
    Step(100);
    ASSERT_EQ(ActionCount(), 0u) << args;
  }
  Pump();
  EXPECT_TRUE(reports.empty()) << reports[0];
}

}  // namespace

namespace {

// A resource folder beside the test program, for 设置资源目录 to name.
struct InterpreterResources : Interpreter {
  ResourceManager* rm = ResourceManager::GetInstance();
  // Must stay declared before folder, whose initializer uses it.
  const std::string sub = "script_res_" + std::to_string(getpid());
  const std::filesystem::path folder = platform::MapPath(GetExeDir() + sub);
  // The base directory belongs to the singleton, so TearDown puts it back for the tests that
  // follow.
  std::string savedBase;
  void SetUp() override {
    Interpreter::SetUp();
    savedBase = rm->GetBaseDirectory();
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // The pictures are loaded by the script, so their ids are looked up by name; 0 means not
    // loaded. A test that writes another picture has to add its name here.
    for (const char* name : {"lamp", "tile"})
      if (UINT id = rm->FindImageId(name)) rm->RemoveResource(id);
    rm->SetBaseDirectory(savedBase.c_str());
    std::filesystem::remove_all(folder);
    Interpreter::TearDown();
  }
  void Write(const char* name, const picfiles::Bytes& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // script loads it.
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

// 设置资源目录 moves the resource folder under the program's; 动态加载 loads
// pictures from it at once, named after their files, each only once.
TEST_F(InterpreterResources, ResourceFolderAndLoadingOnDemand) {
  Write("lamp.png", picfiles::RgbaPng(3, 2, 1));
  Write("tile.png", picfiles::RgbaPng(2, 5, 2));
  EXPECT_EQ(Call("设置资源目录", sub), ScriptDone);
  // The script names just the subfolder; the program's folder in front and the closing backslash
  // are added by the call.
  EXPECT_EQ(rm->GetBaseDirectory(), GetExeDir() + sub + "\\");
  // Moving the folder alone must not register what lies in it.
  ASSERT_EQ(rm->FindImageId("lamp"), 0u);
  const size_t before = rm->GetResourceCount();
  EXPECT_EQ(Call("动态加载", "lamp.png,tile.png"), ScriptDone);
  const UINT lamp = rm->FindImageId("lamp"), tile = rm->FindImageId("tile");
  ASSERT_NE(lamp, 0u);
  ASSERT_NE(tile, 0u);
  ASSERT_NE(rm->GetImage(lamp), nullptr);
  EXPECT_NE(rm->GetImage(lamp)->pixels, nullptr);  // loaded, not only registered
  EXPECT_EQ(rm->GetImage(lamp)->width, 3);
  EXPECT_EQ(Call("动态加载", "lamp.png"), ScriptDone);
  EXPECT_EQ(rm->FindImageId("lamp"), lamp);
  // Two more than before, not three: loading lamp.png again kept the entry and its id.
  EXPECT_EQ(rm->GetResourceCount(), before + 2);
  const std::string p = Create("创建图片", "tile");
  ASSERT_EQ(Call("读取实体", p + ",宽度,高度"), ScriptDone);
  EXPECT_EQ(interpreter->records.back(), "2,5");
  Pump();
  ASSERT_TRUE(reports.empty()) << reports[0];

  // An empty text counts as a missing parameter, and the base directory checked below must be
  // unchanged by the failed call.
  EXPECT_EQ(Call("设置资源目录", ""), ScriptError);
  EXPECT_EQ(Call("动态加载", ""), ScriptError);
  EXPECT_EQ(rm->GetBaseDirectory(), GetExeDir() + sub + "\\");
  Pump();
  EXPECT_EQ(reports, (std::vector<std::string>{CallReport("设置资源目录", kMissing), CallReport("动态加载", kMissing)}));
}

}  // namespace
