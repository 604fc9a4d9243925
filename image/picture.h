// CPicture: one decoded picture as a Windows DIB in memory (header, palette,
// bottom-up rows of 1, 4, 8 or 24 bits) with optional alpha and selection
// planes, transparency and, for animated files, an array of frame images.
#pragma once

#include <cstdint>

#include "image/pic_file.h"
#include "platform/types.h"

// Format type codes. 8, 10 and 17 are named by picture loaders but have no decoder.
enum : DWORD {
  CPICTURE_FORMAT_UNKNOWN = 0,
  CPICTURE_FORMAT_BMP = 1,
  CPICTURE_FORMAT_GIF = 2,
  CPICTURE_FORMAT_JPG = 3,
  CPICTURE_FORMAT_PNG = 4,
  CPICTURE_FORMAT_ICO = 5,
  CPICTURE_FORMAT_TIF = 6,
  CPICTURE_FORMAT_TGA = 7,
  CPICTURE_FORMAT_PCX = 8,
  CPICTURE_FORMAT_WBMP = 9,
  CPICTURE_FORMAT_WMF = 10,
  CPICTURE_FORMAT_JP2 = 11,
  CPICTURE_FORMAT_JPC = 12,
  CPICTURE_FORMAT_MNG = 17,
};

// Upper bound of an image's padded pixel bytes (and of its unpadded bits / 8).
constexpr uint64_t CPICTURE_MAX_MEMORY = 256u * 1024u * 1024u;

// The memory limit in force: CPICTURE_MAX_MEMORY unless a host (a fuzz
// harness, a test) asks for less. It bounds one image and, for animations,
// everything one decode holds at once. Process-wide.
uint64_t CPictureMemoryLimit();
void SetCPictureMemoryLimit(uint64_t bytes);

constexpr int CPICTURE_CODEC_SLOTS = 11;

class CPicture;

// One palette entry given in red, green, blue order.
struct PicRGB {
  BYTE r, g, b;
};

// The image information block: everything of an image except its memory.
// Plain data, copied as a whole between an image and its decoders.
struct CPictureInfo {
  DWORD rowBytes;         // ((width × bits + 31) / 32) × 4
  BYTE* pixels;           // first pixel byte inside the DIB
  CPicture* ghost;        // non-null: this image mirrors that one and owns nothing
  void* reserved1;
  DWORD type;             // format type code
  char lastError[256];
  int progress;           // 0..100 while a long operation runs
  int escape;             // 0 decode, -1 dimensions only, above 0 cancel
  int transIndex;         // transparent palette index, -1 none
  RGBQUAD transColor;     // transparent colour of true-colour images
  float jpegQuality;
  BYTE jpegScale;
  int frame;              // frame (icon, page) to decode
  int numFrames;          // frames found by the last decode
  DWORD frameDelay;       // 1/100 s
  int xDpi, yDpi;
  LONG selLeft, selTop, selRight, selBottom;
  BYTE alphaMax;
  BYTE paletteAlpha;      // the palette's reserved bytes hold alpha
  BYTE enabled;
  int reserved2, reserved3;
  DWORD codecOptions[CPICTURE_CODEC_SLOTS];
  RGBQUAD lastColor;      // nearest-colour cache
  BYTE lastIndex;
  BYTE cacheValid;
  int numLayers;
  DWORD reserved4;
  BYTE disposal;          // GIF disposal method of this image
  BYTE retrieveAllFrames;
  BYTE littleEndianHost;
  BYTE dimensionsRead;    // a dimensions-only decode found width and height
};

class CPicture {
 public:
  explicit CPicture(DWORD type = CPICTURE_FORMAT_UNKNOWN);
  CPicture(DWORD width, DWORD height, DWORD bpp, DWORD type = CPICTURE_FORMAT_UNKNOWN);
  CPicture(const CPicture& src, bool copyPixels = true, bool copySelection = true, bool copyAlpha = true);
  // Decodes a picture held in memory; the buffer stays the caller's.
  CPicture(const BYTE* buffer, DWORD size, DWORD type);
  CPicture& operator=(const CPicture&) = delete;
  virtual ~CPicture();

