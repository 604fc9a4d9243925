// The robot's play of the local seat: which command a step presses, which tile
// it discards, and the weights that rank the hands it could keep.
#include <algorithm>
#include <climits>

#include "client/app/game_app_base.h"
#include "engine/core/control.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "engine/render/kind_data.h"
#include "rules/tiles.h"
#include "table/mahjong_variant_table.h"

namespace {

// Codes of this variant's faces; the counting arrays hold exactly these.
constexpr int kCodeSlots = 49;
// The tens digit of a code picks its suit slot. The highest countable code is 48 and 48 / 10 is 4,
// so five slots are enough.
constexpr int kSuitSlots = 5;
constexpr int kLocal = 3;

// Every index into the counting arrays passes this test first. It turns away code 0 and anything
// past the last slot.
bool CountableCode(int code) { return code >= 1 && code < kCodeSlots; }
bool ValidTile(int tile) { return tile >= 0 && tile <= kMaxTileId; }
int Bounded(int n) { return std::clamp(n, 0, kHandPlaces); }

}  // namespace

// ---- the buttons the robot reads ---------------------------------------------------------

BOOL MahjongTableGame::IsOperateButtonClickable(int button) {
  const Control* control = GetOperateButton(button);
  return control && control->IsClickable();
}

BOOL MahjongTableGame::IsOperateButtonCancelled(int button) {
  const Control* control = GetOperateButton(button);
  Entity* entity = control ? control->entity : nullptr;
  const PictureData* picture = entity ? PictureEntity(*entity).Data() : nullptr;
  // The button's state is read from its picture: the cancelled look is the cell five widths along
  // the strip, so a width of 60 needs sourceX 300. The width test keeps an empty picture, where 0
  // equals 5 * 0, from matching.
  return picture && picture->width > 0 && picture->sourceX == 5 * picture->width;
}

// ---- a robot step --------------------------------------------------------------------------

// The plain table's robot: it only passes, or discards its first tile that is not a joker.
void MahjongTableGame::AutoPlayStep() {
  CGameAppBase* app = GetGameAppBase();
  if (!app || app->IsLookOn()) return;
  // Seat p is direction 2p, so 6 is the local seat 3. Off turn the step goes on only while a pass
  // can be pressed.
  if (QX_GetPointTo() != 6 && !IsOperateButtonClickable(OperateButton::PASS)) return;
  // With a delay of 3, two eligible calls return here and the third acts. Calls stopped by the
  // checks above neither advance nor reset the count.
  if (++m_nRobotSteps < m_nRobotStepDelay) return;
  m_nRobotSteps = 0;
  if (IsOperateButtonClickable(OperateButton::PASS)) {
    OnCmdPass();
    return;
  }
  if (!HasDrawnTile(kLocal)) return;
  const int size = Bounded(GetHandSize());
  for (int i = 0; i < size; ++i) {
    const TileRecord& r = m_places.hands[kLocal][i];
    if (!r.bStand || !r.bUsed || IsJoker(r.nFace)) continue;
    if (IsFlower(r.nFace))
      DoReplaceFlower(i);
    else
      DoDiscard(i);
    return;
  }
}

