// Voices and sounds of the table: every seat speaks from its own voice
// folder, claims by name and discards by the tile's number.
#include <cstdio>

#include "client/app/game_app.h"
#include "client/seats/game_info.h"
#include "client/seats/table_players.h"
#include "engine/render/sound_player.h"
#include "platform/winmm/winmm.h"
#include "table/mahjong_table_game.h"

namespace {

// Read at every call: the quiet option may change while the table runs.
bool Quiet() {
  CGameAppBase* app = GetGameAppBase();
  return app && app->IsSilence();
}

}  // namespace

// The table's sort key of the tile; ids outside the tiles give -10.
int MahjongTableBase::GetTileSoundNumber(int tile) {
  if (IsSubstitute(tile)) {
    CMJAppGameInfo* info = GetGameInfo();
    if (info && !info->GetWord31()) tile = info->GetJokerTile();
  }
  if (tile < 0 || tile >= 152) return -10;
  return GetTileSuitOfId(tile) * 10 + GetTileRankOfId(tile);
}

CString MahjongTableBase::GetVoiceFolder(int seat) {
  auto* app = dynamic_cast<CGameApp*>(GetGameAppBase());
  CMJAppTablePlayers* players = app ? app->GetTablePlayers() : nullptr;
  return players ? players->VoiceFolder(seat) : CString();
}

CString MahjongTableBase::ClaimSoundName(int code) {
  static const char* const kNames[] = {"peng0", "peng1", "gang0", "gang1", "gang0", "gang2", "gang0",
                                       "gang2", "chi0",  "chi1",  "hu0",   "hu1",   "hua0",  "hua1"};
  return code >= 0 && code < static_cast<int>(sizeof kNames / sizeof kNames[0]) ? CString(kNames[code]) : CString();
}

// The GDI table plays voices with the system's file playing.
void MahjongTableBase::PlayTileSound(int seat, int tile) {
  char name[16];
  std::snprintf(name, sizeof name, "%d", GetTileSoundNumber(tile));
  PlayVoiceFile(seat, name);
}

void MahjongTableBase::PlayNamedSound(int seat, const char* name) { PlayVoiceFile(seat, name ? name : ""); }

// The whole path is kept, however deep the program folder lies.
CString MahjongTableBase::VoicePath(int seat, const char* base) {
  return GetVoiceFolder(seat) + base + ".wav";
}

void MahjongTableBase::PlayVoiceFile(int seat, const char* base) {
  if (Quiet()) return;
  ::PlaySoundA(VoicePath(seat, base), nullptr, SND_FILENAME | SND_ASYNC);
}

// The engine-drawn table hands voices to the engine's sound player.
void MahjongTableGame::PlayVoiceFile(int seat, const char* base) {
  if (Quiet()) return;
  if (SoundPlayer* sound = GetSceneWorld().GetSoundPlayer()) sound->PlayEffectFile(VoicePath(seat, base));
}
