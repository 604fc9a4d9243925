// CPicExifInfo: walks a JPEG's marker sections up to the first scan and fills
// an ExifSummary from the APP1 "Exif" block, the comment and the frame header.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "image/pic_file.h"
#include "platform/types.h"

// Read mode bits of DecodeExif.
enum : int {
  EXIF_READ_EXIF = 1,   // interpret EXIF and comments
  EXIF_READ_IMAGE = 2,  // keep the rest of the stream after the scan header
};

constexpr int EXIF_MAX_SECTIONS = 20;
constexpr int EXIF_SECTION_IMAGE = 0x123;  // marker type of the kept image data

struct ExifSummary {
  char version[5];
  char cameraMake[32];
  char cameraModel[40];
  char dateTime[20];
  int height, width;
  int orientation;
  int isColor;
  int process;            // the start-of-frame marker
  int flashUsed;
  float focalLength;
  float exposureTime;
  float apertureFNumber;
  float distance;
  float ccdWidth;
  float exposureBias;
  int whitebalance;
  int meteringMode;
  int exposureProgram;
  int isoEquivalent;
  int compressionLevel;
  float focalplaneXRes;
  float focalplaneYRes;
  float focalplaneUnits;  // inches per unit
  float xResolution;
  float yResolution;
  float resolutionUnit;   // inches per unit
  float brightness;
  char comments[1000];
  const BYTE* thumbnailPointer;  // into the kept APP1 section
  unsigned thumbnailSize;
  bool isExif;
};

class CPicExifInfo {
 public:
  // On the caller's record, or (null) on one of its own.
  explicit CPicExifInfo(ExifSummary* info = nullptr);
  ~CPicExifInfo();
  CPicExifInfo(const CPicExifInfo&) = delete;
  CPicExifInfo& operator=(const CPicExifInfo&) = delete;

  bool DecodeExif(CPicFile* stream, int readMode = EXIF_READ_EXIF);
  // The APP1 data after its length bytes: "Exif\0\0" and a TIFF structure.
  bool ProcessExif(const BYTE* block, uint32_t length);
  // Both take the whole section, its two length bytes included.
  void ProcessComment(const BYTE* section, uint32_t length);
  void ProcessFrameHeader(const BYTE* section, uint32_t length, int marker);
  // Reads one number of the given directory format; 0 for text and unknown formats.
  double ConvertAnyFormat(const BYTE* value, int format) const;

  const char* GetLastError() const { return m_szLastError; }
  const ExifSummary* GetInfo() const { return m_exifinfo; }
  int GetExifImageWidth() const { return ExifImageWidth; }
  int GetSectionCount() const { return SectionsRead; }
  int GetSectionType(int i) const { return i >= 0 && i < SectionsRead ? Sections[i].Type : 0; }

  static int Get16m(const BYTE* p);
  int Get16u(const BYTE* p) const;
  int32_t Get32s(const BYTE* p) const;
  uint32_t Get32u(const BYTE* p) const;

 private:
  struct Section {
    BYTE* Data;
    int Type;
    unsigned Size;
  };

  bool ProcessExifDir(const BYTE* dirStart, const BYTE* offsetBase, uint32_t exifLength, ExifSummary* info,
                      uint64_t& lastOffset, int nestingLevel);
  void ProcessTag(int tag, int format, uint64_t byteCount, const BYTE* value, ExifSummary* info);
  // A linked directory, checked against the block and the directories already walked.
  void FollowLink(uint64_t offset, const BYTE* offsetBase, uint32_t exifLength, ExifSummary* info,
                  uint64_t& lastOffset, int nestingLevel);
  bool TailHasText(const BYTE* value, uint64_t from, uint64_t to);
  bool ReadSections(CPicFile* stream, int readMode);
  bool ReadRest(CPicFile* stream);
  void DropLastSection();
  void SetError(const char* text);

  ExifSummary* m_exifinfo;
  char m_szLastError[256];
  int ExifImageWidth;
  int MotorolaOrder;
  Section Sections[EXIF_MAX_SECTIONS + 1];  // the last slot holds only the kept image data
  int SectionsRead;
  bool freeinfo;
  // Directories walked by the current ProcessExif: start offset -> end offset.
  std::map<uint64_t, uint64_t> m_walked;
  // The block of the current ProcessExif and its space table (made on demand).
  const BYTE* m_block = nullptr;
  uint32_t m_blockLength = 0;
  std::vector<uint32_t> m_nonSpace;
  bool m_scannedTail = false;
};
