#include "engine/core/seams.h"

#include "engine/core/input_tracker.h"
#include "engine/render/drawing_renderer.h"
#include "engine/render/sound_player.h"
#include "engine/render/text_renderer.h"
#include "engine/script/script_interpreter.h"

namespace engine {

namespace {
Seams Defaults() {
  Seams s;
  s.renderer = [] { return std::make_unique<DrawingRenderer>(); };
  s.soundPlayer = [] { return std::make_unique<SoundPlayer>(); };
  s.inputTracker = [] { return std::make_unique<InputTracker>(); };
  s.interpreter = [] { return std::make_unique<ScriptInterpreter>(); };
  s.textRenderer = [] { return std::make_unique<TextRenderer>(); };
  return s;
}
}  // namespace

Seams& GetSeams() {
  static Seams seams = Defaults();
  return seams;
}

void ResetSeams() { GetSeams() = Defaults(); }

}  // namespace engine
