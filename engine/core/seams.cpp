/*
 * Holds the one set of makers from which the engine's replaceable parts are created. The set is
 * built from the defaults at first use and handed out by reference, so a caller replaces a member
 * in place. A reset assigns new defaults to the same object, so references to it stay valid.
 */
#include "engine/core/seams.h"

#include "engine/core/input_tracker.h"
#include "engine/render/drawing_renderer.h"
#include "engine/render/sound_player.h"
#include "engine/render/text_renderer.h"
#include "engine/script/resource_manager.h"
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
  s.pictures = [](UINT id) -> const ImageInfo* {
    // Only a picture record holds an ImageInfo; another type's bytes must not be read as one.
    const ResourceRecord* r = ResourceManager::GetInstance()->GetRecord(id);
    if (!r || r->typeHash != GetResourceTypes().image) return nullptr;
    return static_cast<const ImageInfo*>(r->data);
  };
  return s;
}
}  // namespace

Seams& GetSeams() {
  static Seams seams = Defaults();
  return seams;
}

void ResetSeams() { GetSeams() = Defaults(); }

const ImageInfo* FindPicture(UINT id) {
  const Seams& s = GetSeams();
  // An emptied lookup counts as no picture, since calling an empty std::function would throw.
  return id && s.pictures ? s.pictures(id) : nullptr;
}

}  // namespace engine
