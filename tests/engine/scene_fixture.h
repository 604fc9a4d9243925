// A World drawn by the real renderer into an 80 x 60 memory DC, on the manual
// clock, with pictures made in code and a game object to call the engine's
// creators and actions through.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_log.h"
#include "engine/core/engine_object.h"
#include "engine/core/kinds.h"
#include "engine/core/seams.h"
#include "engine/core/world.h"
#include "engine/render/drawing_renderer.h"
#include "platform/kernel/clock.h"
#include "tests/engine/pictures.h"
#include "tests/platform/gdi/gdi_test_util.h"

namespace enginetest {

// Takes the messages delivered to its control and the untargeted ones it pumps.
struct Game : EngineObject {
  std::vector<std::string> got;
  INT OnMessage(EngineMessage* m) override {
    got.push_back(std::to_string(m->id));
    return 0;
  }
};

struct SceneTest : ::testing::Test {
  static constexpr INT kWidth = 80, kHeight = 60;
  std::map<UINT, std::unique_ptr<ImageInfo>> pictures;
  gditest::MemDc screen{kWidth, kHeight, 0};
  DrawingRenderer* renderer = nullptr;
  std::unique_ptr<World> world;
  Game* game = nullptr;

  void SetUp() override {
    platform::clock::SetManual(100000);
    GetEngineTime();
    auto lookup = [this](UINT id) -> const ImageInfo* {
      auto it = pictures.find(id);
      return it == pictures.end() ? nullptr : it->second.get();
    };
    engine::GetSeams().pictures = lookup;
    engine::GetSeams().renderer = [this, lookup] {
      auto r = std::make_unique<DrawingRenderer>(lookup);
      renderer = r.get();
      return std::unique_ptr<Renderer>(std::move(r));
    };
    world = std::make_unique<World>();
    renderer->Create(screen.dc, kWidth, kHeight);
    game = new Game;
    world->RegisterObject(game);
    game->SetWorld(world.get());
    game->SetControlId(world->NewControl()->id);
    world->GetControl(game->GetControlId())->owner = game;
  }
  void TearDown() override {
    world->Teardown();
    world.reset();
    engine::ResetSeams();
    platform::clock::SetReal();
  }

  // A solid picture of `frames` frames, w x h each; frame i's colour is colours[i].
  void AddPicture(UINT id, WORD w, WORD h, const std::vector<uint32_t>& colours,
                  const std::vector<UINT>& delays = {}) {
    const WORD frames = static_cast<WORD>(colours.size());
    std::vector<uint32_t> argb;
    for (uint32_t c : colours) argb.insert(argb.end(), static_cast<size_t>(w) * h, c);
    auto image = Picture32(w, static_cast<WORD>(h * frames), argb, IMAGE_KEYED, frames);
    if (!delays.empty()) {
      image->delays = new UINT[delays.size()];
      std::copy(delays.begin(), delays.end(), image->delays);
      image->flags |= IMAGE_DELAYS;
    }
    image->resourceId = id;
    pictures[id] = std::move(image);
  }

  // One frame step of the host: the time moves on, actions run.
  void Step(DWORD ms) {
    platform::clock::Advance(ms);
    world->RunActions();
  }
  INT Render() { return renderer->RenderFrame(GetEngineTime(), screen.dc); }
  // The untargeted messages queued so far, as "id:parameter".
  std::vector<std::string> Drain() {
    std::vector<std::string> out;
    for (EngineMessage m = world->PopMessage(); m.id; m = world->PopMessage())
      out.push_back(std::to_string(m.id) + ":" + std::to_string(m.parameter));
    return out;
  }
  Entity* Box(INT x, INT y, INT w = 10, INT h = 10) {
    Entity* e = world->CreateEntity(BIT_NONE, 0, x, y, w, h, 0.0, 1, TRUE, 1.0);
    e->AddToLayer(renderer, 2);
    return e;
  }
};

}  // namespace enginetest
