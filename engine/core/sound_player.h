// The sound player as the engine's frame cycle and teardown use it. The MCI
// and WINMM player fills it in; RecordingSoundPlayer stands in.
#pragma once

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // After every drain of the message queue: restart music that ended.
  virtual void LoopMusic() = 0;
  // Stops music and effects; the player may be used no more.
  virtual void Close() = 0;
};

class RecordingSoundPlayer : public SoundPlayer {
 public:
  void LoopMusic() override { ++loopChecks; }
  void Close() override { ++closes; }
  int loopChecks = 0;
  int closes = 0;
};
