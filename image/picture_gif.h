// GIF 87a/89a: palette images composed frame by frame on a canvas of the
// logical screen, with delays, disposal, transparency and an LZW decoder of our own.
#pragma once

#include <memory>
#include <vector>

#include "image/picture.h"

class CPictureGIF : public CPicture {
 public:
  CPictureGIF();
  ~CPictureGIF() override;
  bool Decode(CPicFile* stream);

  const char* GetComment() const { return m_comment; }
  int GetLoops() const { return m_loops; }

 private:
  struct Screen {
    DWORD width, height;
    BYTE flags;
  };
  struct ImageDesc {
    DWORD left, top, width, height;
    BYTE flags;
  };
  // What the counting pass learns of each frame, so that a decode's memory is
  // known before any of it is taken.
  struct FramePlan {
    DWORD width, height;
    WORD bpp;
    BYTE disposal;
  };
  // Where StoreRow puts the next row; rows counted from the bottom.
  struct RowCursor {
    long col;
    long row;
    CPicture* image;
  };
  struct Lzw;

  bool ReadExtension(CPicFile* stream);
  int CountFrames(CPicFile* stream, Screen& screen, std::vector<FramePlan>* plan);
  int64_t SeekNextImage(CPicFile* stream, int64_t position);
  static bool ReadImageDesc(CPicFile* stream, ImageDesc& desc);
  static void SkipImageData(CPicFile* stream, const ImageDesc& desc);
  void StartImageData(const ImageDesc& desc);
  void ResumeAfterImageData(CPicFile* stream, int badCodes, int64_t position);
  int ReadCodeByte(CPicFile* stream);
  int ReadSubBlock(CPicFile* stream);
  short ReadNextCode(CPicFile* stream);
  void ResetCodeTable(short minCodeSize);
  short DecodeLzw(CPicFile* stream, RowCursor* cursor, int width, int& badCodes);
  int StoreRow(RowCursor* cursor, BYTE* row, int length);
  static uint64_t PlanBytes(const Screen& screen, const std::vector<FramePlan>& plan, int last, bool trueColour,
                            bool keepAll);
  static void MixFrame(CPicture& canvas, const CPicture& frame, const ImageDesc& desc);

  // Graphic control block as the file holds it.
  BYTE m_gcbFlags = 0;  // bit 0 transparency, bits 2-4 disposal
  WORD m_gcbDelay = 0;
  BYTE m_gcbTransIndex = 0;
  std::unique_ptr<Lzw> m_lzw;  // only while decoding
  char m_comment[256];
  int m_loops = 0;
};
