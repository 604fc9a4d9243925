/*
 * Drives one music file through MCI command strings and plays short effects through WINMM or the
 * sound library. Music needs OpenMusic before PlayMusic, which does nothing while no file is open;
 * LoopMusic is then called repeatedly to notice the end and start again. Effects use the library
 * only once InitBass has succeeded, and a sample is then looked up in the cache before it is
 * loaded.
 */
#include "engine/render/sound_player.h"

#include <cstdio>
#include <vector>

#include "engine/core/engine_host.h"
#include "engine/render/sound_library.h"
#include "engine/script/resource_manager.h"
#include "platform/kernel/file.h"
#include "platform/kernel/module.h"
#include "platform/winmm/winmm.h"

SoundPlayer::SoundPlayer(SoundLibrary* library) : library_(library) {}

SoundLibrary& SoundPlayer::Library() const {
  // Resolved on each call, so the constructor does not create the resource manager.
  return library_ ? *library_ : ResourceManager::GetInstance()->GetSoundLibrary();
}

// All commands share answer_, so a reply must be read before the next command is sent.
DWORD SoundPlayer::Mci(const std::string& command) {
  return ::mciSendStringA(command.c_str(), answer_, sizeof(answer_), nullptr);
}

void SoundPlayer::OpenMusic(const char* name) {
  if (open_) CloseMusic();
  musicPath_ = prefix_ + (name ? name : "");
  // Shortened in place when the short form fits; a longer path stays whole.
  std::vector<char> shortPath(musicPath_.size() + 1);
  DWORD n = ::GetShortPathNameA(musicPath_.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
  // On success n excludes the terminator; 0 means failure, and a value not below the buffer size
  // is the room needed.
  if (n > 0 && n < shortPath.size()) musicPath_.assign(shortPath.data(), n);
  if (open_) return;
  Mci("open " + musicPath_);
  Mci("status " + musicPath_ + " length");
  open_ = TRUE;
}

void SoundPlayer::PlayMusic() {
  if (!open_) return;
  Mci("play " + musicPath_);
  playing_ = TRUE;
  loop_ = TRUE;
  loopCountdown_ = kLoopCheckInterval;
}

void SoundPlayer::CloseMusic() {
  if (!open_) return;
  Mci("close " + musicPath_);
  playing_ = open_ = loop_ = FALSE;
}

void SoundPlayer::SeekMusicStart() { Mci("seek " + musicPath_ + " to start"); }

void SoundPlayer::LoopMusic() {
  if (!playing_ || !loop_) return;
  if (loopCountdown_ > 0) {
    --loopCountdown_;
    return;
  }
  // Reloaded before asking, so a mode other than "stopped" also waits another 100 calls.
  loopCountdown_ = kLoopCheckInterval;
  lastResult_ = Mci("status " + musicPath_ + " mode");
  if (std::string(answer_) == "stopped") {
    playing_ = FALSE;
    // "play" goes on from the current position, which is the end of a finished file, so the rewind
    // comes first.
    SeekMusicStart();
    PlayMusic();
  }
}

HMODULE SoundPlayer::InitBass() {
  EngineHost* host = ResourceManager::GetInstance()->GetHost();
  HMODULE module = Library().LoadBass(host ? host->GetMainWindow() : nullptr);
  if (module) useBass_ = TRUE;
  return module;
}

DWORD SoundPlayer::GetSample(const char* name) {
  DWORD sample = Library().FindSample(name);
  return sample ? sample : Library().LoadSample(name);
}

void SoundPlayer::PlaySample(DWORD sample) {
  // 0 is what GetSample passes on when neither cache nor load gave a sample.
  if (!sample) return;
  const SoundLibraryApi* api = Library().GetApi();
  if (!api) return;
  if (Library().GetSoundFlags() & SOUND_LIBRARY_OLD) {
    if (api->SamplePlayEx) api->SamplePlayEx(sample, 0, -1, volume_, -101, -1);
  } else if (api->ChannelPlay && api->SampleGetChannel) {
    api->ChannelPlay(api->SampleGetChannel(sample, 0), 1);
  }
}

void SoundPlayer::PlayEffectName(const char* name) {
  if (!name) return;
  if (useBass_) return PlaySample(GetSample((prefix_ + name).c_str()));
  ::sndPlaySoundA(name, SND_FILENAME | SND_NOSTOP | SND_ASYNC);
}

void SoundPlayer::PlayEffectFile(const char* path) {
  if (!path) return;
  if (useBass_) return PlaySample(GetSample(path));
  ::sndPlaySoundA(path, SND_FILENAME | SND_NOSTOP | SND_ASYNC);
}

void SoundPlayer::PlayEffectId(UINT id, const char* type) {
  if (useBass_) {
    char cacheName[512];
    // Resource sounds have no file name, so one is made up as the cache key: id 7 with type "WAVE"
    // gives "系统音效7WAVE.sound".
    std::snprintf(cacheName, sizeof(cacheName), "系统音效%u%s%s", id, type ? type : "", ".sound");
    DWORD sample = Library().FindSample(cacheName);
    if (!sample) sample = Library().LoadResourceSample(id, cacheName, type);
    return PlaySample(sample);
  }
  ::PlaySoundA(MAKEINTRESOURCEA(id), ::GetModuleHandleA(nullptr), SND_RESOURCE | SND_NOSTOP | SND_ASYNC);
}
