// The engine drawing in a window: a background, a sprite crossing it and a
// button, all made in code and drawn by the engine's renderer. The button
// answers hover, press and click through the default control behaviours; a
// click posts a message the demo shows (the ball hides or comes back).
//   engine_demo [--seconds N] [--auto-click]   (MJ_DISPLAY=sdl|headless chooses the backend)
// --auto-click moves to the button and clicks it through SDL's own event
// queue, so a screenshot shows input taken the real way.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_system.h"
#include "engine/core/entity.h"
#include "engine/core/seams.h"
#include "engine/core/world.h"
#include "engine/render/drawing_renderer.h"
#include "engine/render/kind_data.h"
#include "platform/display/display.h"
#include "platform/display/sdl/sdl_backend.h"
#include "platform/kernel/clock.h"
#include "platform/user/user.h"
#include "tools/engine_host/engine_host.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr UINT kBackground = 1, kBall = 2, kButton = 3;
constexpr UINT kClickMessage = 1001, kHoverMessage = 1002;  // the game's own ids
constexpr int kButtonX = kWidth - 100, kButtonY = kHeight - 50;

std::unique_ptr<ImageInfo> NewPicture(int w, int h, UINT flags) {
  auto p = std::make_unique<ImageInfo>();
  p->width = static_cast<WORD>(w);
  p->height = static_cast<WORD>(h);
  p->frameCount = 1;
  p->flags = flags;
  p->dataSize = static_cast<UINT>(w * h * 4);
  p->pixels = new BYTE[p->dataSize]();
  return p;
}

uint32_t* Pixels(ImageInfo& p) { return reinterpret_cast<uint32_t*>(p.pixels); }

// A blue-green gradient with a light grid: the table cloth.
std::unique_ptr<ImageInfo> MakeBackground() {
  auto p = NewPicture(kWidth, kHeight, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t g = 60 + y * 100 / kHeight, b = 40 + x * 80 / kWidth;
      if (x % 40 == 0 || y % 40 == 0) g += 30, b += 30;
      Pixels(*p)[y * kWidth + x] = 0xFF000000u | 0x10u << 16 | g << 8 | b;
    }
  return p;
}

// A shaded ball with a soft edge (per-pixel alpha).
std::unique_ptr<ImageInfo> MakeBall(int d) {
  auto p = NewPicture(d, d, IMAGE_ALPHA);
  const double r = d / 2.0;
  for (int y = 0; y < d; ++y)
    for (int x = 0; x < d; ++x) {
      const double dist = std::hypot(x + 0.5 - r, y + 0.5 - r);
      if (dist >= r) continue;
      const double edge = std::min(1.0, (r - dist) / 2.0);
      const double light = 1.0 - std::hypot(x - r * 0.6, y - r * 0.6) / (d * 1.2);
      const uint32_t a = static_cast<uint32_t>(edge * 255);
      const uint32_t red = static_cast<uint32_t>(230 * light + 25), green = static_cast<uint32_t>(120 * light);
      Pixels(*p)[y * d + x] = a << 24 | red << 16 | green << 8 | 30;
    }
  return p;
}

// A keyed button: a framed plate with a bar for a label.
std::unique_ptr<ImageInfo> MakeButton(int w, int h) {
  auto p = NewPicture(w, h, IMAGE_KEYED);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool corner = (x < 3 || x >= w - 3) && (y < 3 || y >= h - 3);
      if (corner) continue;  // alpha 0: keyed out
      const bool frame = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
      const bool label = y > h / 2 - 4 && y < h / 2 + 4 && x > w / 4 && x < w * 3 / 4;
      uint32_t c = frame ? 0xFFF0D070u : label ? 0xFF402010u : 0xFFB06020u + static_cast<uint32_t>(y);
      Pixels(*p)[y * w + x] = c;
    }
  return p;
}

std::map<UINT, std::unique_ptr<ImageInfo>> g_pictures;

struct Shown {
  PictureData picture;
  EntityKindData kind;
};

class DemoGame : public EngineSystem {
 public:
  void OnStart() override {
    auto* renderer = dynamic_cast<DrawingRenderer*>(GetSceneWorld().GetRenderer());
    if (renderer) renderer->SetBackgroundImage(kBackground, 0, 0, kWidth, kHeight, 1);
    ball_ = Place(kBall, 2, 40, kHeight / 2, 2);
    button_ = Place(kButton, 4, kButtonX, kButtonY, 10);
    if (button_) {
      // Enter, leave, press and release change its alpha; a click posts the
      // command of slot 25; a rest past the hover delay says so.
      Control* c = ApplyControl(button_->GetId(), 0);
      SetControlMessageOffset(c, IE_ENTER, kDefaultBehaviourBase);
      SetControlMessageOffset(c, IE_LEAVE, kDefaultBehaviourBase);
      SetControlMessage(c, IE_HOVER, kHoverMessage);
      c->SetSlot(kCommandSlot, kClickMessage, 0, 0);
      button_->SetAlpha(0.6);
      EnableControlClick(c, TRUE);  // 0.8 until the mouse comes
    }
    SetHoverDelay(600);
    start_ = GetTickCount();
  }
  INT OnGameMessage(EngineMessage m) override {
    if (m.id == kClickMessage) {
      ++clicks;
      std::printf("button clicked (%d)\n", clicks);
      ShowEntity(ball_, clicks % 2 == 0);  // each click hides or shows the ball
    } else if (m.id == kHoverMessage) {
      std::printf("button hovered\n");
    }
    std::fflush(stdout);
    return 1;  // the input state copy goes
  }
  void OnUpdate() override {
    if (!ball_) return;
    const DWORD t = GetTickCount() - start_;
    const int span = kWidth - 80;
    const int step = static_cast<int>((t / 8) % (2 * span));
    const int x = 40 + (step < span ? step : 2 * span - step);
    const int y = kHeight / 2 + static_cast<int>(std::sin(t / 400.0) * 120);
    ball_->SetPos(x, y);
    ball_->Commit();
    ++moves;
  }
  int moves = 0;
  int clicks = 0;

