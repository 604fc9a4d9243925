// The sound player as the engine's frame cycle and teardown use it (the class
// itself is engine/render/sound_player.h); RecordingSoundPlayer counts the
// calls instead of playing.
#pragma once

#include "engine/render/sound_player.h"

class RecordingSoundPlayer : public SoundPlayer {
 public:
  void LoopMusic() override { ++loopChecks; }
  void CloseMusic() override { ++closes; }
  void DisableBass() override { ++bassDisabled; }
  int loopChecks = 0;
  int closes = 0;
  int bassDisabled = 0;
};
