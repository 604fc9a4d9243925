// Where the engine gets its replaceable parts: the renderer, the sound
// player, the input tracker, the script interpreter and the text renderer.
// Each maker defaults to the class in use (a recording stand-in where the
// real one is still to come); tests replace them to keep hold of what is made.
#pragma once

#include <functional>
#include <memory>

class Renderer;
class SoundPlayer;
class InputTracker;
class ScriptInterpreter;
class TextRenderer;

namespace engine {

struct Seams {
  std::function<std::unique_ptr<Renderer>()> renderer;
  std::function<std::unique_ptr<SoundPlayer>()> soundPlayer;
  std::function<std::unique_ptr<InputTracker>()> inputTracker;
  std::function<std::unique_ptr<ScriptInterpreter>()> interpreter;
  std::function<std::unique_ptr<TextRenderer>()> textRenderer;
};

// The makers in force (UI thread only).
Seams& GetSeams();
// Puts every maker back to its default.
void ResetSeams();

}  // namespace engine
