// The opening of a hand: the dice, the deal, the flowers seat by seat, then
// play. Each step posts the message that starts the next one and carries the
// hand it belongs to.
#include "table/dice_opening.h"

#include <algorithm>

#include "client/app/game_app.h"
#include "client/seats/game_info.h"
#include "engine/core/engine_log.h"
#include "engine/core/engine_memory.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "engine/render/kind_data.h"
#include "table/mahjong_table_game.h"

namespace {

// The rolling headers made in RollDice use 60 as well, the same figure as kDieFrameMs.
constexpr int kDieFrames = 9, kDieW = 106, kDieH = 99;
constexpr UINT kDieFrameMs = 60;
constexpr int kDiceLayer = 2, kDiceZ = 5000;
constexpr UINT kDiceDone = 210002, kOpeningFlowers = 210005, kOpeningDone = 210006;
constexpr UINT kFlowerSound = 29103;
constexpr int kFlowerStepMs = 300;

bool ValidSeat(int seat) { return seat >= 0 && seat < kTableSeats; }

}  // namespace

// A tick callback returns 0 to be called again and 1 when it is finished. The first call finds the
// sequence stopped and starts it; as long as Tick gives 1, the die is shown and redrawn.
INT DiceRollTick(Entity* die, ActionHeader* /*header*/, World* /*world*/, DWORD now) {
  if (!die) return 1;
  SequenceEntity sequence(*die);
  SequenceData* data = sequence.Data();
  if (!data) return 1;
  if (!sequence.IsPlaying()) sequence.Play();
  if (sequence.Tick(now) == 1) {
    die->Show();
    die->Commit();
    return 0;
  }
  // The ended sequence still holds the part it showed last.
  if (data->pictureId) data->shown = TRUE;
  die->Commit();
  return 1;
}

// Runs twice. RollDice starts it with an interval of 30, so the first call finds less than 100,
// raises the interval to 1000 and stays on; the second finds 1000 and hides the die. A starting
// interval of 100 or more would hide it at once.
INT DiceHoldTick(Entity* die, ActionHeader* header, World* /*world*/, DWORD /*now*/) {
  if (header->Int(AW_INTERVAL) < 100) {
    header->Set(AW_INTERVAL, 1000);
    return 0;
  }
  if (die) {
    die->Hide();
    die->Commit();
  }
  return 1;
}

// Deletes the entries before the array that points to them. The pointer is then null, so a second
// call returns at once and GetDiceSequence gives null.
void MahjongTableGame::DiceFrames::Free() {
  if (!sequences) return;
  for (int i = 0; i < kDiceSequences; ++i) delete[] sequences[i].entries;
  delete[] sequences;
  sequences = nullptr;
}

// Counts from 1, unlike the array: index 7 gives sequences[6]. An index outside 1 to
// kDiceSequences gives null.
const FrameSequence* MahjongTableGame::GetDiceSequence(int index) const {
  if (!m_diceFrames.sequences || index < 1 || index > kDiceSequences) return nullptr;
  return &m_diceFrames.sequences[index - 1];
}

Entity* MahjongTableGame::GetDie(int die) { return die >= 1 && die <= 4 ? GetEntity(m_dice[die - 1]) : nullptr; }

// The sequences stay the table's: a die that owned one would free it when
// another replaces it, and again when the table frees them all.
void MahjongTableGame::CreateDice() {
  m_diceFrames.Free();
  m_diceFrames.sequences = new FrameSequence[kDiceSequences];
  for (int i = 0; i < kDiceSequences; ++i)
    InitFrameSequence(m_diceFrames.sequences[i], kDieFrames, m_commonPictures[PIC_DICE_FIRST + i], kDieW, kDieH,
                      kDieFrameMs);
  for (int d = 0; d < 4; ++d) {
    // Dice 1 and 3 use the sequences from 0 on, dice 2 and 4 those from 6 on; RollDice picks with
    // the same split.
    FrameSequence* first = &m_diceFrames.sequences[d % 2 == 0 ? 0 : 6];
    Entity* die = CreateSequenceEntity(kDiceLayer, -100, -100, first, 0);
    m_dice[d] = die ? die->GetId() : 0;
    if (!die) continue;
    if (SequenceData* data = SequenceEntity(*die).Data()) data->flags &= ~SEQ_OWNED;
    die->SetSize(kDieW, kDieH);
    die->SetZ(kDiceZ);
  }
  m_diceEvents[0] = NewEvent();
  m_diceEvents[1] = NewEvent();
}

