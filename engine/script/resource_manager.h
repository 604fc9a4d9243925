// The process-wide resource manager, as far as the engine spine needs it: the
// unique ids hosts take their timer ids from, the count of engine systems
// using it, the shared text renderer, the registered interpreter, the base
// directory and the tracked memory blocks. The resource records come with
// their own stage.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/sound_library.h"
#include "platform/types.h"

class TextRenderer;
class ScriptInterpreter;

class ResourceManager {
 public:
  // Built on the first call.
  static ResourceManager* GetInstance();
  // Destroys the instance now (the program's end); the next GetInstance
  // builds a new one.
  static void DestroyInstance();

  // 19840323 when no id is held, else one more than the last id given.
  UINT NewUniqueId();
  void ClearUniqueIds();

  void AddUser() { ++users_; }
  INT GetUserCount() const { return users_; }
  // The end of one user; the last one releases everything.
  void ReleaseAll();

  TextRenderer* GetTextRenderer();
  // The sound library's state and sample cache.
  SoundLibrary& GetSoundLibrary() { return soundLibrary_; }
  void SetInterpreter(ScriptInterpreter* interpreter) { interpreter_ = interpreter; }
  ScriptInterpreter* GetInterpreter() const { return interpreter_; }

  // The folder relative resource names are resolved against (with its
  // trailing backslash); any length.
  void SetBaseDirectory(const char* path) { baseDirectory_ = path ? path : ""; }
  const std::string& GetBaseDirectory() const { return baseDirectory_; }

  // Tracked blocks. A block that cannot be made is reported to the user and
  // ends the program's loop; the caller gets null.
  void* NewMemRes(size_t size, void (*freeFunction)(void*) = nullptr);
  // The freed block's size; 0 for a pointer that is not a tracked block,
  // which is left alone.
  size_t FreeMemRes(void* block);
  size_t GetMemResTotal() const;

  ~ResourceManager();

 private:
  ResourceManager();
  struct MemResBlock {
    void* block;
    size_t size;
    void (*freeFunction)(void*);
  };
  void FreeAllMemRes();

  std::vector<UINT> uniqueIds_;
  INT users_ = 0;
  std::unique_ptr<TextRenderer> textRenderer_;
  ScriptInterpreter* interpreter_ = nullptr;
  std::string baseDirectory_;
  std::list<MemResBlock> memRes_;  // newest first
  SoundLibrary soundLibrary_;
};
