// The shared text renderer as the engine system sets it up: its font and its
// style. The tagged-text renderer fills it in; RecordingTextRenderer stands in.
#pragma once

#include <string>
#include <vector>

#include "engine/core/call_log.h"
#include "platform/types.h"

struct TextStyle {
  std::string face;
  INT height = 0;
  INT weight = 0;
  BOOL italic = FALSE;
  BOOL underline = FALSE;
  COLORREF color = 0;
  BOOL wrap = FALSE;
};

class TextRenderer {
 public:
  virtual ~TextRenderer() = default;
  virtual void SetFont(const char* face, INT height, INT weight, BOOL italic, BOOL underline) = 0;
  virtual TextStyle GetTextStyle() const = 0;
  virtual void SetTextStyle(const TextStyle& style) = 0;
};

class RecordingTextRenderer : public TextRenderer {
 public:
  void SetFont(const char* face, INT height, INT weight, BOOL italic, BOOL underline) override {
    style.face = face ? face : "";
    style.height = height;
    style.weight = weight;
    style.italic = italic;
    style.underline = underline;
    AppendCall(calls, "SetFont");
  }
  TextStyle GetTextStyle() const override { return style; }
  void SetTextStyle(const TextStyle& s) override {
    style = s;
    AppendCall(calls, "SetTextStyle");
  }
  TextStyle style;
  std::vector<std::string> calls;
};
