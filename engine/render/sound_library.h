// The optional sound library's state: its entry points, the sound flags and
// the sample cache by name. The library is reached only through a table of
// entry points; the program has none (the library is absent on this system),
// so every effect takes the WINMM road. Tests fill the table with a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/types.h"

struct SoundLibraryApi {
  HMODULE module = nullptr;
  BOOL (*Init)(INT device, DWORD frequency, DWORD flags, HWND window, const void* clsid) = nullptr;
  BOOL (*Start)() = nullptr;
  BOOL (*Stop)() = nullptr;
  BOOL (*Free)() = nullptr;
  DWORD (*SampleLoad)(BOOL memory, const void* file, uint64_t offset, DWORD length, DWORD max, DWORD flags) = nullptr;
  BOOL (*SampleFree)(DWORD sample) = nullptr;
  // Offered only by the old interface.
  DWORD (*SamplePlayEx)(DWORD sample, DWORD start, INT frequency, INT volume, INT pan, BOOL loop) = nullptr;
  DWORD (*SampleGetChannel)(DWORD sample, BOOL onlyNew) = nullptr;
  BOOL (*ChannelPlay)(DWORD channel, BOOL restart) = nullptr;
};

namespace engine::testing {
// The library "beside the executable": null (the default) means none.
void SetSoundLibrary(const SoundLibraryApi* api);
}  // namespace engine::testing

constexpr UINT SOUND_LIBRARY_STARTED = 1;
constexpr UINT SOUND_LIBRARY_OLD = 2;

class SoundLibrary {
 public:
  // The module, or 0 when there is no library.
  HMODULE LoadBass(HWND mainWindow);
  void ShutdownBass();
  UINT GetSoundFlags() const { return flags_; }
  const SoundLibraryApi* GetApi() const { return api_; }

  // 0 also when the library is not loaded.
  DWORD FindSample(const char* name) const;
  DWORD LoadSample(const char* path);
  DWORD LoadResourceSample(UINT id, const char* cacheName, const char* type);
  size_t GetSampleCount() const { return samples_.size(); }

  // The registry's raw record named `name` (".sound" resources); false when
  // there is none. Unset: no such records.
  std::function<bool(const char* name, std::string* bytes)> readRecord;

 private:
  DWORD LoadFromRecord(const std::string& fileName);
  const SoundLibraryApi* api_ = nullptr;
  UINT flags_ = 0;
  std::map<std::string, DWORD> samples_;
};
