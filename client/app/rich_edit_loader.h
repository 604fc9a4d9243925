// Loads the rich-edit library once per process: at start-up and before a
// chat display makes its own control.
#pragma once

#include "platform/mfc/afx_richedit.h"

class CRichEditLoader {
 public:
  virtual ~CRichEditLoader();
  static BOOL LoadRichEdit20();

  HMODULE m_hModule = nullptr;
};
