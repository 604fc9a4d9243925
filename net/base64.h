// Base64 as the proxy socket's HTTP Basic credentials need it, with decoders
// that skip white space and stop at the first pad character.
#pragma once

#include "platform/mfc/afx.h"
#include "platform/mfc/afxtempl.h"

class CBase64Coder {
 public:
  CBase64Coder() = default;
  virtual ~CBase64Coder() = default;

  // Builds the decoding table: 255 invalid, 254 skipped (tab, LF, CR, blank),
  // else the character's value. The decoders call it on first use.
  virtual void Init();

  // TRUE when the text ends with a pad or at a whole group; FALSE on a
  // character outside the alphabet (output emptied) or a text that stops
  // inside a group (output holds the bytes decoded so far).
  virtual BOOL Decode(const char* text, CByteArray& out);
  virtual BOOL Decode(const CByteArray& in, CByteArray& out);

  // Standard padding. The text form breaks the line once, after its first 72
  // characters; the byte form never does, so it is the one for headers.
  virtual BOOL Encode(const CByteArray& in, CString& out);
  virtual BOOL Encode(const CByteArray& in, CByteArray& out);

 private:
  BOOL DecodeBytes(const BYTE* p, INT_PTR n, CByteArray& out);

  BYTE m_decode[256] = {};  // entry 0 stays 0 until Init ran
};
