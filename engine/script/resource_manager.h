// The process-wide registry and loader of resources: files registered under a
// short name and a type, hashed into ids, loaded on first use (or at once)
// and released again. Beside it the engine-wide services without another
// home: global palettes, the shared text renderer, the registered interpreter,
// tracked memory blocks, unique ids, the base directory of relative names and
// the fatal exit taken when a resource cannot be loaded.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/palette.h"
#include "engine/render/sound_library.h"
#include "platform/kernel/sync.h"
#include "platform/types.h"

class TextRenderer;
class ScriptInterpreter;
class EngineHost;
struct ImageInfo;

constexpr UINT RESOURCE_PRELOAD = 16;  // record flag: loaded at registration

struct ResourceRecord {
  UINT id = 0;    // one of the name's three hashes
  UINT key1 = 0;  // the other two, in the rotation stored
  UINT key2 = 0;
  UINT extensionHash = 0;  // of the path's extension as written
  UINT typeHash = 0;
  UINT flags = 0;
  std::string path;
  UINT size = 0;          // set by a raw read
  void* data = nullptr;   // ImageInfo for pictures, the file's bytes for raw types
};

// HashName of the type names every unit compares against.
struct ResourceTypes {
  UINT image, script, sound, quad, unknown, pps;
};
const ResourceTypes& GetResourceTypes();

struct ResourceNameHashes {
  UINT h1, h2, h3;
};

class ResourceManager {
 public:
  // Built on the first call.
  static ResourceManager* GetInstance();
  // Destroys the instance now (the program's end); the next GetInstance
  // builds a new one.
  static void DestroyInstance();

  // ---- registry ----
  // Registers `path` under `name` (null: the file name without extension)
  // followed by `typeName`; with useBaseDirectory 1 the path is the base
  // directory and the path, lower-cased. 0 when not stored.
  UINT RegisterFile(const char* path, const char* name, const char* typeName, BOOL preload, BOOL useBaseDirectory);
  UINT RegisterName(const char* fullName, const char* path, UINT flags, UINT typeHash, UINT extensionHash);
  // Stores a record under the first free rotation of the three hashes, after
  // removing one stored before under the same hashes; all three taken is fatal.
  UINT InsertRecord(UINT h1, UINT h2, UINT h3, const char* path, UINT flags, UINT typeHash, UINT extensionHash);
  UINT FindId(const char* fullName);
  UINT FindImageId(const char* name);
  BOOL IsIdUsed(UINT id) const { return records_.count(id) != 0; }
  // The type hash an extension's hash stands for (0: none).
  UINT FindExtensionType(UINT extensionHash) const;

  // Lookups load the data when needed; a failed load is fatal.
  ResourceRecord* GetRecord(UINT id);
  ResourceRecord* GetRecordByName(const char* fullName);
  void* GetData(UINT id);
  void* GetDataByName(const char* fullName);
  ImageInfo* GetImage(UINT id);
  ImageInfo* GetImageByName(const char* name);
  Palette* FindPalette(const char* name);
  HCURSOR FindCursor(const char* name) const;

  // Frees one record's data and keeps the record.
  void ReleaseData(UINT id);
  void RemoveResource(UINT id);
  // The end of one user; the last one releases everything.
  void ReleaseAll();

  // ---- tracked blocks ----
  // A block that cannot be made is reported to the user and ends the
  // program's loop; the caller gets null.
  void* NewMemRes(size_t size, void (*freeFunction)(void*) = nullptr);
  // The freed block's size; 0 for a pointer that is not a tracked block,
  // which is left alone.
  size_t FreeMemRes(void* block);
  size_t GetMemResTotal() const;
  size_t GetMemResCount() const { return memRes_.size(); }

  // ---- the rest ----
  // 19840323 when no id is held, else one more than the last id given.
  UINT NewUniqueId();
  void ClearUniqueIds();
  void AddUser() { ++users_; }
  INT GetUserCount() const { return users_; }
  TextRenderer* GetTextRenderer();
  void SetInterpreter(ScriptInterpreter* interpreter) { interpreter_ = interpreter; }
  ScriptInterpreter* GetInterpreter() const { return interpreter_; }
  // The host that halts and whose main window owns the fatal box.
  void SetHost(EngineHost* host) { host_ = host; }
  EngineHost* GetHost() const { return host_; }

  // The folder relative resource names are resolved against, with its
  // trailing backslash. A path longer than kMaxBaseDirectory is refused
  // (FALSE) and the folder stays as it was.
  static constexpr size_t kMaxBaseDirectory = 4095;
  BOOL SetBaseDirectory(const char* path);
  const std::string& GetBaseDirectory() const { return baseDirectory_; }

  size_t GetResourceCount() const { return records_.size(); }
  size_t GetPaletteCount() const { return palettes_.size(); }
  // 1: the sound library is loaded and started; 2: it offers the old play
  // interface. The library is never loaded here.
  UINT GetSoundFlags() const { return soundLibrary_.GetSoundFlags(); }
  // The sound library's state and sample cache.
  SoundLibrary& GetSoundLibrary() { return soundLibrary_; }
  size_t GetSampleCount() const { return soundLibrary_.GetSampleCount(); }
  BOOL IsLockHeld() const { return lockHeld_; }

  // Logs, shows "资源:<name>未能正确的载入,请重新下载游戏!" over the main
  // window with the host halted (no timer of its pane reaches the game while
  // the box is open), releases everything and ends the process with exit code 0.
  [[noreturn]] void FailLoad(const char* name);

  ~ResourceManager();

 private:
  ResourceManager();
  struct MemResBlock {
    void* block;
    size_t size;
    void (*freeFunction)(void*);
  };
  UINT FindByHashes(const ResourceNameHashes& h) const;
  bool LoadRecord(ResourceRecord& r);
  bool LoadImage(ResourceRecord& r);
  UINT LoadPps(const char* bytes, size_t size, ImageInfo& image, const char* path);
  bool LoadPalette(ResourceRecord& r);
  bool LoadScript(ResourceRecord& r);
  void DefaultRelease(ResourceRecord& r);
  void FreeAllMemRes();

  std::map<UINT, ResourceRecord> records_;
  std::map<UINT, UINT> extensionTypes_;
  std::map<std::string, Palette> palettes_;
  std::map<std::string, HCURSOR> cursors_;
  std::vector<UINT> uniqueIds_;
  INT users_ = 0;
  std::unique_ptr<TextRenderer> textRenderer_;
  ScriptInterpreter* interpreter_ = nullptr;
  EngineHost* host_ = nullptr;
  std::string baseDirectory_;
  std::list<MemResBlock> memRes_;  // newest first
  SoundLibrary soundLibrary_;
  CRITICAL_SECTION lock_;
  BOOL lockHeld_ = FALSE;
};

namespace engine::testing {
// Replaces the three name hashes (null: the real ones), so tests can choose
// collisions. UI thread only.
void SetResourceNameHasher(std::function<ResourceNameHashes(const char* fullName)> hasher);
}  // namespace engine::testing
