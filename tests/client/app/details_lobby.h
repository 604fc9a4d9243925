// The lobby's side of the player details: a window that answers the client's
// request for a player with the player's record (WM_COPYDATA of kind 7,
// encrypted with the link key) and keeps the status blocks the client reports,
// and a record builder for such players.
#pragma once

#include <cstring>
#include <functional>
#include <vector>

#include "client/app/lobby_records.h"
#include "platform/mfc/afxwin.h"

namespace client_test {

inline void NameField(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::strncpy(field, text, size - 1);
}

// A player with a nickname and a level title.
inline GamePlayerRecord PlayerRecord(int id, const char* name, int chair, int lookOn) {
  GamePlayerRecord r = {};
  r.nUserID = id;
  NameField(r.szUserName, sizeof r.szUserName, name);
  NameField(r.szNickName, sizeof r.szNickName, "阿");
  NameField(r.szLevelTitle, sizeof r.szLevelTitle, "高手");
  r.nChairNo = chair;
  r.nLookOn = lookOn;
  return r;
}

class DetailsLobby : public CWnd {
 public:
  // The record the lobby knows for a user id.
  explicit DetailsLobby(std::function<GamePlayerRecord(int user)> know) : know_(std::move(know)) {
    CreateEx(0, AfxRegisterWndClass(0), "lobby", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  }
  ~DetailsLobby() override { DestroyWindow(); }
  int asked = 0;
  struct Status {
    ULONG_PTR kind;
    LobbyStatusBlock block;
  };
  std::vector<Status> statuses;

 protected:
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_COPYDATA) {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      if ((cds->dwData == COPYDATA_GAME_STATUS || cds->dwData == COPYDATA_GAME_STATUS_LOST) &&
          cds->cbData == sizeof(LobbyStatusBlock)) {
        Status s{cds->dwData, {}};
        std::memcpy(&s.block, cds->lpData, sizeof s.block);
        statuses.push_back(s);
        return 1;
      }
    }
    if (m != WM_PLAYER_DETAILS) return CWnd::WindowProc(m, w, l);
    ++asked;
    GamePlayerRecord r = know_(static_cast<int>(l));
    std::vector<BYTE> payload = EncryptLobbyPayload(&r, sizeof r);
    COPYDATASTRUCT cds{COPYDATA_SHOW_PLAYER, static_cast<DWORD>(payload.size()), payload.data()};
    ::SendMessageA(reinterpret_cast<HWND>(w), WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWnd),
                   reinterpret_cast<LPARAM>(&cds));
    return 0;
  }

 private:
  std::function<GamePlayerRecord(int user)> know_;
};

}  // namespace client_test
