// Doubles for the trustee tests: a variant table whose turn clock, operation
// buttons, claim tests and moves are plain fields and recorded calls, in the
// live engine pane of a main frame, so its timers run on the manual clock.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/connection/mj_game_connection.h"
#include "client/frame/game_frame.h"
#include "client/panes/engine_table_view.h"
#include "engine/core/control.h"
#include "rules/claims.h"
#include "rules/tiles.h"
#include "table/mahjong_variant_table.h"
#include "tests/table/table_doubles.h"

namespace trustee_test {

// Tile id of a code's copy (0-3; a flower code has one copy), -1 for none.
inline int Id(int code, int copy = 0) {
  // The copy count drops on a matching code alone, because && skips the decrement otherwise. Id(5,
  // 2) thus passes over two tiles of code 5 and returns the third; a copy number beyond the last
  // match ends in -1.
  for (int id = 0; id <= kMaxTileId; ++id)
    if (TileCode(id, 0) == code && copy-- == 0) return id;
  return -1;
}

// Moves, commands and clock writes append a line to calls, and tests compare that list whole, so
// both order and arguments count. The answers the engine asks for come from the public fields.
// Tests of a base implementation that is overridden here have to call it qualified, as in
// table.MahjongTableGame::AutoPlayStep().
class RobotTable : public MahjongVariantTable {
 public:
  std::vector<std::string> calls;
  std::set<int> jokers;
  // The turn clock.
  int seconds = 0, pointTo = 0, pending = PendingOp::OP_NONE, claimWindow = 0, countdown = 1;
  // Answers of the moves.
  int chiResult = 1, kongResult = 1, addedKongResult = 1, chowTile = -1;
  // Indexed by the OperateButton value, 1 to 5; element 0 is never handed out by GetOperateButton.
  Control buttons[6];

  RobotTable() {
    for (Control& c : buttons) c.slots = std::make_unique<ControlSlot[]>(30);
  }
  void Rec(const std::string& s) { calls.push_back(s); }
  void Rec(const std::string& s, long long v) { calls.push_back(s + " " + std::to_string(v)); }

  // The buttons that answer clicks; the others are not clickable.
  void Offer(std::initializer_list<int> clickable) {
    // Each offer replaces the one before it: the click messages are cleared on all six controls
    // first, and a message other than 0 is what makes a button clickable.
    for (Control& c : buttons) c.slots[IE_CLICK].message = 0;
    for (int b : clickable) buttons[b].slots[IE_CLICK].message = 210020 + b;
  }
  void SetTrustee(int v) { m_nTrustee = v; }
  // A right-button drag of the local hand's record source, running.
  void Dragging(int source) {
    // Only the drag state is filled in; the record itself stays in its place, as the code that
    // ends the drag is what moves it.
    const TileRecord& r = Places().hands[3][source];
    m_dragState[DRAG_FACE] = r.nFace;
    m_dragState[DRAG_SOURCE] = source;
    m_dragState[DRAG_X] = r.nX;
    m_dragState[DRAG_RUNNING] = 1;
    m_dragState[DRAG_DONE] = 0;
  }
  void SetKanPaiButton(UINT id) { m_nKanPaiButton = id; }
  void SetDeferred(int v) { m_bDeferredClaim = v; }
  int Deferred() const { return m_bDeferredClaim; }
  // With a delay of 2, a count of 1 makes the next AutoPlayStep act, while a count of 0 makes it
  // wait for the one after.
  void SetSteps(int delay, int count) {
    m_nRobotStepDelay = delay;
    m_nRobotSteps = count;
  }
  void SetWeights(int shape, int jiang, int pung, int shun, int use) {
    // Weights without a parameter here, such as W_7DUI, become 0, so they can't add to a score the
    // test works out by hand.
    std::fill(std::begin(m_robotWeights), std::end(m_robotWeights), 0);
    m_robotWeights[W_SHAPE] = shape;
    m_robotWeights[W_JIANG] = jiang;
    m_robotWeights[W_PNPN] = pung;
    m_robotWeights[W_SHUN] = shun;
    m_robotWeights[W_USE] = use;
  }
  void ClearPlaces() { Places() = TileAreas{}; }
  // Local hand: place 0 the drawn tile (-1: none), then the standing tiles.
  void Hand(int drawn, std::initializer_list<int> standing) {
    // Just the standing records are emptied. A shorter hand leaves no tile of a longer one behind,
    // and records without bStand stay as they are; ClearPlaces is the call that wipes the whole
    // table.
    TileRecord* h = Places().hands[3];
    for (int i = 0; i < kHandPlaces; ++i)
      if (h[i].bStand) h[i] = TileRecord{};
    if (drawn >= 0) Stand(0, drawn);
    // Standing tiles start at place 1 even without a drawn tile, so place 0 then stays empty.
    int i = 1;
    for (int t : standing) Stand(i++, t);
  }
  void Stand(int index, int tile) {
    TileRecord& r = Places().hands[3][index];
    // Starting from a fresh record drops marks such as bDimmed and bRaised, so a test must set
    // those after it places the tile.
    r = TileRecord{};
    r.nFace = tile;
    r.bUsed = r.bStand = 1;
  }
  void Laid(int seat, int index, int tile, int meld) {
    TileRecord& r = Places().hands[seat][index];
    r = TileRecord{};
    r.nFace = tile;
    r.bUsed = 1;
    r.nMeld = meld;
  }
  void Discard(int seat, int index, int tile, int show = SHOW_FACE) {
    TileRecord& r = Places().discards[seat][index];
    r.nFace = tile;
    r.bUsed = 1;
    r.nShow = show;
  }