// Tries the commands in a fixed order: hu, a kong offered together with a pass, pung, a kong on
// the own turn, chow, pass and last the discard. The pass has to follow the claims, or it would
// give them up untried.
void MahjongVariantTable::AutoPlayStep() {
  CGameAppBase* app = GetGameAppBase();
  if (!app || app->IsLookOn()) return;
  if (QX_GetPointTo() != 6 && !IsOperateButtonClickable(OperateButton::PASS)) return;
  if (++m_nRobotSteps < m_nRobotStepDelay) return;
  m_nRobotSteps = 0;

  if (IsOperateButtonClickable(OperateButton::HU)) {
    OnCmdHu();
    return;
  }
  if (IsOperateButtonClickable(OperateButton::KONG) && IsOperateButtonClickable(OperateButton::PASS)) {
    OnCmdKong();
    return;
  }
  if (IsOperateButtonClickable(OperateButton::PENG)) {
    OnCmdPeng();
    return;
  }
  if (IsOperateButtonClickable(OperateButton::KONG) && HasDrawnTile(kLocal)) {
    OnCmdKong();
    // A kong it cannot form closes the choice again, so the turn still ends in a discard.
    if (!RobotKong() && GetPendingOperation() == PendingOp::OP_KONG) OnCmdKong();
  }
  // This test must precede the next one, which would accept the button in either state. A button
  // in its cancelled picture is pressed once and the step ends without looking for a pair.
  if (IsOperateButtonClickable(OperateButton::CHI) && IsOperateButtonCancelled(OperateButton::CHI)) {
    OnCmdChi();
    return;
  }
  if (IsOperateButtonClickable(OperateButton::CHI)) {
    OnCmdChi();
    if (RobotChow()) return;
    // No pair makes the chow: close the choice, which offers the pass again.
    if (GetPendingOperation() == PendingOp::OP_CHI) OnCmdChi();
  }
  if (IsOperateButtonClickable(OperateButton::PASS)) {
    OnCmdPass();
    return;
  }
  if (!HasDrawnTile(kLocal)) return;
  // The index is negative when the hand holds no candidate, for example when only jokers stand.
  const int index = ChooseDiscard();
  if (index < 0) return;
  if (IsFlower(m_places.hands[kLocal][index].nFace))
    DoReplaceFlower(index);
  else
    DoDiscard(index);
}

// The kong choice is open: the last tile left undimmed names the kong.
BOOL MahjongVariantTable::RobotKong() {
  TileRecord* hand = m_places.hands[kLocal];
  const int size = Bounded(GetHandSize());
  int last = -1;
  for (int i = 0; i < size; ++i)
    if (hand[i].bStand && hand[i].bUsed && !hand[i].bDimmed) last = i;
  if (last < 0) return FALSE;
  const int tile = hand[last].nFace;
  int copies[kOtherCopies];
  GetOtherCopies(tile, copies);
  // One other copy is enough to tell the kongs apart: without a meld mark it leads to a concealed
  // kong, inside a pung to an added one. Any other meld gives FALSE, and the caller then closes
  // the choice.
  const int found = copies[0] >= 0 ? FindHandTile(kLocal, copies[0]) : -1;
  if (found < 0 || found >= kHandPlaces) return FALSE;
  if (hand[found].nMeld == 0) return DoConcealedKong(tile) != 0;
  if (hand[found].nMeld == TileMeld::MELD_PENG) return DoAddedKong(tile) != 0;
  return FALSE;
}

// The chow choice is open: the first pair of free standing tiles that makes
// the chow with the offered tile is raised and taken.
BOOL MahjongVariantTable::RobotChow() {
  TileRecord* hand = m_places.hands[kLocal];
  const int size = Bounded(GetHandSize());
  const int offered = GetChowOfferTile();
  auto free = [](const TileRecord& r) { return r.bStand && r.bUsed && !r.bDimmed; };
  for (int i = 0; i < size; ++i) {
    if (!free(hand[i])) continue;
    for (int j = i + 1; j < size; ++j) {
      if (!free(hand[j])) continue;
      // Both tiles must be raised before the selection is read back, and exactly two faces must
      // come out. A pair that fails is lowered again so that it cannot count in the next try; a
      // pair that fits is still raised when DoChi runs.
      hand[i].bRaised = 1;
      hand[j].bRaised = 1;
      int pair[kHandPlaces], out[kHandPlaces];
      std::fill(std::begin(pair), std::end(pair), -1);
      std::fill(std::begin(out), std::end(out), -1);
      if (GetSelectedLocalFaces(pair) == 2 && HasChow(pair, offered, out)) {
        DoChi();
        return TRUE;
      }
      hand[i].bRaised = 0;
      hand[j].bRaised = 0;
    }
  }
  return FALSE;
}

