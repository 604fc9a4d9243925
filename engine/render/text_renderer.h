// Tagged GBK text drawn into the engine's 32-bit pixel buffers: each
// character is rendered by the GDI font engine into a private scratch and its
// lit pixels copied in the current colour. Tags in angle brackets change the
// colour, font, spacing and margins, break lines and reserve inline boxes.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/types.h"

// Nineteen 32-bit values, in this order.
struct TextStyle {
  char face[32] = {};  // zero-terminated GBK
  COLORREF color = 0;
  INT height = 0;     // character height in pixels, at most 300
  INT fullWidth = 0;  // advance of a double-byte character (= height)
  INT weight = 0;
  INT pitch = 0;  // extra pixels before a character that does not start a line
  INT rowSpace = 0;
  INT leftMargin = 0;
  INT rightMargin = 0;
  INT wrap = 0;  // 0: drawing stops at the first character that does not fit
  INT underline = 0;
  INT italic = 0;
};

class TextRenderer {
 public:
  static constexpr INT kScratchSide = 300;
  static constexpr INT kMaxFontHeight = 300;

  TextRenderer();  // Create()s itself
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // The scratch DC and its 300 x 300 top-down DIB section; a failure is
  // logged and shown, and the renderer then draws nothing.
  void Create();
  void Destroy();
  BOOL IsUsable() const { return scratch_ != nullptr; }

  // Re-creates the font only when one of the five values changed. Faces
  // longer than 31 bytes are cut at a character boundary.
  void SetFont(INT height, INT weight, const char* face, BOOL italic, BOOL underline);
  void SetFontHeight(INT height);  // italic and underline end
  void SetColor(COLORREF color);
  void SetStyle(const TextStyle& style);
  TextStyle GetStyle() const { return style_; }
  void ResetRowHeight();

  // Lays out and draws `text` into `target`, whose rows are `width` pixels
  // long; pixels outside width x height are never written.
  void DrawText(DWORD* target, INT width, INT height, INT x, INT y, const char* text);
  // Widest x reached (right margin included) and the bottom of the last line.
  SIZE MeasureText(INT x, INT y, const char* text);

  BOOL ParseTag(const char* tag, INT length);
  BOOL ApplyTagAttribute(const char* name, const char* value);

 private:
  void Layout(const char* text, INT x0, INT y0);
  void DrawRun(const char* s, INT bytes);
  void NewLine();
  void RestoreLineStyle();
  void RestoreStartStyle() { SetStyle(startStyle_); }
  void MeasureInkBox();

  INT halfWidth_ = 0;
  TextStyle style_;
  TextStyle startStyle_;

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ firstBitmap_ = nullptr;
  DWORD* scratch_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ firstFont_ = nullptr;
  DWORD colorPixel_ = 0;
  // The part of the scratch from its top-left that one character of the
  // current font may ink. A font change sets rows to -1; DrawRun measures
  // the font (MeasureInkBox) before drawing its first character.
  INT inkRows_ = -1, inkCols_ = 0;

  // The draw in progress.
  INT areaWidth_ = 0, areaHeight_ = 0;
  DWORD* target_ = nullptr;
  INT x_ = 0, lineTop_ = 0, lineHeight_ = 0, lineBottom_ = 0;
  size_t index_ = 0, lineStartIndex_ = 0;
  INT lineStartX_ = 0;
  TextStyle lineStyle_;
  bool drawPass_ = false, measure_ = false;
  bool spareWrap_ = false;  // the first line starts right of the margin: it may wrap empty once
  INT widest_ = 0, textHeight_ = 0;
  INT pendingBreaks_ = 0;
};