  // ---- decoding ----
  bool Decode(CPicFile* stream, DWORD type);
  bool Decode(const BYTE* buffer, DWORD size, DWORD type);

  // ---- memory ----
  void* Create(DWORD width, DWORD height, DWORD bpp, DWORD type = CPICTURE_FORMAT_UNKNOWN);
  bool Destroy();
  bool DestroyFrames();
  void Copy(const CPicture& src, bool copyPixels = true, bool copySelection = true, bool copyAlpha = true);
  void CopyInfo(const CPicture& src);
  bool Transfer(CPicture& from, bool transferFrames = true);
  void Ghost(const CPicture* src);
  void Clear(BYTE value = 0);

  // ---- geometry ----
  DWORD GetWidth() const { return static_cast<DWORD>(head.biWidth); }
  DWORD GetHeight() const { return static_cast<DWORD>(head.biHeight); }
  WORD GetBpp() const { return head.biBitCount; }
  DWORD GetEffWidth() const { return info.rowBytes; }
  BYTE* GetDIB() const { return pDib; }
  DWORD GetSize() const;
  BYTE* GetBits(DWORD row = 0) const;
  bool IsInside(long x, long y) const;
  bool IsValid() const { return pDib != nullptr; }
  bool IsIndexed() const { return head.biClrUsed != 0; }
  DWORD GetType() const { return info.type; }
  bool SetType(DWORD type);
  DWORD GetNumColors() const { return head.biClrUsed; }

  // ---- palette ----
  DWORD GetPaletteSize() const { return head.biClrUsed * 4; }
  RGBQUAD* GetPalette() const;
  RGBQUAD GetPaletteColor(long index) const;
  void SetPaletteColor(BYTE index, BYTE red, BYTE green, BYTE blue, BYTE alpha = 0);
  void SetPalette(DWORD count, const BYTE* reds, const BYTE* greens = nullptr, const BYTE* blues = nullptr);
  void SetPalette(const PicRGB* rgb, DWORD count);
  void SetPalette(const RGBQUAD* pal, DWORD count);
  void SetGrayPalette();
  bool IsGrayScale() const;
  void SetClrImportant(DWORD n);
  BYTE GetNearestIndex(RGBQUAD color);

  // ---- pixels (row 0 is the bottom row) ----
  BYTE GetPixelIndex(long x, long y) const;
  BYTE BlindGetPixelIndex(long x, long y) const;
  void SetPixelIndex(long x, long y, BYTE index);
  void BlindSetPixelIndex(long x, long y, BYTE index);
  RGBQUAD GetPixelColor(long x, long y, bool withAlpha = true) const;
  RGBQUAD BlindGetPixelColor(long x, long y, bool withAlpha = true) const;
  void SetPixelColor(long x, long y, RGBQUAD color, bool setAlpha = false);
  void BlindSetPixelColor(long x, long y, RGBQUAD color, bool setAlpha = false);
  BYTE* BlindGetPixelPointer(long x, long y) const;
  void RGBtoBGR(BYTE* buffer, DWORD length) const;
  void Bitfield2RGB(const BYTE* src, DWORD redMask, DWORD greenMask, DWORD blueMask, BYTE bpp);

  // ---- alpha ----
  bool AlphaIsValid() const { return pAlpha != nullptr; }
  bool AlphaCreate();
  void AlphaDelete();
  void AlphaInvert();
  void AlphaSet(long x, long y, BYTE level);
  bool AlphaSet(const CPicture& grey);
  BYTE AlphaGet(long x, long y) const;
  BYTE BlindAlphaGet(long x, long y) const;
  bool AlphaFlip();
  bool AlphaMirror();
  BYTE* AlphaGetPointer(long x = 0, long y = 0) const;

