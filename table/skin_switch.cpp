// The system bar's skin and music buttons: the next skin style, with the
// music following it to the new style's folder, and the background music on
// and off.
#include <cstring>

#include "engine/render/sound_player.h"
#include "table/mahjong_table_game.h"

namespace {
constexpr UINT kCloseTip = 210052;
constexpr char kMusicFile[] = "default.mp3";
}  // namespace

int MahjongTableGame::NextSkinIndex() const {
  const char* current = m_szStyles[m_nSkinIndex];
  for (int step = 1; step < kStyleCount; ++step) {
    const int i = (m_nSkinIndex + step) % kStyleCount;
    if (m_szStyles[i][0] != '\0' && std::strcmp(m_szStyles[i], current) != 0) return i;
  }
  return -1;
}

// Sprites name their pictures by id, so the pictures the new style registers
// under the same names show at the next frame without touching any sprite.
void MahjongTableGame::OnCmdSkin() {
  const int next = NextSkinIndex();
  if (next < 0) return;
  LoadSkin(m_szStyles[next]);
  m_nSkinIndex = next;
  RebuildBars();
  RedrawTable(100);
  InvalidateScreen();
  if (IsMusicPlaying()) {
    GetSceneWorld().GetSoundPlayer()->CloseMusic();
    OnCmdMusic();
  }
  GetSceneWorld().PostToQueue(kCloseTip, 0);
}

void MahjongTableGame::OnCmdMusic() {
  SoundPlayer* sound = GetSceneWorld().GetSoundPlayer();
  if (!sound) return;
  if (IsMusicPlaying()) {
    sound->CloseMusic();
    m_bMusic = 0;
    return;
  }
  sound->OpenMusic(kMusicFile);
  sound->PlayMusic();
  m_bMusic = 1;
}

bool MahjongTableGame::IsMusicPlaying() {
  SoundPlayer* sound = GetSceneWorld().GetSoundPlayer();
  return sound && sound->IsOpen() && sound->IsPlaying();
}

// The ids are cleared too: a released picture is never named again.
void MahjongTableGame::ReleaseTablePictures() {
  ReleasePictures(m_commonPictures, 0, PIC_COMMON_COUNT);
  ReleasePictures(m_skinPictures, 0, PIC_SKIN_COUNT);
  std::memset(m_commonPictures, 0, sizeof m_commonPictures);
  std::memset(m_skinPictures, 0, sizeof m_skinPictures);
}
