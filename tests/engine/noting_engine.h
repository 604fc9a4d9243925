// An engine that writes down the calls its host makes on it, for tests of
// what a host pane calls and when.
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine_system.h"

namespace enginetest {

struct NotingEngine : EngineSystem {
  std::vector<std::string> calls;
  int updates = 0;
  BOOL attach = TRUE;  // what OnAttach answers
  void Note(const std::string& s) { calls.push_back(s); }
  BOOL OnAttach() override {
    Note("OnAttach");
    return attach;
  }
  void OnConfigure() override {
    Note("OnConfigure");
    EngineSystem::OnConfigure();
  }
  void OnAttached() override { Note("OnAttached"); }
  void OnScreenReady() override { Note("OnScreenReady"); }
  void OnLoadResources() override { Note("OnLoadResources"); }
  void OnInitGameData() override { Note("OnInitGameData"); }
  void OnStart() override { Note("OnStart"); }
  void OnShutdown() override { Note("OnShutdown"); }
  void OnSize() override { Note("OnSize"); }
  void OnMouseEnter() override { Note("OnMouseEnter"); }
  void OnMouseLeave() override {
    Note("OnMouseLeave");
    EngineSystem::OnMouseLeave();
  }
  void OnTimer(UINT_PTR id) override { Note("OnTimer " + std::to_string(id)); }
  void OnUpdate() override { ++updates; }
};

}  // namespace enginetest
