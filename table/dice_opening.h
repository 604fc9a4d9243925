// The dice's tick callbacks and the parameter of the opening's per-seat
// steps, for the table and its tests.
#pragma once

#include <cstdint>

#include "engine/core/actions.h"

// Plays the die's frame sequence; finished when it has ended, leaving the
// last frame on.
INT DiceRollTick(Entity* die, ActionHeader* header, World* world, DWORD now);
// Keeps the die for a second, then hides it.
INT DiceHoldTick(Entity* die, ActionHeader* header, World* world, DWORD now);

// The block a per-seat opening step carries (a message block): the seat
// first, then the hand it belongs to, so a step of an earlier hand does nothing.
struct OpeningStep {
  int32_t seat;
  int32_t generation;
};
