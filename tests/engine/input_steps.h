// Scripted input for tests of an engine pane on the headless display: each
// step is what a user does, given as text so a test reads as a table.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/user/testing.h"

namespace enginetest {

// One step: "move x,y" (pane coordinates), "out" (off the pane), "ldown",
// "lup", "rdown", "rup", "mdown", "mup", "wheel d", "keydown k", "keyup k",
// "wait ms". Buttons and the wheel act where the cursor is; the queue is
// drained after each step.
inline void InputStep(HWND pane, POINT paneAt, const std::string& step) {
  namespace pt = platform::testing;
  std::istringstream in(step);
  std::string verb;
  in >> verb;
  POINT p;
  GetCursorPos(&p);
  if (verb == "move") {
    int x, y;
    char comma;
    in >> x >> comma >> y;
    pt::MouseMove(paneAt.x + x, paneAt.y + y);
  } else if (verb == "out") {
    pt::MouseMove(1000, 750);
  } else if (verb == "ldown" || verb == "lup" || verb == "rdown" || verb == "rup" || verb == "mdown" ||
             verb == "mup") {
    using platform::input::Button;
    Button b = verb[0] == 'l' ? Button::Left : verb[0] == 'r' ? Button::Right
                                                               : Button::Middle;
    if (verb.substr(1) == "down")
      pt::MouseDown(p.x, p.y, b);
    else
      pt::MouseUp(p.x, p.y, b);
  } else if (verb == "wheel") {
    int d;
    in >> d;
    pt::Wheel(d, p.x, p.y);
  } else if (verb == "keydown" || verb == "keyup") {
    UINT k;
    in >> k;
    pt::InjectInput(pane, verb == "keydown" ? WM_KEYDOWN : WM_KEYUP, k, 1);
  } else if (verb == "wait") {
    DWORD ms;
    in >> ms;
    pt::RunFor(ms);
  } else {
    FAIL() << "unknown step " << step;
  }
  pt::RunUntilIdle();
}

}  // namespace enginetest