 private:
  Entity* Place(UINT picture, INT layer, INT x, INT y, INT z) {
    const ImageInfo& image = *g_pictures.at(picture);
    auto& s = shown_.emplace_back(std::make_unique<Shown>());
    s->picture.pictureId = picture;
    s->picture.width = image.width;
    s->picture.height = image.height;
    s->kind.kind = BIT_SINGLE;
    s->kind.pictureId = picture;
    s->kind.descriptor = &s->picture;
    World& world = GetSceneWorld();
    Entity* e = world.CreateEntity(BIT_SINGLE, 0, x, y, image.width, image.height, 0.0, z, TRUE, 1.0);
    if (!e) return nullptr;
    e->SetKindData(&s->kind, TRUE);
    e->AddToLayer(world.GetRenderer(), layer);
    e->Commit();
    return e;
  }
  std::vector<std::unique_ptr<Shown>> shown_;
  Entity* ball_ = nullptr;
  Entity* button_ = nullptr;
  DWORD start_ = 0;
};

// One SDL event at the button: a move there, a press or a release.
void PushAtButton(HWND hwnd, Uint32 type) {
  platform::display::SdlBackend* sdl = platform::display::Sdl();
  if (!sdl) return;
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.windowID = sdl->WindowIdOf(hwnd);
    e.motion.x = kButtonX;
    e.motion.y = kButtonY;
  } else {
    e.button.windowID = sdl->WindowIdOf(hwnd);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = kButtonX;
    e.button.y = kButtonY;
  }
  SDL_PushEvent(&e);
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage =
      "usage: engine_demo [--seconds N] [--auto-click]\n"
      "  the engine's renderer in a window: a background, a moving sprite and a button\n"
      "  that answers hover, press and click\n"
      "  --seconds N    close after N seconds (default 10)\n"
      "  --auto-click   move to the button and click it through SDL's input (SDL only)\n"
      "  --help         this text\n"
      "  MJ_DISPLAY=sdl|headless chooses the display\n";
  int seconds = 10;
  bool autoClick = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      char* end = nullptr;
      long v = std::strtol(argv[++i], &end, 10);
      if (!end || *end || v <= 0 || v > 3600) {
        std::fprintf(stderr, "engine_demo: bad --seconds %s (try --help)\n", argv[i]);
        return 2;
      }
      seconds = static_cast<int>(v);
    } else if (std::strcmp(argv[i], "--auto-click") == 0) {
      autoClick = true;
    } else {
      std::fprintf(stderr, "engine_demo: unknown argument %s (try --help)\n", argv[i]);
      return 2;
    }
  }
  std::printf("display backend: %s\n", platform::display::Current().Name());
  std::fflush(stdout);

  g_pictures[kBackground] = MakeBackground();
  g_pictures[kBall] = MakeBall(48);
  g_pictures[kButton] = MakeButton(140, 44);
  engine::GetSeams().renderer = [] {
    return std::make_unique<DrawingRenderer>([](UINT id) -> const ImageInfo* {
      auto it = g_pictures.find(id);
      return it == g_pictures.end() ? nullptr : it->second.get();
    });
  };
  int moves = 0, clicks = 0;
  {
    auto game = std::make_unique<DemoGame>();
    engine_host::HostPane pane(60, 60, kWidth, kHeight);
    if (!pane.AttachEngine(game.get())) {
      std::fprintf(stderr, "engine_demo: the engine did not attach\n");
      return 1;
    }
    ShowWindow(pane.Window(), SW_SHOW);
    pane.Start();
    const DWORD begin = GetTickCount(), end = begin + static_cast<DWORD>(seconds) * 1000;
    // The automatic visit: move in at 1 s, press at 2 s, release at 2.5 s, twice.
    const DWORD at[] = {1000, 2000, 2500, 3000, 3500};
    const Uint32 what[] = {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEBUTTONDOWN,
                           SDL_MOUSEBUTTONUP};
    size_t next = autoClick ? 0 : std::size(at);
    if (autoClick && !platform::display::Sdl()) std::fprintf(stderr, "engine_demo: --auto-click needs the SDL display\n");
    MSG m;
    while (static_cast<int>(end - GetTickCount()) > 0 && IsWindow(pane.Window())) {
      if (next < std::size(at) && GetTickCount() - begin >= at[next]) PushAtButton(pane.Window(), what[next++]);
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      Sleep(1);
    }
    moves = game->moves;
    clicks = game->clicks;
  }
  engine::ResetSeams();
  std::printf("%d sprite moves, %d button clicks\n", moves, clicks);
  return 0;
}
