/*
 * Reaches a sound library through a table of functions and remembers loaded samples by name. A
 * table has to be set before LoadBass takes it into api_, which the loading methods then call
 * through; they return 0 without it. Handles they obtain go into samples_, where FindSample looks
 * them up until ShutdownBass empties the map.
 */
#include "engine/render/sound_library.h"

#include "engine/core/engine_util.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"

namespace {
const SoundLibraryApi* g_library = nullptr;
constexpr DWORD kMaxPlaybacks = 3;
constexpr DWORD kSampleFlags = 0x20000;
}  // namespace

namespace engine::testing {
void SetSoundLibrary(const SoundLibraryApi* api) { g_library = api; }
}  // namespace engine::testing

HMODULE SoundLibrary::LoadBass(HWND mainWindow) {
  // Stands for both the file test and the loading of the module.
  if (!g_library || !g_library->module) return nullptr;
  api_ = g_library;
  // The old interface's Init has no fifth argument; null stands for it.
  if (api_->SamplePlayEx) flags_ |= SOUND_LIBRARY_OLD;
  if (api_->Init) api_->Init(-1, 44100, 0, mainWindow, nullptr);  // results ignored
  if (api_->Start) api_->Start();
  flags_ |= SOUND_LIBRARY_STARTED;
  return api_->module;
}

void SoundLibrary::ShutdownBass() {
  if (api_) {
    if (api_->Stop) api_->Stop();
    if (api_->Free) api_->Free();
  }
  api_ = nullptr;
  samples_.clear();
  flags_ &= ~SOUND_LIBRARY_STARTED;
}

DWORD SoundLibrary::FindSample(const char* name) const {
  if (!(flags_ & SOUND_LIBRARY_STARTED) || !name) return 0;
  auto it = samples_.find(name);
  return it == samples_.end() ? 0 : it->second;
}

// The caller has already checked api_ and SampleLoad. TRUE as the first argument means the sample
// comes from memory, so the size is passed along; bytes lives only for this call.
DWORD SoundLibrary::LoadFromRecord(const std::string& fileName) {
  std::string bytes;
  if (!readRecord || !readRecord((fileName + ".sound").c_str(), &bytes)) return 0;
  return api_->SampleLoad(TRUE, bytes.data(), 0, static_cast<DWORD>(bytes.size()), kMaxPlaybacks, kSampleFlags);
}

DWORD SoundLibrary::LoadSample(const char* path) {
  if (!api_ || !api_->SampleLoad || !path) return 0;
  std::string ext = GetExtension(path);
  ToLowerGbk(ext.data());
  const std::string fileName = GetFileNamePart(path);
  DWORD sample = 0;
  if (ext == ".wav" || ext == ".mp3" || ext == ".ogg") {
    sample = api_->SampleLoad(FALSE, path, 0, 0, kMaxPlaybacks, kSampleFlags);
  } else if (ext == ".sound") {
    sample = api_->SampleLoad(FALSE, path, 0, 0, kMaxPlaybacks, kSampleFlags);
    // A .sound file that does not load from disk is tried again as a record; a path without an
    // extension goes to the record at once.
    if (!sample) sample = LoadFromRecord(fileName);
  } else if (ext.empty()) {
    sample = LoadFromRecord(fileName);
  }
  // Filed under the path as given, so FindSample needs the same spelling; a failed load leaves no
  // entry.
  if (sample) samples_[path] = sample;
  return sample;
}

DWORD SoundLibrary::LoadResourceSample(UINT id, const char* cacheName, const char* type) {
  if (!api_ || !api_->SampleLoad) return 0;
  HMODULE module = ::GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
  if (!found) return 0;
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = LockResource(loaded);
  DWORD size = SizeofResource(module, found);
  if (!bytes) return 0;
  DWORD sample = api_->SampleLoad(TRUE, bytes, 0, size, kMaxPlaybacks, kSampleFlags);
  // Without a cacheName the sample is returned but not remembered.
  if (sample && cacheName) samples_[cacheName] = sample;
  return sample;
}
