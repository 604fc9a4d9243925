// The chat pane: the display, an input line with its list of sent lines, the
// emoticon button and its picker; and the operations through which the
// notification handlers, the frame and the player list write into it. Every
// line goes through WM_CHAT_APPEND to the pane's own window.
#pragma once

#include "client/ui/chat_lines.h"
#include "client/app/lobby_records.h"
#include "client/chat/chat_messages.h"
#include "client/chat/chat_rich_edit.h"
#include "client/chat/face_picker.h"
#include "client/frame/frame_links.h"
#include "client/ui/game_views.h"
#include "client/ui/image_button.h"
#include "platform/mfc/afx_controls.h"

class CGameChatView : public CGameFormView {
  DECLARE_DYNAMIC(CGameChatView)

 public:
  static constexpr DWORD kSendInterval = 2000;  // ms between two lines or emoticons
  static constexpr int kInputBytes = 61;
  // Where a chat notification's text lies.
  static constexpr size_t kChatTextAt = 48, kChatTextBytes = 80;
  static constexpr COLORREF kChatColor = 8421440;
  static constexpr COLORREF kWatcherColor = 2906200;
  static constexpr COLORREF kCalledColor = 32768;
  static constexpr COLORREF kWelcomeColor = 10715996;
  static constexpr COLORREF kStartedColor = 8421504;

  ~CGameChatView() override;

  // ---- virtual operations, in slot order
  virtual void SendInput();
  virtual void SendFace(int faceNumber);
  virtual void AppendSystemText(const char* markup);
  virtual void OnWatcherEnter(const GamePlayerRecord* record);
  virtual void OnWatcherLeave(const GamePlayerRecord* record);
  // The chat body of `length` bytes: the sender's id in word 0, the text in
  // at most the 80 bytes from byte 48 that the body holds.
  virtual void OnChatLine(const void* body, size_t length);
  // The call body: the caller's id in word 0, the called user's in word 4.
  virtual void OnCallLine(const void* body);
  virtual void SetMaxFontSize(int twips);
  virtual void SetFaceButtonImage(UINT iconId);
  virtual void SetFaceDir(const char* directory);
  virtual void LoadPhrases(const char* path);
  virtual void EnableLinks(BOOL enable);
  virtual void SetLayout(int mode);
  virtual void CreateChatFont();
  virtual void CreateInput();
  virtual void CreateFaceButton();

  void OnInitialUpdate() override;

  CChatRichEdit& GetDisplay() { return m_display; }
  CComboBox& GetInput() { return m_input; }
  CImageButton& GetFaceButton() { return m_faceButton; }
  CFacePicker& GetFacePicker() { return m_picker; }

 protected:
  explicit CGameChatView(UINT nIDTemplate) : CGameFormView(nIDTemplate) {}

  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  void DoDataExchange(CDataExchange* pDX) override;

  // "<c=...>" for the user's chat: red, bold and large for a special user.
  CString ColorPrefix(int userId);
  // One line into the display, by the road every line takes.
  void Append(const char* markup);
  // The chat connection's send; the answer is not looked at.
  void SendChatText(const char* text);
  // FALSE while the interval since the last send runs.
  BOOL MaySend() const;

  afx_msg LRESULT OnChatClear(WPARAM, LPARAM);
  afx_msg LRESULT OnChatFace(WPARAM, LPARAM);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnOK();
  afx_msg LRESULT OnChatAppend(WPARAM, LPARAM);
  afx_msg LRESULT OnChatSetInput(WPARAM, LPARAM);
  afx_msg void OnFaceButton();
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg LRESULT OnChatLink(WPARAM, LPARAM);
  afx_msg LRESULT OnViewInit(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

  DWORD m_dwLastSend = 0;
  int m_nLayout = 1;
  CChatRichEdit m_display;
  UINT m_nDisplayID = 1005;
  CComboBox m_input;
  CImageButton m_faceButton;
  CFacePicker m_picker;
  CFont m_font;

 private:
  void Place(int cx, int cy);
};

class CMJGameChatView : public CGameChatView, public PlayerListChatLines, public ChatPaneLink {
  DECLARE_DYNCREATE(CMJGameChatView)

 public:
  enum { IDD = 147 };
  static constexpr UINT kFaceIcon = 152;

  CMJGameChatView() : CGameChatView(IDD) {}

  virtual void ShowRoundInfo();
  void OnInitialUpdate() override;

  // The game information's result line (already stored); the record is not read.
  void ShowRoundResult(const void* record);
  // The start body: the player's id in word 0.
  void ShowPlayerStarted(const void* body);
  // The reply: the answering player's id in word 0, the looker-on's in word 4,
  // the verdict (non-zero: allowed) in word 5.
  void ShowLookPermission(const void* reply);

  // The player list's lines.
  void CallLine(const int* record) override { OnCallLine(record); }
  void LookPermissionLine(const int* record) override { ShowLookPermission(record); }

  // The dispatch's notifications; the bodies' lengths were checked on receipt.
  void NoteChatLine(const void* body, size_t length) override { OnChatLine(body, length); }
  void NoteCallLine(const void* body, size_t) override { OnCallLine(body); }
  void NoteWatcherLeave(GamePlayerRecord* record) override { OnWatcherLeave(record); }
  void NoteRoundInfo() override { ShowRoundInfo(); }
  void NoteRoundResult(const void* body, size_t) override { ShowRoundResult(body); }
  void NotePlayerStarted(const void* body, size_t) override { ShowPlayerStarted(body); }
  void NoteLookPermission(const void* body, size_t) override { ShowLookPermission(body); }
  void NoteSystemText(const char* text) override { AppendSystemText(text); }
  void NoteWatcherEnter(GamePlayerRecord* record) override { OnWatcherEnter(record); }

 protected:
  afx_msg LRESULT OnMJViewInit(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()
};
