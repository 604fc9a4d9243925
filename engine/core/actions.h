// Timed actions: small records the World runs on every due frame, each with
// its own tick interval, a callback that advances it one tick and a
// completion message. Actions applied with one sequence (Event) id run one
// after another.
#pragma once

#include "engine/core/engine_types.h"

class Entity;
class World;

// 22 numbered words, pointer-sized so that word 17 (a block) and word 20 (a
// message parameter) hold pointers. Callbacks and the code that builds
// actions address the words by number.
struct ActionHeader {
  static constexpr int kWords = 22;
  INT_PTR w[kWords] = {};

  INT Int(int i) const { return static_cast<INT>(w[i]); }
  DWORD Time(int i) const { return static_cast<DWORD>(w[i]); }
  void Set(int i, INT_PTR v) { w[i] = v; }
};

// Word numbers with a fixed meaning.
enum : int {
  AW_LAST_TICK = 0,
  AW_VALUE = 1,  // the callback's own: a duration, a time limit, a count
  AW_START = 2,
  AW_INTERVAL = 3,
  AW_TARGET_X = 4,
  AW_TARGET_Y = 5,
  AW_CALLS = 6,
  AW_BLOCK = 17,
  AW_BLOCK_OWNED = 18,
  AW_MESSAGE = 19,
  AW_PARAMETER = 20,
  AW_MESSAGE_TARGET = 21,
};

// Interval, completion message {id, parameter, target control}; the time
// words take the cached engine time.
ActionHeader MakeActionHeader(DWORD interval, UINT messageId, UINT_PTR parameter, UINT target);

// 0 = go on, nonzero = finished.
using ActionCallback = INT (*)(Entity* target, ActionHeader* header, World* world, DWORD now);

// Record flags.
constexpr UINT AF_DESTROY_TARGET = 1;
constexpr UINT AF_WAITED = 16;
// Command codes (a command record's flags word).
constexpr UINT AC_CANCEL_ENTITY = 512;
constexpr UINT AC_PAUSE = 8192;

struct ApplyRecord {
  UINT id = 0;  // 0: a command, or a record that was cancelled
  UINT flags = 0;
  ActionHeader header;
  Entity* target = nullptr;
  ActionCallback callback = nullptr;
  UINT sequence = 0;
  UINT resumeKey = 0;  // nonzero at application: starts paused
  INT paused = 0;
  UINT level = 2;
  UINT successor = 0;
  // Kept beside the pointer so cancels never read a destroyed entity.
  UINT targetId = 0;
  bool command = false;
  bool done = false;
};

// Entity id in `successor`, level in `level`, mode in `paused`.
ApplyRecord MakeCancelCommand(UINT entityId, UINT level, INT mode);
// Action id in `successor`, key in `resumeKey`.
ApplyRecord MakePauseCommand(UINT actionId, UINT key);

// The callbacks. A callback whose entity has gone finishes.
INT ActMove(Entity* target, ActionHeader* h, World* world, DWORD now);
INT ActFade(Entity* target, ActionHeader* h, World* world, DWORD now);
INT ActResize(Entity* target, ActionHeader* h, World* world, DWORD now);
INT ActWait(Entity* target, ActionHeader* h, World* world, DWORD now);
INT ActNone(Entity* target, ActionHeader* h, World* world, DWORD now);
INT ActCountdown(Entity* target, ActionHeader* h, World* world, DWORD now);
INT ActFrames(Entity* target, ActionHeader* h, World* world, DWORD now);
INT ActParticles(Entity* target, ActionHeader* h, World* world, DWORD now);