  // Claim tests and tile lists.
  int IsJoker(int tile) override { return jokers.count(tile) ? 1 : 0; }
  int IsFlower(int tile) override { return IsFlowerTile(tile, -1, -1, 0) ? 1 : 0; }
  // The pairs come from the real claim rules, over a hand array of 32 places, so the robot's chow
  // choice is tested against those rules and not a canned answer.
  int HasChow(const int* hand, int tile, int* out) override {
    return (FindChowPairs(hand, 32, tile, -1, -1, 0, out, 32) & CLAIM_CHOW) ? 1 : 0;
  }
  int GetChowOfferTile() override { return chowTile; }
  // Writes at most three ids and leaves the rest of out untouched; for a flower, whose code has
  // one copy, it writes nothing.
  void GetOtherCopies(int tile, int* out) override {
    int n = 0;
    for (int id = 0; id <= kMaxTileId && n < 3; ++id)
      if (id != tile && TileCode(id, 0) == TileCode(tile, 0)) out[n++] = id;
  }
  // Searches all hand records of the seat, laid melds included, and returns the first used one
  // with this very tile id.
  int FindHandTile(int seat, int tile) override {
    for (int i = 0; i < GetHandRecordCount(); ++i)
      if (Places().hands[seat][i].bUsed && Places().hands[seat][i].nFace == tile) return i;
    return -1;
  }

  // The turn clock.
  int GetClockSeconds() override { return seconds; }
  void SetClockSeconds(int s) override {
    seconds = s;
    Rec("SetClockSeconds", s);
  }
  // Not recorded, so the call lists of the tick tests show no entry for the decrement itself.
  void DecClockSeconds() override { --seconds; }
  int IsCountdownSoundOn() override { return countdown; }
  void SetCountdownSound(int on) override {
    countdown = on;
    Rec("SetCountdownSound", on);
  }
  int QX_GetPointTo() override { return pointTo; }
  int IsClaimWindowOpen() override { return claimWindow; }
  int GetPendingOperation() override { return pending; }
  void SetPendingOperation(int op) override {
    pending = op;
    Rec("SetPendingOperation", op);
  }
  // Does the same as SetPendingOperation but under its own name, so a test can tell which of the
  // two the table used.
  void StorePendingOperation(int op) override {
    pending = op;
    Rec("StorePendingOperation", op);
  }
  void DrawTurnClock() override { Rec("DrawTurnClock"); }
  Control* GetOperateButton(int b) override { return b >= 1 && b <= 5 ? &buttons[b] : nullptr; }
  // Derived from the pending operation instead of the button's picture, so no sprites are needed.
  BOOL IsOperateButtonCancelled(int b) override {
    return (b == OperateButton::CHI && pending == PendingOp::OP_CHI) ||
           (b == OperateButton::KONG && pending == PendingOp::OP_KONG);
  }

