// The player list pane: seated players, then lookers-on, one row each; a
// click, a double click and a context menu for chat input, details and
// calls. The mahjong pane adds who of the lookers-on may see the hand.
#pragma once

#include "client/chat/chat_messages.h"
#include "client/ui/chat_lines.h"
#include "client/frame/frame_links.h"
#include "client/menu/icon_menu.h"
#include "client/ui/game_views.h"
#include "platform/mfc/afx_controls.h"
#include "platform/mfc/afxtempl.h"
#include "rules/records.h"

struct GamePlayerRecord;
class CMJGameConnection;

// What the list writes to the chat pane besides its input line: ten ints each,
// {own user id, room id, table, own chair, called user id, called chair, 0...}
// and {own user id, room id, table, own chair, looker-on's user id, verdict (1 allowed), 0...}.

class CColumnHeaderCtrl : public CHeaderCtrl {
 protected:
  // No column is owner-drawn; only such items would be drawn here.
  void DrawItem(LPDRAWITEMSTRUCT) {}
};

class CColumnListCtrl : public CListCtrl {
 public:
  static constexpr int kMaxColumns = 256;

  void AddExtendedStyle(DWORD flags) { SetExtendedStyle(GetExtendedStyle() | flags); }
  void ClearSelection();
  int FindItemByData(DWORD_PTR value) const;
  void DeleteAllColumns();
  // count columns of `fields` (2 or 3) '|'-separated tokens: title, width[, format].
  void SetColumns(int count, int fields, const char* layout);
  void SetColumnLock(int column, BOOL locked) {
    if (column >= 0 && column < kMaxColumns) m_locked[column] = locked;
  }

 protected:
  void PreSubclassWindow() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  CColumnHeaderCtrl m_header;
  BOOL m_locked[kMaxColumns] = {};
};

class CGamePlayerView : public CGameFormView, public PlayerListLink {
  DECLARE_DYNCREATE(CGamePlayerView)

 public:
  static constexpr UINT kTemplate = 144;
  static constexpr UINT kListId = 1;
  static constexpr UINT kMenuId = 130;
  static constexpr UINT kCmdChatName = 1900, kCmdDetails = 1901, kCmdLevel = 1902, kCmdScore = 1903,
                        kCmdSilver = 1904, kCmdCall = 1905, kCmdLook = 1906;

  CGamePlayerView() : CGamePlayerView(kTemplate) {}

  virtual void OnPlayerEnter(GamePlayerRecord* record) { AddPlayer(record); }
  virtual void OnPlayerLeave(GamePlayerRecord* record);
  virtual void UpdateResults(const GameResultRecord* result);
  virtual void AddPlayer(GamePlayerRecord* record);
  // The GAME_SCORES body within its length.
  virtual void UpdatePlayers(const void* body, size_t length);
  virtual void OnPlayerClick(int row);
  virtual void OnPlayerDblClick(int row);
  virtual void OnPrepareMenu(CMenu* /*popup*/, int /*row*/) {}
  virtual BOOL IsSilverColumnFirst();

  void SetColumns();
  // Raises the look-request popup; its window, null when it could not be made.
  HWND ShowAskLook(int askerUserId);
  void OnInitialUpdate() override;

  // The dispatch's notifications.
  void NotePlayers(const void* body, size_t length) override { UpdatePlayers(body, length); }
  // A record shorter than the result is not read.
  void NoteResults(const void* body, size_t length) override {
    if (length >= sizeof(GameResultRecord)) UpdateResults(static_cast<const GameResultRecord*>(body));
  }
  void NotePlayerLeave(GamePlayerRecord* record) override { OnPlayerLeave(record); }
  void NoteAskLook(int userId) override { ShowAskLook(userId); }
  void NotePlayerEnter(GamePlayerRecord* record) override { OnPlayerEnter(record); }

  // The menu of `row` ready to show: its first popup, or null.
  CMenu* PrepareContextMenu(CIconMenu& menu, int row);
  // Column indexes of level, score and silver for the current order.
  void ValueColumns(int* level, int* score, int* silver);

  CColumnListCtrl& GetList() { return m_list; }
  CFont& GetBoldFont() { return m_fontBold; }
  BOOL IsPermitted(int userId) const;
  int GetSelectedRow() const { return m_nSelectedRow; }
  void SetSelectedRow(int row) { m_nSelectedRow = row; }

 protected:
  explicit CGamePlayerView(UINT templateId) : CGameFormView(templateId) {}

  // The connection the pane calls through; tests put a recorder there.
  virtual CMJGameConnection* GetConnection();
  virtual HWND GetChatWindow();
  PlayerListChatLines* GetChatLines();
  // Shows the prepared popup; returns when it closes.
  virtual void TrackMenu(CMenu* popup, CPoint screen);
  void SendChatInput(const CString& text);
  // Ten ints {own user id, room, table, own chair, ...}.
  static void OwnHead(int* record);

  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg LRESULT OnViewInit(WPARAM, LPARAM);
  afx_msg void OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnClick(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnDblClick(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
  afx_msg void OnChatName();
  afx_msg void OnDetails();
  afx_msg void OnCallPlayer();
  DECLARE_MESSAGE_MAP()

  CFont m_fontNormal;
  CFont m_fontBold;
  COLORREF m_crFriend = 0x808040;
  COLORREF m_crKnown = 0xA3835C;
  COLORREF m_crUnwelcome = 0x303030;
  BOOL m_bRelationColors = FALSE;
  int m_nSelectedRow = -1;
  int m_nSelectedUser = 0;
  CIconMenu m_menu;
  CIconMenu* m_pPreparing = &m_menu;  // the menu PrepareContextMenu fills
  CColumnListCtrl m_list;
  CMap<int, int, int, int> m_permitted;
  CImageList m_menuFace;
};

class CMJGamePlayerView : public CGamePlayerView {
  DECLARE_DYNCREATE(CMJGamePlayerView)

 public:
  CMJGamePlayerView() : CGamePlayerView(kTemplate) {}

  void OnPrepareMenu(CMenu* popup, int row) override;
  BOOL IsSilverColumnFirst() override { return TRUE; }

 protected:
  afx_msg LRESULT OnLookPermit(WPARAM wParam, LPARAM lParam);
  afx_msg void OnLookToggle();
  DECLARE_MESSAGE_MAP()
};
