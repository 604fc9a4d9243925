// What the engine tests share: a World whose recording renderer they can
// see, an owner object that records what it gets, and a counting observer of
// message blocks.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_memory.h"
#include "engine/core/seams.h"
#include "engine/core/sound_player.h"
#include "engine/core/world.h"
#include "engine/render/recording_renderer.h"
#include "platform/kernel/clock.h"
#include "tests/common/block_ledger.h"
#include "tests/engine/input_recorder.h"

namespace enginetest {

// Counts, per block, how often it was released.
using BlockCounter = blockledger::Ledger;

// An owner that answers with `answer` and logs "<id>:<parameter>".
struct Owner : EngineObject {
  INT answer = 1;
  std::vector<std::string>* log = nullptr;
  int* deletions = nullptr;
  ~Owner() override {
    if (deletions) ++*deletions;
  }
  INT OnMessage(EngineMessage* m) override {
    if (log) log->push_back(std::to_string(m->id) + ":" + std::to_string(m->parameter));
    return answer;
  }
};

// Keeps the renderer and sound player the next World is built with.
struct SeamCapture {
  RecordingRenderer* renderer = nullptr;
  RecordingSoundPlayer* sound = nullptr;
  RecordingInputTracker* tracker = nullptr;
  SeamCapture() {
    engine::GetSeams().inputTracker = [this] {
      auto t = std::make_unique<RecordingInputTracker>();
      tracker = t.get();
      return std::unique_ptr<InputTracker>(std::move(t));
    };
    engine::GetSeams().renderer = [this] {
      auto r = std::make_unique<RecordingRenderer>();
      renderer = r.get();
      return std::unique_ptr<Renderer>(std::move(r));
    };
    engine::GetSeams().soundPlayer = [this] {
      auto s = std::make_unique<RecordingSoundPlayer>();
      sound = s.get();
      return std::unique_ptr<SoundPlayer>(std::move(s));
    };
  }
  ~SeamCapture() { engine::ResetSeams(); }
};

struct WorldTest : ::testing::Test {
  SeamCapture seams;
  std::unique_ptr<World> world;
  void SetUp() override {
    platform::clock::SetManual(100000);
    world = std::make_unique<World>();
  }
  void TearDown() override {
    if (world) world->Teardown();
    world.reset();
    platform::clock::SetReal();
  }
  RecordingRenderer& R() { return *seams.renderer; }
  // An entity of no kind on `layer` at (x, y), w × h, shown.
  Entity* Make(INT x, INT y, INT w = 20, INT h = 20, INT layer = 2) {
    Entity* e = world->CreateEntity(BIT_NONE, 0, x, y, w, h, 0.0, 1, TRUE, 1.0);
    if (layer >= 0) e->AddToLayer(&R(), layer);
    return e;
  }
  // A listed owner object (not given a control of its own).
  Owner* NewOwner(int* deletions = nullptr, std::vector<std::string>* log = nullptr) {
    auto* o = new Owner();
    o->deletions = deletions;
    o->log = log;
    world->RegisterObject(o);
    o->SetWorld(world.get());
    return o;
  }
};

}  // namespace enginetest