// Detaches the dice before the frames are deleted, since a die entity still there would otherwise
// keep pointers into freed memory. Clearing shown and SEQ_PLAYING stops it from using them.
void MahjongTableGame::FreeDiceFrames() {
  for (int d = 1; d <= 4; ++d) {
    Entity* die = GetDie(d);
    SequenceData* data = die ? SequenceEntity(*die).Data() : nullptr;
    if (!data) continue;
    data->current = data->head = nullptr;
    data->shown = FALSE;
    data->flags &= ~(SEQ_PLAYING | SEQ_OWNED);
  }
  m_diceFrames.Free();
}

void MahjongTableGame::RollDice() {
  int values[4] = {};
  if (CGameInfo* info = GetGameInfo()) info->GetDice(values);
  // A value above 6 would pick a sequence from the wrong group or past the array, so it becomes 0,
  // which counts as no value below.
  for (int d = 0; d < 4; ++d)
    if (values[d] > 6) {
      WriteLog("掷骰错误:骰子%d点数%d无效", d + 1, values[d]);
      values[d] = 0;
    }
  RECT rect{};
  GetDiceRect(&rect);
  for (int d = 0; d < 4; ++d) {
    Entity* die = GetDie(d + 1);
    if (!die) continue;
    // Both pairs use the same two places: 53 is half a die's width and 159 one whole width
    // further. The second pair can stand there because the first is hidden before it rolls.
    die->SetPos(rect.left + (d % 2 == 0 ? 53 : 159), rect.top + 49);
    if (values[d] > 0 && m_diceFrames.sequences) {
      // A 4 on die 1 gives index 4 and sequences[3]; a 4 on die 2 gives 6 + 4 = 10 and
      // sequences[9].
      const int index = (d % 2 == 0 ? 0 : 6) + values[d];
      SequenceEntity(*die).SetSequence(&m_diceFrames.sequences[index - 1], 1.0, 4);
    }
  }
  // Two chains run side by side: event a takes dice 1 and 3, event b dice 2 and 4. Within a chain
  // the order of the calls below is the order of play.
  const UINT a = m_diceEvents[0], b = m_diceEvents[1];
  const UINT_PTR hand = static_cast<UINT_PTR>(GetHandGeneration());
  auto roll = [&](int die, UINT sequence) {
    ApplyChained(m_dice[die - 1], MakeActionHeader(60, 0, 0, 0), DiceRollTick, sequence, 0, 0, 2);
  };
  // Only a hold with a message carries the hand number, which IsStaleOpeningStep later compares.
  // One hold per roll gets kDiceDone, so the deal is asked for once.
  auto hold = [&](int die, UINT sequence, UINT message) {
    return ApplyChained(m_dice[die - 1], MakeActionHeader(30, message, message ? hand : 0, 0), DiceHoldTick,
                        sequence, 0, 0, 2);
  };
  roll(1, a);
  roll(2, b);
  hold(1, a, 0);
  UINT last = 0;
  // The second pair rolls only when both its values are above 0; otherwise die 2's hold ends the
  // roll.
  if (values[2] > 0 && values[3] > 0) {
    hold(2, b, 0);
    roll(3, a);
    roll(4, b);
    hold(3, a, 0);
    last = hold(4, b, kDiceDone);
  } else {
    last = hold(2, b, kDiceDone);
  }
  // Without dice the deal must still come.
  if (!last) PostMessage(kDiceDone, hand, 0, 0);
}

