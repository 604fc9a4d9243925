// Background music through the MCI string commands (one file, looped) and
// sound effects through WINMM or, when it is started, the sound library with
// its sample cache.
#pragma once

#include <string>

#include "platform/types.h"

class SoundLibrary;

class SoundPlayer {
 public:
  static constexpr INT kLoopCheckInterval = 100;

  // `library` null: the resource manager's.
  explicit SoundPlayer(SoundLibrary* library = nullptr);
  virtual ~SoundPlayer() = default;

  // Prefix of music and effect names; any length.
  void SetDirectory(const char* prefix) { prefix_ = prefix ? prefix : ""; }
  const std::string& GetDirectory() const { return prefix_; }

  void OpenMusic(const char* name);
  void PlayMusic();
  virtual void CloseMusic();
  void SeekMusicStart();
  // Called after every drain of the engine's queue: every 101st call while
  // music plays asks its mode and restarts it when it has stopped.
  virtual void LoopMusic();

  HMODULE InitBass();
  virtual void DisableBass() { useBass_ = FALSE; }

  virtual void PlayEffectName(const char* name);
  virtual void PlayEffectFile(const char* path);
  virtual void PlayEffectId(UINT id, const char* type);

  BOOL IsOpen() const { return open_; }
  BOOL IsPlaying() const { return playing_; }
  BOOL IsLooping() const { return loop_; }
  BOOL UsesBass() const { return useBass_; }
  const std::string& GetMusicPath() const { return musicPath_; }
  const char* GetAnswer() const { return answer_; }
  DWORD GetLastMciResult() const { return lastResult_; }

 private:
  DWORD Mci(const std::string& command);
  SoundLibrary& Library() const;
  DWORD GetSample(const char* name);
  void PlaySample(DWORD sample);

  SoundLibrary* library_;
  char answer_[260] = {};
  BOOL open_ = FALSE;
  BOOL playing_ = FALSE;
  BOOL loop_ = FALSE;
  INT volume_ = 50;
  INT loopCountdown_ = 0;
  DWORD lastResult_ = 0;
  std::string musicPath_;
  std::string prefix_;
  BOOL useBass_ = FALSE;
};
