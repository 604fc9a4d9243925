/*
 * Keeps one plate per screen position with the player's name, ready and banker flags and voice
 * folder, and draws it. LoadPlayers fills the plates from the seated records and then has the
 * voice folders chosen, since the choice depends on the voice kinds just stored. Callers speak of
 * chairs, while the arrays are indexed by position, so chair numbers pass through ChairToPosition
 * first. Changing a flag through the Set methods draws nothing; MarkReady and OnGameStarted also
 * redraw. Game version 1 paints with GDI on the table pane, and other versions hand the redraw to
 * the table game.
 */
#include "client/seats/table_players.h"

#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "client/app/client_utils.h"
#include "client/app/game_app.h"
#include "client/seats/game_info.h"
#include "client/skin/skin_library.h"

namespace {

// A COLORREF holds blue, green, red from the high byte down, so 0x00FFFF is yellow, and the mark's
// key colour is magenta.
constexpr COLORREF kReadyColour = 0x00FFFF;
constexpr COLORREF kNameColour = 0xFFFFFF;
constexpr COLORREF kMarkKey = 0xFF00FF;

CGameApp* App() { return dynamic_cast<CGameApp*>(AfxGetApp()); }

TablePaneLink* TablePane() {
  auto* frame = dynamic_cast<MainFrameLink*>(AfxGetMainWnd());
  return frame ? frame->GetTablePane() : nullptr;
}

void CopyName(char (&out)[32], const char* field, size_t size) {
  size_t n = FieldLength(field, size);
  // Leaves room for the terminator: a field of 32 used bytes keeps 31.
  if (n >= sizeof out) n = sizeof out - 1;
  std::memcpy(out, field, n);
  out[n] = '\0';
}

std::vector<CString> ToVector(const CStringList& list) {
  std::vector<CString> out;
  // GetNext returns the current element and moves pos on, which is why the loop has no step of its
  // own.
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) out.push_back(list.GetNext(pos));
  return out;
}

}  // namespace

CTablePlayers::CTablePlayers() : m_seedSource([] { return static_cast<unsigned>(std::time(nullptr)); }) {
  // Clearing by bytes is valid only while SeatPlate holds plain data; a CString member would be
  // corrupted.
  std::memset(m_plates, 0, sizeof m_plates);
  CreateFonts();
}

CMJAppGameInfo* CTablePlayers::GetGameInfo() {
  CGameApp* app = App();
  return app ? app->GetGameInfo() : nullptr;
}

void CTablePlayers::CreateFonts() {
  LOGFONTA base = {};
  ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof base, &base);
  for (int p = 0; p < 4; ++p) {
    LOGFONTA lf = base;
    if (p == 0 || p == 2) {
      // The side plates run along the table's edge: down on the left, up on the right.
      lf.lfEscapement = lf.lfOrientation = p == 0 ? 2700 : 900;
      lf.lfClipPrecision = CLIP_LH_ANGLES;
    }
    // A negative height asks for the character height rather than the cell height. The bold font
    // reuses lf, so it keeps the rotation set above.
    lf.lfHeight = -16;
    lf.lfWeight = 400;
    // Releasing the old font first allows CreateFonts to run again on the same objects.
    m_normalFont[p].DeleteObject();
    m_normalFont[p].CreateFontIndirect(&lf);
    lf.lfHeight = -20;
    lf.lfWeight = 700;
    m_boldFont[p].DeleteObject();
    m_boldFont[p].CreateFontIndirect(&lf);
  }
}

void CTablePlayers::LoadBankerMark() { m_hBankerMark = SkinGetBitmap("MJ_ZHUANG"); }

void CTablePlayers::LoadPlayers() {
  int own = GetOwnChair();
  // The array index is the screen position: 0 next chair, 1 opposite, 2 previous, 3 the own chair.
  int chairs[4] = {GetNextChair(own), GetOppositeChair(own), GetPrevChair(own), own};
  CGameApp* app = App();
  for (int p = 0; p < 4; ++p) {
    // With three seats nobody sits opposite, so plate 1 is skipped and keeps its contents.
    if (p == 1 && m_nSeatCount == 3) continue;
    SeatPlate& plate = m_plates[p];
    plate.nChair = chairs[p];
    GamePlayerRecord* r = app ? app->GetSeatedRecord(chairs[p]) : nullptr;
    plate.nUserID = r ? r->nUserID : 0;
    plate.nVoiceKind = r ? r->nVoiceKind : 0;
    if (r)
      CopyName(plate.szUserName, r->szUserName, sizeof r->szUserName);
    else
      plate.szUserName[0] = '\0';
  }
  AssignVoiceFolders();
}