  // ---- selection ----
  bool SelectionIsValid() const { return pSelection != nullptr; }
  bool SelectionCreate();
  bool SelectionDelete();
  void SelectionSet(long x, long y, BYTE level);
  BYTE BlindSelectionGet(long x, long y) const;
  bool SelectionIsInside(long x, long y) const;
  bool SelectionFlip();
  bool SelectionMirror();
  void SelectionGetBox(RECT& box) const;

  // ---- transparency ----
  bool IsTransparent() const { return info.transIndex >= 0; }
  long GetTransIndex() const { return info.transIndex; }
  void SetTransIndex(long index);
  RGBQUAD GetTransColor() const;
  void SetTransColor(RGBQUAD color);

  // ---- frames ----
  long GetNumFrames() const { return info.numFrames; }
  void SetFrame(long n) { info.frame = static_cast<int>(n); }
  CPicture* GetFrame(long n) const;
  DWORD GetFrameDelay() const { return info.frameDelay; }
  void SetFrameDelay(DWORD d) { info.frameDelay = d; }
  void SetRetrieveAllFrames(bool flag) { info.retrieveAllFrames = flag; }
  bool GetRetrieveAllFrames() const { return info.retrieveAllFrames != 0; }
  void SetDisposalMethod(BYTE method) { info.disposal = method; }
  BYTE GetDisposalMethod() const { return info.disposal; }

  // ---- transforms ----
  bool Flip(bool flipSelection = false, bool flipAlpha = true);
  bool Mirror(bool mirrorSelection = false, bool mirrorAlpha = true);
  bool RotateLeft(CPicture* dst = nullptr);
  bool RotateRight(CPicture* dst = nullptr);
  bool Negative();

  // ---- other settings ----
  void SetXDPI(long dpi);
  void SetYDPI(long dpi);
  long GetXDPI() const { return info.xDpi; }
  long GetYDPI() const { return info.yDpi; }
  void SetCodecOption(DWORD option, DWORD type = 0);
  DWORD GetCodecOption(DWORD type = 0) const;
  void SetEscape(long value) { info.escape = static_cast<int>(value); }
  long GetEscape() const { return info.escape; }
  BYTE GetJpegQuality() const { return static_cast<BYTE>(info.jpegQuality + 0.5f); }
  void SetJpegQuality(float q) { info.jpegQuality = q; }
  BYTE GetJpegScale() const { return info.jpegScale; }
  void SetJpegScale(BYTE s) { info.jpegScale = s; }
  const char* GetLastError() const { return info.lastError; }
  long GetProgress() const { return info.progress; }
  const BITMAPINFOHEADER& GetHeader() const { return head; }
  const CPictureInfo& GetInfo() const { return info; }

  // Little-endian file values to host order. Named apart from the C library's
  // ntohs/ntohl, which are macros converting from network (big-endian) order.
  WORD mj_ntohs(WORD v) const;
  DWORD mj_ntohl(DWORD v) const;
  void bihtoh(BITMAPINFOHEADER* bh) const;

 protected:
  void Startup(DWORD type);
  void SetLastError(const char* text);
  // One row of 16- or 32-bit pixels with channel masks into 24-bit row y.
  void Bitfield2RGBRow(const BYTE* src, long y, DWORD redMask, DWORD greenMask, DWORD blueMask, BYTE bpp);
  // Create, leaving the pixels uncleared for a decoder that writes every one.
  void* CreateDib(DWORD width, DWORD height, DWORD bpp, DWORD type, bool zeroed);

  BYTE* pDib;
  BITMAPINFOHEADER head;
  CPictureInfo info;
  BYTE* pSelection;
  BYTE* pAlpha;
  CPicture** ppLayers;
  CPicture** ppFrames;
  int nFrameSlots;  // entries allocated in ppFrames (the count in info may differ)

 private:
  // Runs format decoder D on a temporary that gets this image's information;
  // takes its result over on success.
  template <class D>
  bool DecodeWith(CPicFile* stream, DWORD type);
  bool Rotate(CPicture* dst, bool left);
};