// Tells whether a step belongs to an earlier hand. Only ids whose parameter is the hand number
// itself are tested here; kOpeningFlowers carries a block instead, and OnOpeningFlowers checks the
// number inside it.
bool MahjongTableGame::IsStaleOpeningStep(UINT id, UINT_PTR parameter) {
  if (id != 210002 && id != 210004 && id != 210006) return false;
  return parameter != static_cast<UINT_PTR>(GetHandGeneration());
}

void MahjongTableGame::OnDiceDone() { DealHands(); }

// Goes round from the banker by GetPrevTurnSeat, and only seats with flowers take time. With two
// such seats the steps come at 0 and 300 ms and kOpeningDone at 300 * 3 = 900; with none it comes
// at 300. An invalid banker skips the loop, yet kOpeningDone is still sent, so the opening goes
// on.
void MahjongTableGame::ShowOpeningFlowers() {
  const UINT_PTR hand = static_cast<UINT_PTR>(GetHandGeneration());
  CGameInfo* info = GetGameInfo();
  int p = info ? ChairToSeat(info->GetBanker()) : -1;
  if (!ValidSeat(p)) WriteLog("补花显示错误:庄家座位无效");
  const int seats = std::clamp(GetSeatCount(), 0, kTableSeats);
  int delay = 0, k = 0;
  for (int i = 0; i < seats && ValidSeat(p); ++i) {
    if (CountFlowers(p) > 0) {
      void* block = NewMessageBlock(sizeof(OpeningStep));
      if (block) {
        *static_cast<OpeningStep*>(block) = OpeningStep{p, static_cast<int32_t>(hand)};
        const UINT_PTR parameter = reinterpret_cast<UINT_PTR>(block);
        // A delayed message takes the block along; if Delay fails, no message will carry it and it
        // is released here.
        if (!Delay(static_cast<DWORD>(delay), kOpeningFlowers, parameter, 0, 0)) ReleaseMessageParameter(parameter);
      }
      ++k;
      delay += kFlowerStepMs;
    }
    p = GetPrevTurnSeat(p);
  }
  Delay(static_cast<DWORD>(kFlowerStepMs * (k + 1)), kOpeningDone, hand, 0, 0);
}

void MahjongTableGame::OnOpeningFlowers(UINT_PTR parameter) {
  const auto* step = reinterpret_cast<const OpeningStep*>(parameter);
  // The hand may have changed during the delay, so the block's generation is compared before
  // anything is drawn.
  if (!step || step->generation != GetHandGeneration() || !ValidSeat(step->seat)) return;
  DrawFlowers(step->seat);
  if (CountFlowers(step->seat) > 0) PlayWaveResource(kFlowerSound, 5);
}

// Fills the first free place and leaves drawing to DrawFlowers. When no place is free, nothing
// changes.
void MahjongTableGame::AddFlower(int seat, int tile) {
  if (!ValidSeat(seat)) return;
  const int count = std::clamp(GetFlowerCount(), 0, kFlowerPlaces);
  for (int i = 0; i < count; ++i) {
    TileRecord& r = m_places.flowers[seat][i];
    if (r.bUsed) continue;
    r.bUsed = 1;
    r.nFace = tile;
    return;
  }
}

void MahjongTableBase::PrepareTurnControls() {
  CGameAppBase* app = GetGameAppBase();
  const bool lookOn = app && app->IsLookOn();
  LayoutBars();
  HideOperateBar(0);
  ShowBars(lookOn ? 0 : 1);
  CGameInfo* info = GetGameInfo();
  // Offers are made only on the local seat's own turn, and after HideOperateBar, so that it does
  // not take them away again.
  if (!info || lookOn || ChairToSeat(info->GetTurnChair()) != 3) return;
  DimAllButFlowers();
  OfferOwnKong();
  OfferSelfDrawnWin(info->GetBankerWinFlag());
}