void CTablePlayers::AssignVoiceFolders() {
  CGameApp* app = App();
  if (app == nullptr) return;
  CStringList zero, one;
  app->ListSoundFiles(&zero, &one);
  // With no voice folders at all, the earlier choices stay.
  if (zero.IsEmpty() && one.IsEmpty()) return;
  std::mt19937 random(m_seedSource ? m_seedSource() : 0);
  std::vector<CString> lists[2] = {ToVector(zero), ToVector(one)};
  // The first name is saved before the draws below shrink the list.
  CString fallback[2];
  for (int k = 0; k < 2; ++k)
    if (!lists[k].empty()) fallback[k] = lists[k].front();
  CString exeDir = CGameAppBase::GetExeDir();
  for (int chair = 0; chair < m_nSeatCount; ++chair) {
    int p = ChairToPosition(chair);
    if (p < 0) continue;
    CString folder = exeDir + "sound\\";
    int kind = m_plates[p].nVoiceKind;
    if (kind == 0 || kind == 1) {
      std::vector<CString>& list = lists[kind];
      CString name = fallback[kind];
      // Names are drawn without replacement, so players of one kind get different entries while
      // they last. With two names and three players of kind 0, the third gets the fallback, the
      // list's original first entry.
      if (!list.empty()) {
        size_t i = std::uniform_int_distribution<size_t>(0, list.size() - 1)(random);
        name = list[i];
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      }
      if (!name.IsEmpty()) folder += name + "\\";
    }
    m_voice[p] = folder;
  }
}

void CTablePlayers::GetNamePlateRect(int position, RECT* out) {
  CGameApp* app = App();
  TableGame* game = app ? app->GetGame() : nullptr;
  CMJAppGameInfo* info = GetGameInfo();
  // Returning here leaves out unchanged, so callers pass a zeroed rectangle.
  if (game == nullptr || info == nullptr || position < 0 || position > 3) return;
  RECT area = {};
  game->GetSeatAreaRect(position, &area);
  int w = info->GetPanelWidth();
  int g = info->GetPanelGap();
  int aw = area.right - area.left;
  int ah = area.bottom - area.top;
  RECT r = {};
  // The plate is a strip w long and g thick, centred along the side of the seat area that faces
  // the table's middle. For position 0 with area left 0, top 100, right 80, bottom 500, w 250 and
  // g 24, it spans x 80 to 104 and y 175 to 425.
  switch (position) {
    case 0:
      r = {area.right, area.top + (ah - w) / 2, area.right + g, 0};
      r.bottom = r.top + w;
      break;
    case 1:
      r = {area.left + (aw - w) / 2, area.bottom, 0, area.bottom + g};
      r.right = r.left + w;
      break;
    case 2:
      r = {area.left - g, area.top + (ah - w) / 2, area.left, 0};
      r.bottom = r.top + w;
      break;
    default:
      r = {area.left + (aw - w) / 2, area.top - g, 0, area.top};
      r.right = r.left + w;
      break;
  }
  *out = r;
}

