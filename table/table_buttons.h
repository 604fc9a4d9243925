// The table's two button classes: a text button that keeps the advanced
// button's behaviour, and the system bar's tool button, whose hover shows a
// tip named by its user value.
#pragma once

#include "engine/core/widgets.h"

class TableButton : public AdvancedButton {};

class TableToolButton : public TableButton {
 public:
  // Hover (12) posts 210051 with the user value, hover end (13) posts 210052;
  // the rest is the advanced button's.
  INT OnMessage(EngineMessage* message) override;
};
