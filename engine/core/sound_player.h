// The sound player as the engine's frame cycle and teardown use it. The MCI
// and WINMM player fills it in; RecordingSoundPlayer stands in.
#pragma once

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // After every drain of the message queue: restart music that ended.
  virtual void LoopMusic() = 0;
  // The player's end: the music file closed, effects back on WINMM.
  virtual void CloseMusic() = 0;
  virtual void DisableBass() = 0;
};

class RecordingSoundPlayer : public SoundPlayer {
 public:
  void LoopMusic() override { ++loopChecks; }
  void CloseMusic() override { ++closes; }
  void DisableBass() override { ++bassDisabled; }
  int loopChecks = 0;
  int closes = 0;
  int bassDisabled = 0;
};