void CTablePlayers::DrawNamePlate(CDC* dc, int position) {
  if (m_nGameVersion != 1 || dc == nullptr || position < 0 || position > 3) return;
  CMJAppGameInfo* info = GetGameInfo();
  if (info == nullptr) return;
  SeatPlate& plate = m_plates[position];
  RECT r = {};
  GetNamePlateRect(position, &r);
  int w = info->GetPanelWidth();
  int g = info->GetPanelGap();
  size_t n = strnlen(plate.szUserName, sizeof plate.szUserName);
  std::memcpy(plate.szDisplay, plate.szUserName, n);
  plate.szDisplay[n] = '\0';
  // The font must be selected before measuring. The extent ignores rotation, so cx is the length
  // along the text for the side plates too.
  CFont* old = dc->SelectObject(&m_normalFont[position]);
  CSize size = dc->GetTextExtent(plate.szDisplay, static_cast<int>(n));
  int cx = size.cx, cy = size.cy;
  // The banker's mark takes g pixels before the name, and the two are centred together.
  int m = plate.bBanker ? g : 0;
  switch (position) {
    case 0:
      // Text running down extends left from its origin, hence g + cy here and g - cy for position
      // 2. With g 24, cy 16, cx 80 and a mark, the text starts at left + 20, top + 97, and the
      // mark sits at top + 67.
      plate.nTextX = r.left + (g + cy) / 2;
      plate.nTextY = r.top + (w - cx - m) / 2 + m;
      plate.nMarkX = r.left;
      plate.nMarkY = plate.nTextY - m - 6;
      break;
    case 2:
      plate.nTextX = r.left + (g - cy) / 2;
      // Text running up starts at its lower end: with the same numbers the name begins at top +
      // 153 and the mark lies below it at top + 159.
      plate.nTextY = r.top + (cx + m + w) / 2 - m;
      plate.nMarkX = r.left;
      plate.nMarkY = plate.nTextY + 6;
      break;
    default:
      plate.nTextX = r.left + (w - cx - m) / 2 + m;
      plate.nTextY = r.top + (g - cy) / 2;
      plate.nMarkX = plate.nTextX - m - 6;
      plate.nMarkY = r.top;
      break;
  }
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(plate.bReady ? kReadyColour : kNameColour);
  dc->TextOut(plate.nTextX, plate.nTextY, plate.szDisplay, static_cast<int>(n));
  dc->SelectObject(old);
  if (plate.bBanker && m_hBankerMark != nullptr) {
    CDC mark;
    mark.CreateCompatibleDC(dc);
    HGDIOBJ oldMark = ::SelectObject(mark.GetSafeHdc(), m_hBankerMark);
    // The mark bitmap is a row of g-wide cells, one per position; with g 24, position 3 reads from
    // x 72.
    BltTransparent(dc->GetSafeHdc(), plate.nMarkX, plate.nMarkY, g, g, mark.GetSafeHdc(), g * position, 0, kMarkKey);
    ::SelectObject(mark.GetSafeHdc(), oldMark);
  }
}

void CTablePlayers::DrawAllPlates(CDC* dc) {
  for (int p = 0; p < 4; ++p)
    if (p != 1 || m_nSeatCount != 3) DrawNamePlate(dc, p);
}

void CTablePlayers::SetAllReady(BOOL ready) {
  for (SeatPlate& plate : m_plates) plate.bReady = ready;
}

void CTablePlayers::SetAllBanker(BOOL banker) {
  for (SeatPlate& plate : m_plates) plate.bBanker = banker;
}

void CTablePlayers::SetBanker(int chair, BOOL banker) {
  int p = ChairToPosition(chair);
  if (p >= 0) m_plates[p].bBanker = banker;
}

void CTablePlayers::MarkReady(int chair) {
  int p = ChairToPosition(chair);
  if (p < 0) return;
  m_plates[p].bReady = TRUE;
  RedrawNamePlate(p);
}

void CTablePlayers::RedrawNamePlate(int position) {
  if (m_nGameVersion != 1) {
    CGameApp* app = App();
    if (TableGame* game = app ? app->GetGame() : nullptr) game->DrawInfoText(position);
    return;
  }
  TablePaneLink* pane = TablePane();
  CWnd* wnd = pane ? pane->GetPaneWindow() : nullptr;
  if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr) return;
  RECT r = {};
  GetNamePlateRect(position, &r);
  // This must precede CPaintDC, which clips drawing to the invalid region. FALSE avoids erasing
  // the background, as the finished picture covers it.
  wnd->InvalidateRect(&r, FALSE);
  CPaintDC paint(wnd);
  CDC mem;
  mem.CreateCompatibleDC(&paint);
  CBitmap bitmap;
  // The bitmap is as large as the table so that background and plate can be drawn at their table
  // coordinates without an offset.
  bitmap.CreateCompatibleBitmap(&paint, GetTableWidth(), GetTableHeight());
  CBitmap* old = mem.SelectObject(&bitmap);
  pane->DrawBackground(&mem, &r);
  DrawNamePlate(&mem, position);
  paint.BitBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, &mem, r.left, r.top, SRCCOPY);
  // The bitmap is destroyed before mem, so it has to be deselected first.
  mem.SelectObject(old);
}

void CTablePlayers::OnGameStarted() {
  // Clearing all banker flags first removes the last hand's mark before the new banker is set.
  SetAllBanker(FALSE);
  SetAllReady(TRUE);
  CMJAppGameInfo* info = GetGameInfo();
  if (info) SetBanker(info->GetBanker(), TRUE);
  for (int p = 0; p < 4; ++p)
    if (p != 1 || m_nSeatCount != 3) RedrawNamePlate(p);
}

void CTablePlayers::RefreshPlates() { OnGameStarted(); }
