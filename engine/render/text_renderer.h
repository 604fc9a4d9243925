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
  virtual void SetFont(INT height, INT weight, const char* face, BOOL italic, BOOL underline) = 0;
  virtual TextStyle GetStyle() const = 0;
  virtual void SetStyle(const TextStyle& style) = 0;
};

class RecordingTextRenderer : public TextRenderer {
 public:
  void SetFont(INT height, INT weight, const char* face, BOOL italic, BOOL underline) override {
    style.face = face ? face : "";
    style.height = height;
    style.weight = weight;
    style.italic = italic;
    style.underline = underline;
    AppendCall(calls, "SetFont");
  }
  TextStyle GetStyle() const override { return style; }
  void SetStyle(const TextStyle& s) override {
    style = s;
    AppendCall(calls, "SetStyle");
  }
  TextStyle style;
  std::vector<std::string> calls;
};
