// The settlement panel's texts: a pure layout of one result over four
// columns, which the table draws onto its panel.
#pragma once

#include <vector>

#include "platform/mfc/afx.h"
#include "rules/records.h"

namespace settlement {

constexpr int kPanelWidth = 566, kPanelHeight = 383;
constexpr COLORREF kOwnColour = 0xFF8000, kTextColour = 0xFFFFFF;

struct Text {
  int x = 0, y = 0;
  COLORREF colour = kTextColour;
  CString text;
};

// Who sits where, as the application knows it.
struct People {
  CString names[4];
  int ownColumn = -1;    // the own chair, -1 for a looker-on
  int liableChair = -1;  // the chair of the user word 174 names, -1 for none
};

// The fan name of `index` in the record's text: the names between '|' inside
// its 256 bytes (a missing NUL ends the text there), empty when there is none.
CString FanName(const GameResultRecord& record, int index);

// Every text of the panel in drawing order: per column name, mark, fans and
// total, kongs, points and silver.
std::vector<Text> Layout(const GameResultRecord& record, const SeatResultRecord seats[4], const People& people);

}  // namespace settlement