// ---- the discard choice ----------------------------------------------------------------

void MahjongVariantTable::LoadAIWeights() {
  struct Key {
    const char* name;
    int which;
    int fallback;
  };
  static constexpr Key kKeys[] = {{"weight_shape", W_SHAPE, 1},      {"weight_Shun", W_SHUN, 50},
                                  {"weight_Jiang", W_JIANG, 100},    {"weight_PnPn", W_PNPN, 200},
                                  {"weight_Gang", W_GANG, 205},      {"weight_258Jiang", W_258JIANG, 20},
                                  {"weight_258", W_258, 100},        {"weight_Feng", W_FENG, 100},
                                  {"weight_7dui", W_7DUI, 200},      {"weight_use", W_USE, 5}};
  CGameAppBase* app = GetGameAppBase();
  const CString ini = app ? app->GetIniPath() : CString();
  // A key absent from the AI section takes its fallback, so weight_Shun becomes 50.
  for (const Key& k : kKeys)
    m_robotWeights[k.which] = static_cast<int>(::GetPrivateProfileIntA("AI", k.name, k.fallback, ini));
}

// Scores, for each candidate, the hand that would be left without it, and returns the place of the
// tile to give up. Flowers are not filtered out, which is why the caller checks for one.
int MahjongVariantTable::ChooseDiscard() {
  const int size = Bounded(GetHandSize());
  const int records = Bounded(GetHandRecordCount());
  const TileRecord* local = m_places.hands[kLocal];

  int hand[kHandPlaces];
  std::fill(std::begin(hand), std::end(hand), -1);
  for (int i = 0; i < size; ++i) {
    const TileRecord& r = local[i];
    // Entries keep their place numbers and skipped places stay -1, so an index into this copy is
    // also the place that is returned.
    if (r.bStand && r.bUsed && ValidTile(r.nFace) && !IsJoker(r.nFace)) hand[i] = r.nFace;
  }

  // Only faces of this variant are counted: hidden, empty and foreign ids
  // from other seats' places have no slot.
  int seen[kCodeSlots] = {};
  auto see = [&seen](int tile) {
    const int code = TileCode(tile, 0);
    if (CountableCode(code)) ++seen[code];
  };
  for (int chair = 0; chair < kTableSeats; ++chair) {
    const int seat = ChairToSeat(chair);
    if (seat < 0 || seat >= kTableSeats) continue;
    for (const TileRecord& r : m_places.discards[seat])
      if (r.bUsed && r.nShow == SHOW_FACE) see(r.nFace);
    // Melds are laid from the last record downward, so this scan covers the record count and not
    // just the hand size.
    for (int i = 0; i < records; ++i) {
      const TileRecord& r = m_places.hands[seat][i];
      if (r.bUsed && !r.bStand) see(r.nFace);
    }
  }
  int meldSuits[kSuitSlots] = {};
  for (int i = 0; i < records; ++i) {
    const TileRecord& r = local[i];
    if (!r.bUsed) continue;
    if (r.bStand) {
      // Only standing tiles are added here, because the loop over the chairs has already counted
      // the local melds. Counting those again would make live tiles look exhausted.
      see(r.nFace);
    } else {
      const int code = TileCode(r.nFace, 0);
      if (CountableCode(code)) ++meldSuits[code / 10];
    }
  }
  int remaining[kCodeSlots];
  // Two copies in the own hand and one among the discards leave 4 - 3 = 1 unseen. The candidate
  // itself stays counted as seen, so one table serves all candidates.
  for (int code = 0; code < kCodeSlots; ++code) remaining[code] = 4 - seen[code];

  // The best score wins, the lowest place among equals; when nothing scores
  // above 0 the first candidate goes, so a joker is never discarded.
  int best = -1, bestScore = 0, first = -1;
  for (int i = 0; i < size; ++i) {
    if (hand[i] == -1) continue;
    if (first < 0) first = i;
    const int score = ScoreDiscard(hand, remaining, meldSuits, i);
    if (score > bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best >= 0 ? best : first;
}

// Adds up pairs, triplets, runs, two-tile starts of runs and a suit bonus for the hand without the
// tile at index. The steps share the codes counts and use them up, so their order affects the
// score.
int MahjongVariantTable::ScoreDiscard(const int* hand, const int* remaining, const int* meldSuits, int index) {
  if (!hand || !remaining || !meldSuits) return 0;
  const int size = Bounded(GetHandSize());
  // The weights come from a settings file and may be large, so the sums run in 64 bits and are
  // clamped to int at the end.
  const long long wShape = m_robotWeights[W_SHAPE], wJiang = m_robotWeights[W_JIANG];
  const long long wPung = m_robotWeights[W_PNPN], wShun = m_robotWeights[W_SHUN], wUse = m_robotWeights[W_USE];

  int exposed = 0, lastSuit = -1;
  for (int s = 0; s < kSuitSlots; ++s)
    if (meldSuits[s] != 0) {
      ++exposed;
      // lastSuit is used only when exactly one suit is exposed, so it does not matter which one
      // stays here when there are more.
      lastSuit = s;
    }

  int codes[kCodeSlots] = {};
  int suits[kSuitSlots] = {};
  for (int i = 0; i < size; ++i) {
    if (i == index || hand[i] == -1) continue;
    const int code = TileCode(hand[i], 0);
    if (!CountableCode(code)) continue;
    ++codes[code];
    ++suits[code / 10];
  }
  long long bonus = 0;
  for (int i = 0; i < size; ++i) {
    if (i == index || hand[i] == -1) continue;
    const int code = TileCode(hand[i], 0);
    if (!CountableCode(code)) continue;
    // Each tile adds the size of its suit, so a suit counts by its square: at weight 1, five tiles
    // of one suit give 25, but a split of three and two gives 9 + 4 = 13. Once two suits are
    // exposed there is no bonus.
    if (exposed == 0 || (exposed == 1 && code / 10 == lastSuit)) bonus += suits[code / 10] * wShape;
  }

  long long score = 0;
  int pairs = 0, live = 0;
  for (int code = 1; code < kCodeSlots; ++code)
    if (codes[code] == 2) {
      ++pairs;
      if (remaining[code] > 0) ++live;
    }
  if (pairs >= 1) {
    // One pair is set aside as the hand's pair, a dead one if there is any. With the fallback
    // weights, three live pairs give (5 + 100) * 2 + 100 = 310, and so do two live pairs and a
    // dead one. The pairs stay in codes, so the runs below may still use them.
    if (live == pairs) --live;
    score = (wUse + wJiang) * live + wJiang;
  }
  for (int code = 1; code < kCodeSlots; ++code)
    if (codes[code] == 3) {
      // A triplet is taken out so that no run uses its tiles again. Four copies do not match the
      // test and stay available for runs.
      codes[code] = 0;
      score += wPung + (remaining[code] > 0 ? wUse : 0);
    }
  // Whole runs go before the two-tile starts, which would otherwise break them up. Starts end at
  // 30, so codes from 31 up never begin a run. Codes 12, 13 and 14 give 2 * 50 = 100 at the
  // fallback weight.
  for (int i = 0; i <= 30; ++i)
    while (codes[i] && codes[i + 1] && codes[i + 2]) {
      --codes[i];
      --codes[i + 1];
      --codes[i + 2];
      score += 2 * wShun;
    }
  // Two neighbours count half a run while the tile above them is still unseen: 12 and 13 give 50
  // if a 14 remains, otherwise nothing.
  for (int i = 0; i <= 30; ++i)
    while (codes[i] && codes[i + 1] && remaining[i + 2] > 0) {
      --codes[i];
      --codes[i + 1];
      score += wShun;
    }
  score += bonus;
  return static_cast<int>(std::clamp<long long>(score, INT_MIN, INT_MAX));
}
