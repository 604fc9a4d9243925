// Where the engine gets its replaceable parts: the renderer, the sound
// player, the input tracker, the script interpreter and the text renderer.
// Each maker defaults to the class the program uses; tests replace them with
// recording stand-ins or keep hold of what is made.
#pragma once

#include <functional>
#include <memory>

#include "platform/types.h"

class Renderer;
class SoundPlayer;
class InputTracker;
class ScriptInterpreter;
class TextRenderer;
struct ImageInfo;

namespace engine {

struct Seams {
  std::function<std::unique_ptr<Renderer>()> renderer;
  std::function<std::unique_ptr<SoundPlayer>()> soundPlayer;
  std::function<std::unique_ptr<InputTracker>()> inputTracker;
  std::function<std::unique_ptr<ScriptInterpreter>()> interpreter;
  std::function<std::unique_ptr<TextRenderer>()> textRenderer;
  // A picture by resource id at the moment it is used; null when there is none.
  std::function<const ImageInfo*(UINT id)> pictures;
};

// The makers in force (UI thread only).
Seams& GetSeams();
// Puts every maker back to its default.
void ResetSeams();

// The picture with this id through the seam (null for 0 or a missing one).
const ImageInfo* FindPicture(UINT id);

}  // namespace engine
