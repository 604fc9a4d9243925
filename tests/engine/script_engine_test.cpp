// Script reports reach the engine's own message box: a started engine in a
// host pane, its interpreter made by the engine, a load error and a run-time
// error.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/script/resource_manager.h"
#include "engine/script/script_interpreter.h"
#include "platform/kernel/clock.h"
#include "platform/user/testing.h"
#include "tests/engine/fixtures.h"
#include "tools/engine_host/engine_host.h"

namespace {

struct BoxGame : EngineSystem {
  std::vector<std::string> boxes;
  void ShowMessageBox(MessageBoxRecord* record) override {
    boxes.emplace_back(record->text);
    EngineSystem::ShowMessageBox(record);
  }
};

TEST(ScriptEngine, ReportsShowInTheEngineMessageBox) {
  enginetest::SeamCapture seams;
  platform::clock::SetManual(100000);
  platform::testing::SetScreenSize(1024, 768);
  auto game = std::make_unique<BoxGame>();
  auto pane = std::make_unique<engine_host::HostPane>(100, 50, 640, 480);
  ASSERT_TRUE(pane->AttachEngine(game.get()));
  pane->Start();
  platform::testing::RunUntilIdle();

  ScriptInterpreter* interpreter = ResourceManager::GetInstance()->GetInterpreter();
  ASSERT_NE(interpreter, nullptr);
  EXPECT_EQ(interpreter->LoadScriptText("脚本开始 坏(); 如果 x { } 脚本结束;"), -1);
  EXPECT_EQ(interpreter->LoadScriptText("脚本开始 错(); 全局变量 g; 全局变量 g; 脚本结束;"), 1);
  EXPECT_EQ(interpreter->StartScript(ScriptValue("错"), ScriptValue()), ScriptError);
  game->PumpMessages();
  EXPECT_EQ(game->boxes, (std::vector<std::string>{"条件格式错误,缺少括号:x { } 脚本结束;", "脚本错全局变量g重复定义!"}));
  EXPECT_EQ(interpreter->GetRunningScriptCount(), 1);  // a failed run stays

  pane.reset();
  platform::testing::RunUntilIdle();
  game.reset();
  platform::clock::SetReal();
}

}  // namespace
