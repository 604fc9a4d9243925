// The interpreter on a real World (manual clock): sample scripts loaded
// through the resource manager, calls, waits resumed by message 131,
// parallel starts by message 132, and reports posted as message 88.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/core/engine_memory.h"
#include "engine/core/kinds.h"
#include "engine/core/sound_player.h"
#include "engine/script/resource_manager.h"
#include "engine/script/script_interpreter.h"
#include "tests/engine/frame_pictures.h"
#include "tests/engine/scene_fixture.h"

namespace {

using enginetest::SceneTest;

// Records every call of 记录 as its joined parameters.
struct RecordingInterpreter : ScriptInterpreter {
  std::vector<std::string> records;
  UINT CallUserFunction(ScriptRun* run) override {
    if (!run->GetCallee().EqualsText("记录")) return ScriptNotHandled;
    records.push_back(run->JoinParams());
    return ScriptNext;
  }
};

std::string SamplePath(const char* file) {
  std::string path = std::string(MJ_SCRIPT_SAMPLES) + "/" + file;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

struct Interpreter : SceneTest {
  RecordingInterpreter* interpreter = nullptr;
  std::vector<std::string> reports;

  void SetUp() override {
    SceneTest::SetUp();
    interpreter = RegisterEngineObject(*world, std::make_unique<RecordingInterpreter>());
    interpreter->EnablePlaneFunctions();
    interpreter->EnableEntityFunctions();
    interpreter->EnableResourceFunctions();
    ResourceManager::GetInstance()->SetInterpreter(interpreter);
  }
  void TearDown() override {
    ResourceManager::GetInstance()->SetInterpreter(nullptr);
    SceneTest::TearDown();
  }
  // Delivers the queued messages addressed to controls and keeps the texts
  // of the reports; returns the other untargeted ids.
  std::vector<UINT> Pump() {
    std::vector<UINT> other;
    for (EngineMessage m = world->PopMessage(); m.id; m = world->PopMessage()) {
      if (m.id == ScriptInterpreter::kReportMessage && m.target == 0) {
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
    ASSERT_NE(rm->RegisterFile(SamplePath(file).c_str(), nullptr, ".script", TRUE, FALSE), 0u) << file;
  }
};

TEST_F(Interpreter, SceneSampleBuildsMovesAndReadsBack) {
  Load("scene.zrs");
  EXPECT_EQ(interpreter->GetLoadedScriptCount(), 1);
  EXPECT_EQ(interpreter->StartScript(ScriptValue("布置"), ScriptValue("20,10")), ScriptWait);
  ASSERT_EQ(interpreter->records.size(), 1u);
  const std::string created = interpreter->records[0];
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
  EXPECT_TRUE(reports.empty()) << reports[0];
}

TEST_F(Interpreter, ParallelStartsWaitingChildAndDuplicates) {
  Load("calls.zrs");
  // The second 前台 is ignored; every function counts.
  EXPECT_EQ(interpreter->GetLoadedScriptCount(), 3);
  EXPECT_EQ(interpreter->StartScript(ScriptValue("主程序"), ScriptValue()), ScriptWait);
  EXPECT_TRUE(interpreter->records.empty());
  EXPECT_EQ(interpreter->GetRunningScriptCount(), 3);  // the caller, the waiting child, the queued start
  Pump();
  EXPECT_EQ(interpreter->records, std::vector<std::string>{"后台,a"});
  Step(40);
  Step(40);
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
  Pump();
  EXPECT_TRUE(reports.empty()) << reports[0];
}

TEST_F(Interpreter, ReportsOfLoadAndRunFailures) {
  struct Case {
    const char* text;
    INT loaded;
    const char* start;
    UINT status;
    std::string report;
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
    RecordingInterpreter* it = RegisterEngineObject(*world, std::make_unique<RecordingInterpreter>());
    it->EnableEntityFunctions();
    EXPECT_EQ(it->LoadScriptText(k.text), k.loaded) << k.text;
    if (k.start) {
      EXPECT_EQ(it->StartScript(ScriptValue(k.start), ScriptValue()), k.status) << k.text;
    }
    Pump();
    ASSERT_EQ(reports.size(), 1u) << k.text;
    EXPECT_EQ(reports[0], k.report);
    EXPECT_EQ(it->GetRunningScriptCount(), k.running) << k.text;
    it->Destroy();
  }
}

TEST_F(Interpreter, BuiltinResultsAndArguments) {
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
  EXPECT_EQ(interpreter->records,
            (std::vector<std::string>{"255,0,197121", "8,6,-100000", "TRUE", "u,p,q",
                                      std::to_string(kWidth) + "," + std::to_string(kHeight)}));
}

TEST_F(Interpreter, RunawayScriptsStopInADefinedWay) {
  ASSERT_EQ(interpreter->LoadScriptText("脚本开始 loop(); 当 (1) { x = 1; } 脚本结束;"
                                        "脚本开始 deep(); deep(); 脚本结束;"),
            2);
  interpreter->SetStatementLimit(1000);
  EXPECT_EQ(interpreter->StartScript(ScriptValue("loop"), ScriptValue()), ScriptError);
  interpreter->SetStatementLimit(0);
  EXPECT_EQ(interpreter->StartScript(ScriptValue("deep"), ScriptValue()), ScriptError);
  Pump();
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
  std::mt19937 random(49);
  const char* punctuation = "(){};,=\"/-+*!<>%&| \r\n";
  for (const char* file : {"scene.zrs", "calls.zrs", "loops.zrs"}) {
    std::ifstream in(std::string(MJ_SCRIPT_SAMPLES) + "/" + file, std::ios::binary);
    const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(sample.empty());
    int failedLoads = 0, cleanRuns = 0, failedRuns = 0;
    for (int round = 0; round < 150; ++round) {
      std::string text = sample;
      for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
        const size_t at = random() % text.size();
        switch (random() % 3) {
          case 0: text[at] = punctuation[random() % strlen(punctuation)]; break;
          case 1: text.erase(at, 1 + random() % 8); break;
          default: text.insert(at, text.substr(at / 2, 1 + random() % 24)); break;
        }
        if (text.empty()) text = ";";
      }
      reports.clear();
      auto* it = RegisterEngineObject(*world, std::make_unique<RecordingInterpreter>());
      it->EnablePlaneFunctions();
      it->EnableEntityFunctions();
      const INT loaded = it->LoadScriptText(text.c_str());
      Pump();
      if (loaded < 0) {
        EXPECT_FALSE(reports.empty()) << text;
        ++failedLoads;
      }
      bool failed = false;
      if (loaded > 0) {
        it->SetStatementLimit(5000);
        for (const char* name : {"布置", "主程序", "后台", "前台", "计算", "嵌套"}) {
          if (!it->FindFunction(name)) continue;
          const size_t before = reports.size();
          const UINT status = it->StartScript(ScriptValue(name), ScriptValue("3,4"));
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
          Step(1u << 24);
          Pump();
        }
        if (reports.empty()) {
          EXPECT_EQ(it->GetRunningScriptCount(), 0) << text;
        }
        if (reports.empty() && !failed) ++cleanRuns;
        if (failed) ++failedRuns;
      }
      it->Destroy();
      Pump();
    }
    EXPECT_GT(failedLoads, 0) << file;
    EXPECT_GT(cleanRuns, 0) << file;
    EXPECT_GT(failedRuns, 0) << file;
  }
}

}  // namespace

namespace {

struct InterpreterPictures : Interpreter {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("script_pictures_" + std::to_string(getpid()));
  std::vector<UINT> ids;
  void TearDown() override {
    for (UINT id : ids) ResourceManager::GetInstance()->RemoveResource(id);
    std::filesystem::remove_all(folder);
    Interpreter::TearDown();
  }
  // A picture of `frames` solid frames of w x h, registered by name and known to the renderer.
  UINT AddNamedPicture(const char* name, WORD w, WORD h, const std::vector<uint32_t>& colours) {
    std::filesystem::create_directories(folder);
    const UINT id = enginetest::AddFramePicture(folder / (std::to_string(ids.size()) + ".png"), name, w, h, colours,
                                                /*opaque=*/true);
    AddPicture(id, w, h, colours);
    ids.push_back(id);
    return id;
  }
};

TEST_F(InterpreterPictures, PictureEntitiesStepFramesAndBindWithLinkWords) {
  AddNamedPicture("牌", 4, 2, {0xFF0000, 0x00FF00, 0x0000FF});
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
  EXPECT_EQ(interpreter->StartScript(ScriptValue("t"), ScriptValue()), ScriptError);
  ASSERT_EQ(interpreter->records.size(), 2u);
  EXPECT_EQ(interpreter->records[0], "4,2,1");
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
  EXPECT_EQ(planeA->GetLink(0)->flags, 0x2Eu);
  ASSERT_NE(planeA->GetParent(), nullptr);
  EXPECT_EQ(planeA->GetParent()->GetLink(0)->flags, 2u);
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
  EffectSink* sink = nullptr;
  void SetUp() override {
    engine::GetSeams().soundPlayer = [this] {
      auto s = std::make_unique<EffectSink>();
      sink = s.get();
      return std::unique_ptr<SoundPlayer>(std::move(s));
    };
    Interpreter::SetUp();
  }
};

TEST_F(InterpreterSound, PlaneCommandsAndEffects) {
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
  EXPECT_EQ(canvas.GetPixel(0, 0), canvas.GetPixel(5, 4));  // the border
  EXPECT_NE(canvas.GetPixel(0, 0), canvas.GetPixel(2, 2));  // inside, the fill
  Pump();
  EXPECT_EQ(reports,
            (std::vector<std::string>{
                "<color=255>脚本<rgb=0,0,255;>t<rgb=255,255,255>调用函数<rgb=0,255,0>操作平面<rgb=255,255,255>参数不足!",
                "<color=255>脚本<rgb=0,0,255;>u<rgb=255,255,255>调用函数<rgb=0,255,0>操作平面<rgb=255,255,255>失败,参数不合法!"}));
}

}  // namespace