  // Commands: the kong and chi buttons open and close their choice.
  void OnCmdHu() override { Rec("OnCmdHu"); }
  void OnCmdPeng() override { Rec("OnCmdPeng"); }
  void OnCmdPass() override { Rec("OnCmdPass"); }
  void OnCmdKong() override {
    Rec("OnCmdKong");
    // The choice toggles only on our own turn with a drawn tile. A kong on another's discard is
    // just recorded and leaves pending alone.
    if (pointTo == 6 && HasDrawnTile(3)) pending = pending == PendingOp::OP_KONG ? 0 : PendingOp::OP_KONG;
  }
  void OnCmdChi() override {
    Rec("OnCmdChi");
    // Opening hides kong and pass; closing shows the pass again.
    pending = pending == PendingOp::OP_CHI ? 0 : PendingOp::OP_CHI;
    buttons[OperateButton::PASS].slots[IE_CLICK].message = pending ? 0 : 210027;
    // Closing the choice does not bring the kong back, so a robot that gives up a chow finds the
    // pass but no kong.
    if (pending) buttons[OperateButton::KONG].slots[IE_CLICK].message = 0;
  }
  void OnCmdTrustee() override {
    Rec("OnCmdTrustee");
    m_nTrustee = 3;
  }
  void HideOperateBar(int show) override { Rec("HideOperateBar", show); }
  void ClearSelectionMarks() override { Rec("ClearSelectionMarks"); }
  void LayoutSeat(int seat) override { Rec("LayoutSeat", seat); }
  void PlayWaveResource(UINT id, UINT flags) override { Rec("Wave " + std::to_string(id) + "/" + std::to_string(flags)); }

  // Moves and requests.
  BOOL DoHu() override {
    Rec("DoHu");
    return TRUE;
  }
  int DoPeng() override {
    Rec("DoPeng");
    return 1;
  }
  int DoChi() override {
    // The raised places become part of the entry: "DoChi 2 3" shows which two tiles were lifted,
    // and a bare "DoChi" that none was.
    std::string raised;
    for (int i = 0; i < GetHandSize(); ++i)
      if (Places().hands[3][i].bRaised) raised += " " + std::to_string(i);
    Rec("DoChi" + raised);
    return chiResult;
  }
  int DoExposedKong() override {
    Rec("DoExposedKong");
    return 1;
  }
  int DoConcealedKong(int tile) override {
    Rec("DoConcealedKong", tile);
    // A kong that succeeds ends the open choice; with kongResult 0 the choice stays open for the
    // caller to close.
    if (kongResult) pending = PendingOp::OP_NONE;
    return kongResult;
  }
  int DoAddedKong(int tile) override {
    Rec("DoAddedKong", tile);
    if (addedKongResult) pending = PendingOp::OP_NONE;
    return addedKongResult;
  }
  int DoDiscard(int index) override {
    Rec("DoDiscard", index);
    return 1;
  }
  int DoReplaceFlower(int index) override {
    Rec("DoReplaceFlower", index);
    return 1;
  }
  int DoDraw() override {
    Rec("DoDraw");
    return 1;
  }
  BOOL RequestAutoDraw() override {
    Rec("RequestAutoDraw");
    return TRUE;
  }
  BOOL RequestAutoDiscard() override {
    Rec("RequestAutoDiscard");
    return TRUE;
  }
};

// A connection that counts the idle reports instead of sending them.
class IdleConnection : public CMJGameConnection {
 public:
  int reports = 0;
  BOOL ReportIdle() override {
    ++reports;
    return TRUE;
  }
};

// The main frame, reduced to its table pane.
class PaneFrame : public CGameFrameWnd {
 public:
  // Null until a test sets it; the frame does not own the pane.
  CWnd* pane = nullptr;
  CWnd* GetTableView() override { return pane; }
};

}  // namespace trustee_test
