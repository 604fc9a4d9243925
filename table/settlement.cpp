/*
 * Turns the result of one hand into a list of positioned and coloured texts, without drawing
 * anything or keeping any state. Layout walks the four columns and asks Mark for the word under
 * each name and FanName for the name of each fan, both read from the same record. Its caller fills
 * the seat records and People first, then draws the texts in the order of the list.
 */
#include "table/settlement.h"

#include <cstdlib>
#include <cstring>

#include "strings/string_helpers.h"

namespace settlement {

namespace {

constexpr int kNoWinner = 2;

CString Points(const char* format, long long value) {
  CString s;
  s.Format(format, value);
  return s;
}

// The column's mark; each rule that applies replaces the one before.
CString Mark(const GameResultRecord& r, int c, const People& people) {
  CString mark;
  const bool winner = r.nWinner[c] > 0;
  const bool drawn = r.nResultFlags == kNoWinner;
  if (winner) mark = r.nPayingSeat == -1 ? "自摸" : "胡";
  if (drawn && !winner) mark = r.nReserved2[c] > 0 ? "听牌" : "流局";  // words 176-179: ready hands
  if (people.liableChair >= 0 && people.liableChair == c) mark = "承包";
  if (r.nPayingSeat == c && !drawn) mark = "承包";
  return mark;
}

}  // namespace

// The fields point into the local copy, so the chosen name leaves as a CString. The copy's extra
// zero byte ends a text that fills the whole record field.
CString FanName(const GameResultRecord& record, int index) {
  char text[sizeof record.szFanNames + 1] = {};
  std::memcpy(text, record.szFanNames, strnlen(record.szFanNames, sizeof record.szFanNames));
  char* fields[kFanCount] = {};
  const int count = SplitString(text, fields, kFanCount, nullptr);
  return index >= 0 && index < count ? CString(fields[index]) : CString();
}

std::vector<Text> Layout(const GameResultRecord& r, const SeatResultRecord seats[4], const People& people) {
  std::vector<Text> out;
  for (int c = 0; c < 4; ++c) {
    const int x = 27 + 130 * c;
    const COLORREF colour = c == people.ownColumn ? kOwnColour : kTextColour;
    auto add = [&](int y, const CString& text) { out.push_back(Text{x, y, colour, text}); };
    CString name;
    name.Format(c == r.nBanker ? "%s(庄)" : "%s", people.names[c].GetString());
    add(120, name);
    const CString mark = Mark(r, c, people);
    if (!mark.IsEmpty()) add(135, mark);
    const SeatResultRecord& seat = seats[c];
    if (r.nWinner[c] > 0) {
      int y = 150;
      for (int f = 0; f < kFanCount; ++f) {
        // The sign picks the form: 8 is a fan of 8 points, -2 a multiplier shown as ×2, and 0
        // leaves the fan out.
        const long long v = seat.nFans[f];
        if (v == 0) continue;
        const CString fan = FanName(r, f);
        CString line;
        if (v > 0)
          line.Format("%s %lld分", fan.GetString(), v);
        else
          line.Format("%s ×%lld", fan.GetString(), -v);
        add(y, line);
        y += 15;
      }
      // The total takes the line after the last fan: three fans at 150, 165 and 180 put it at 195.
      if (seat.nFanTotal > 0) add(y, Points("总计 %lld分", seat.nFanTotal));
    }
    if (seat.nExposedKongPoints != 0) add(245, Points("明杠 %lld分", seat.nExposedKongPoints));
    if (seat.nAddedKongPoints != 0) add(260, Points("补杠 %lld分", seat.nAddedKongPoints));
    if (seat.nConcealedKongPoints != 0) add(275, Points("暗杠 %lld分", seat.nConcealedKongPoints));
    add(295, Points("%lld分", r.nPointChange[c]));
    add(315, Points("%lld两", r.nMoneyChange[c]));
  }
  return out;
}

}  // namespace settlement
