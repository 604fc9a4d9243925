/*
 * Walks a JPEG's marker sections from the start-of-image bytes to the first scan, and turns the
 * Exif block, the comment and the frame header into one summary record. ReadSections loads a
 * section into the next slot and then interprets, keeps or drops it. An Exif block goes through
 * ProcessExif, which sets the byte order before anything else is read, and then through
 * ProcessExifDir, which calls itself through FollowLink for linked directories and hands ordinary
 * entries to ProcessTag. Offsets from the file count from the byte order mark and are checked
 * against the block before use. The thumbnail pointer refers into a kept section, so it lasts no
 * longer than this object.
 */
#include "image/picture_exif.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "net/vek_log.h"

namespace {

// Bytes per component of each directory number format (index = format).
constexpr int kFormatBytes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// The values run from 1 to 12 without a gap because they also index kFormatBytes; a reordering
// here has to be matched there.
enum : int {
  FMT_BYTE = 1, FMT_STRING, FMT_USHORT, FMT_ULONG, FMT_URATIONAL, FMT_SBYTE,
  FMT_UNDEFINED, FMT_SSHORT, FMT_SLONG, FMT_SRATIONAL, FMT_SINGLE, FMT_DOUBLE,
};

enum : int {
  TAG_MAKE = 0x010F, TAG_MODEL = 0x0110, TAG_ORIENTATION = 0x0112,
  TAG_X_RESOLUTION = 0x011A, TAG_Y_RESOLUTION = 0x011B, TAG_RESOLUTION_UNIT = 0x0128,
  TAG_THUMBNAIL_OFFSET = 0x0201, TAG_THUMBNAIL_LENGTH = 0x0202,
  TAG_EXPOSURETIME = 0x829A, TAG_FNUMBER = 0x829D, TAG_EXIF_OFFSET = 0x8769,
  TAG_EXPOSURE_PROGRAM = 0x8822, TAG_ISO_EQUIVALENT = 0x8827, TAG_EXIF_VERSION = 0x9000,
  TAG_DATETIME_ORIGINAL = 0x9003, TAG_COMPRESSION_LEVEL = 0x9102, TAG_SHUTTERSPEED = 0x9201,
  TAG_APERTURE = 0x9202, TAG_BRIGHTNESS = 0x9203, TAG_EXPOSURE_BIAS = 0x9204,
  TAG_MAXAPERTURE = 0x9205, TAG_SUBJECT_DISTANCE = 0x9206, TAG_METERING_MODE = 0x9207,
  TAG_WHITEBALANCE = 0x9208, TAG_FLASH = 0x9209, TAG_FOCALLENGTH = 0x920A,
  TAG_USERCOMMENT = 0x9286, TAG_EXIF_IMAGEWIDTH = 0xA002, TAG_EXIF_IMAGELENGTH = 0xA003,
  TAG_INTEROP_OFFSET = 0xA005, TAG_FOCALPLANEXRES = 0xA20E, TAG_FOCALPLANEYRES = 0xA20F,
  TAG_FOCALPLANEUNITS = 0xA210,
};

// DHT, JPG and DAC lie inside the range SOF0 to SOF15 without being frame headers, which is why
// IsFrameMarker excludes them by name.
enum : int {
  M_SOF0 = 0xC0, M_SOF15 = 0xCF, M_DHT = 0xC4, M_JPG = 0xC8, M_DAC = 0xCC,
  M_SOI = 0xD8, M_EOI = 0xD9, M_SOS = 0xDA, M_JFIF = 0xE0, M_EXIF = 0xE1, M_COM = 0xFE,
};

constexpr uint32_t kCommentLimit = 999;      // characters, with room for the NUL
constexpr uint64_t kUserCommentLimit = 199;  // characters of a user comment
// The start of a user comment that the copy can reach: "ASCII" and five
// bytes of padding, then the 199 characters. Trailing spaces beyond it never
// change the copy.
constexpr uint64_t kUserCommentSpan = 10 + kUserCommentLimit;

// Numbers from the file, made safe to store: NaN and values out of range
// would make the conversion undefined.
int ToInt(double v) {
  // NaN needs its own test, since it compares false with both limits and would reach the cast. The
  // limits are inclusive, so what is left fits an int once truncated.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

float ToFloat(double v) {
  // Infinities are clamped along with large finite values. NaN fails both comparisons and stays
  // NaN.
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

// Inches per unit of a resolution unit code; false leaves the field as it is.
bool UnitInches(int code, float* inches) {
  // Codes 3, 4 and 5 are the centimetre, millimetre and micrometre: 1 / 2.54 = 0.3937 inches, then
  // a tenth and a ten-thousandth of that.
  switch (code) {
    case 1:
    case 2: *inches = 1.0f; return true;
    case 3: *inches = 0.3937007874f; return true;
    case 4: *inches = 0.03937007874f; return true;
    case 5: *inches = 0.00003937007874f; return true;
    default: return false;
  }
}

// Copies at most n bytes of a value, stopping at a NUL; always terminated.
void CopyText(char* dst, size_t dstSize, const BYTE* src, uint64_t available) {
  // One byte is held back for the terminator. A four-byte version such as "0220", stored without a
  // NUL, therefore fills version[5] exactly; with available 0 no source byte is read and the
  // result is an empty string.
  size_t n = dstSize - 1;
  if (available < n) n = static_cast<size_t>(available);
  size_t i = 0;
  for (; i < n && src[i] != 0; i++) dst[i] = static_cast<char>(src[i]);
  dst[i] = '\0';
}

bool IsFrameMarker(int m) {
  return m >= M_SOF0 && m <= M_SOF15 && m != M_DHT && m != M_JPG && m != M_DAC;
}

}  // namespace

// ---- construction -----------------------------------------------------------

CPicExifInfo::CPicExifInfo(ExifSummary* info) {
  // A caller's record is taken as it is, not cleared, so fields the file doesn't mention keep
  // their earlier values. An own record starts zeroed; if its allocation fails, DecodeExif returns
  // false.
  if (info != nullptr) {
    m_exifinfo = info;
    freeinfo = false;
  } else {
    m_exifinfo = static_cast<ExifSummary*>(calloc(1, sizeof(ExifSummary)));
    freeinfo = true;
  }
  m_szLastError[0] = '\0';
  ExifImageWidth = 0;
  MotorolaOrder = 0;
  memset(Sections, 0, sizeof(Sections));
  SectionsRead = 0;
}

CPicExifInfo::~CPicExifInfo() {
  // Unused and dropped slots hold null, which free ignores, so the whole array can be released
  // without looking at SectionsRead.
  for (Section& s : Sections) free(s.Data);
  if (freeinfo) free(m_exifinfo);
}

void CPicExifInfo::SetError(const char* text) {
  // strncpy leaves no terminator when the text fills the buffer, hence the explicit one. A later
  // message replaces an earlier one, and a message may be set although the decode succeeds, for
  // instance after a bad link inside the Exif block.
  strncpy(m_szLastError, text, sizeof(m_szLastError) - 1);
  m_szLastError[sizeof(m_szLastError) - 1] = '\0';
}

// ---- byte readers -----------------------------------------------------------

int CPicExifInfo::Get16m(const BYTE* p) { return (p[0] << 8) | p[1]; }

int CPicExifInfo::Get16u(const BYTE* p) const {
  return MotorolaOrder ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0];
}

// The bytes are widened to unsigned before shifting: as an int, a top byte of 0x80 or more shifted
// by 24 would run into the sign bit.
uint32_t CPicExifInfo::Get32u(const BYTE* p) const {
  if (MotorolaOrder) return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

int32_t CPicExifInfo::Get32s(const BYTE* p) const { return static_cast<int32_t>(Get32u(p)); }

// No length is passed, so the caller must know that the format's full size is readable at value,
// up to 8 bytes. ProcessExifDir checks this before it passes a value on, and entries with a count
// of 0 are never converted.
double CPicExifInfo::ConvertAnyFormat(const BYTE* value, int format) const {
  switch (format) {
    case FMT_BYTE: return *value;
    case FMT_SBYTE: return static_cast<signed char>(*value);
    case FMT_USHORT: return Get16u(value);
    // The narrowing brings back the sign: 0xFFFE is read as 65534 and becomes -2.
    case FMT_SSHORT: return static_cast<int16_t>(Get16u(value));
    case FMT_ULONG: return Get32u(value);
    case FMT_SLONG: return Get32s(value);
    case FMT_URATIONAL:
    case FMT_SRATIONAL: {
      // Numerator first, then denominator: 1 and 250 give 0.004. A zero denominator yields 0,
      // which the summary cannot tell from a missing value.
      const int32_t num = Get32s(value), den = Get32s(value + 4);
      return den == 0 ? 0.0 : static_cast<double>(num) / den;
    }
    case FMT_SINGLE: {
      // The bits are assembled in the file's byte order first and then copied, as a pointer cast
      // would ignore that order and break the aliasing rules.
      uint32_t bits = Get32u(value);
      float f;
      memcpy(&f, &bits, sizeof f);
      return f;
    }
    case FMT_DOUBLE: {
      uint64_t bits = MotorolaOrder ? (uint64_t{Get32u(value)} << 32) | Get32u(value + 4)
                                    : (uint64_t{Get32u(value + 4)} << 32) | Get32u(value);
      double d;
      memcpy(&d, &bits, sizeof d);
      return d;
    }
    default: return 0.0;
  }
}

// ---- marker walk ------------------------------------------------------------

bool CPicExifInfo::DecodeExif(CPicFile* stream, int readMode) {
  // The stream must stand on the first byte of the image, because the two start-of-image bytes are
  // consumed here.
  if (stream == nullptr || m_exifinfo == nullptr) return false;
  const int a = stream->GetC(), b = stream->GetC();
  if (a != 0xFF || b != M_SOI) return false;
  return ReadSections(stream, readMode);
}

void CPicExifInfo::DropLastSection() {
  // Clearing the slot keeps the destructor from freeing the data twice. The slot is used again, so
  // dropped sections don't count towards EXIF_MAX_SECTIONS.
  SectionsRead--;
  free(Sections[SectionsRead].Data);
  Sections[SectionsRead] = Section{nullptr, 0, 0};
}

bool CPicExifInfo::ReadSections(CPicFile* stream, int readMode) {
  bool haveComment = false;
  for (;;) {
    // Checked before a section is loaded, so at most 20 slots are in use when the scan header
    // arrives and ReadRest still finds the last one free.
    if (SectionsRead >= EXIF_MAX_SECTIONS) {
      SetError("Too many sections in jpg file");
      return false;
    }
    int marker = 0;
    for (int pad = 0;; pad++) {
      marker = stream->GetC();
      if (marker != 0xFF) break;
      // Up to six 0xFF bytes may precede the marker code; the seventh, at pad 6, ends the walk.
      if (pad >= 6) {
        VekLogPrintf("too many padding bytes");
        SetError("too many padding bytes");
        return false;
      }
    }
    // A negative result is passed along from marker to hi to lo, so the single test of lo covers
    // an end of file at any of the three reads.
    const int hi = marker < 0 ? -1 : stream->GetC();
    const int lo = hi < 0 ? -1 : stream->GetC();
    if (lo < 0) {
      SetError("Premature end of file?");
      return false;
    }
    const unsigned length = static_cast<unsigned>((hi << 8) | lo);
    // The length counts its own two bytes: 00 10 means 16, with 14 still to read. A value below 2
    // would make length - 2 wrap round to a huge count.
    if (length < 2) {
      SetError("invalid marker");
      return false;
    }
    BYTE* data = static_cast<BYTE*>(malloc(length));
    if (data == nullptr) {
      SetError("Could not allocate memory");
      return false;
    }
    // The slot takes ownership before the read, so a short read can return at once and leave the
    // freeing to the destructor.
    Section& s = Sections[SectionsRead++];
    s = Section{data, marker, length};
    data[0] = static_cast<BYTE>(hi);
    data[1] = static_cast<BYTE>(lo);
    if (stream->Read(data + 2, 1, length - 2) != length - 2) {
      SetError("Premature end of file?");
      return false;
    }

    switch (marker) {
      case M_SOS:
        // The walk ends here in either mode, with the stream just after the scan header. That
        // position is where ReadRest starts.
        return (readMode & EXIF_READ_IMAGE) ? ReadRest(stream) : true;
      case M_EOI:
        VekLogPrintf("No image in jpeg!");
        SetError("No image in jpeg!");
        return false;
      case M_COM:
        if ((readMode & EXIF_READ_EXIF) && !haveComment) {
          ProcessComment(data, length);
          haveComment = true;
        } else {
          DropLastSection();
        }
        break;
      case M_JFIF: DropLastSection(); break;
      case M_EXIF:
        // The length test covers the two length bytes and the four compared ones. APP1 also
        // carries other data, such as XMP, and those sections are dropped.
        if ((readMode & EXIF_READ_EXIF) && length >= 6 && memcmp(data + 2, "Exif", 4) == 0) {
          // A damaged block shows up only in isExif and the error text; the walk goes on to the
          // frame header. The section stays loaded because thumbnailPointer may refer into it.
          m_exifinfo->isExif = ProcessExif(data + 2, length - 2);
        } else {
          DropLastSection();
        }
        break;
      default:
        if (IsFrameMarker(marker)) ProcessFrameHeader(data, length, marker);
        break;
    }
  }
}

// The compressed data from the scan header to the end of the stream.
bool CPicExifInfo::ReadRest(CPicFile* stream) {
  const int64_t here = stream->Tell(), size = stream->Size();
  // The upper bound is there because Section keeps its size in an unsigned.
  if (here < 0 || size < here || static_cast<uint64_t>(size - here) > UINT32_MAX) {
    SetError("could not read the rest of the image");
    return false;
  }
  const size_t n = static_cast<size_t>(size - here);
  // malloc(0) may return null, which would be mistaken for lack of memory when nothing follows the
  // scan header.
  BYTE* data = static_cast<BYTE*>(malloc(n ? n : 1));
  if (data == nullptr) {
    SetError("could not allocate data for entire image");
    return false;
  }
  // Sections holds one slot beyond the limit for this.
  Sections[SectionsRead++] = Section{data, EXIF_SECTION_IMAGE, static_cast<unsigned>(n)};
  if (stream->Read(data, 1, n) != n) {
    SetError("could not read the rest of the image");
    return false;
  }
  return true;
}

// ---- sections ---------------------------------------------------------------

void CPicExifInfo::ProcessComment(const BYTE* section, uint32_t length) {
  char* out = m_exifinfo->comments;
  uint32_t n = 0;
  // Starts at 2 to skip the length bytes and stops at 999 characters, leaving room for the NUL in
  // comments[1000].
  for (uint32_t a = 2; a < length && n < kCommentLimit; a++) {
    const int ch = section[a];
    // Only the CR of a CR LF pair is skipped, so "a\r\nb" is stored as "a\nb"; a CR on its own
    // becomes '?'.
    if (ch == '\r' && a + 1 < length && section[a + 1] == '\n') continue;
    out[n++] = (ch >= 0x20 && ch < 0x7F) || ch == '\n' || ch == '\t' ? static_cast<char>(ch) : '?';
  }
  out[n] = '\0';
}

void CPicExifInfo::ProcessFrameHeader(const BYTE* section, uint32_t length, int marker) {
  if (length < 8) return;  // too short to hold the size and components
  // Byte 2 holds the sample precision, followed by two bytes of height, two of width and the
  // component count at 7. These are big-endian in any JPEG, so Get16m is used whatever order an
  // Exif block has set.
  m_exifinfo->height = Get16m(section + 3);
  m_exifinfo->width = Get16m(section + 5);
  m_exifinfo->isColor = section[7] == 3 ? 1 : 0;
  m_exifinfo->process = marker;
}

// ---- the EXIF block -----------------------------------------------------------

bool CPicExifInfo::ProcessExif(const BYTE* block, uint32_t length) {
  // State of an earlier block is cleared before the first check, so a failure can't leave old
  // directories or a stale space table behind. Comment text from an earlier comment section is
  // cleared too.
  m_exifinfo->flashUsed = 0;
  m_exifinfo->comments[0] = '\0';
  ExifImageWidth = 0;
  m_walked.clear();
  m_nonSpace.clear();
  m_scannedTail = false;
  m_block = block;
  m_blockLength = length;

  if (length < 6 || memcmp(block, "Exif\0\0", 6) != 0) {
    SetError("Incorrect Exif header");
    return false;
  }
  if (length < 14) {
    SetError("Invalid Exif alignment marker.");
    return false;
  }
  // Must come before any use of Get16u or Get32u on this block, since both depend on
  // MotorolaOrder.
  if (memcmp(block + 6, "II", 2) == 0) {
    MotorolaOrder = 0;
  } else if (memcmp(block + 6, "MM", 2) == 0) {
    MotorolaOrder = 1;
  } else {
    SetError("Invalid Exif alignment marker.");
    return false;
  }
  if (Get16u(block + 8) != 0x2A) {
    SetError("Invalid Exif start (1)");
    return false;
  }
  const uint32_t firstOffset = Get32u(block + 10);
  const BYTE* base = block + 6;
  // Measured from the byte order mark, six bytes into the block, like the offsets it is compared
  // with.
  const uint32_t exifLength = length - 6;
  uint64_t lastOffset = 0;
  // The directory right after the 8-byte TIFF header is walked whatever firstOffset says, so
  // offset 8 is already covered when the next test runs.
  if (!ProcessExifDir(block + 14, base, exifLength, m_exifinfo, lastOffset, 0)) return false;
  // A first directory elsewhere is walked too, unless the first walk got there.
  if (firstOffset > 8 && m_walked.find(firstOffset) == m_walked.end()) {
    if (firstOffset >= exifLength) {
      SetError("Illegal subdirectory link");
      return false;
    }
    if (!ProcessExifDir(base + firstOffset, base, exifLength, m_exifinfo, lastOffset, 0)) return false;
  }
  // Done after all directories, because width, unit and resolution may come in any order. With
  // 3000 pixels, unit 1.0 and resolution 4000 the result is 0.75 inches.
  if (m_exifinfo->focalplaneXRes != 0) {
    m_exifinfo->ccdWidth =
        ToFloat(ExifImageWidth * static_cast<double>(m_exifinfo->focalplaneUnits) / m_exifinfo->focalplaneXRes);
  }
  return true;
}

bool CPicExifInfo::ProcessExifDir(const BYTE* dirStart, const BYTE* offsetBase, uint32_t exifLength,
                                  ExifSummary* info, uint64_t& lastOffset, int nestingLevel) {
  // Levels 0 to 4 are allowed. Chained directories also add a level, so this bounds the recursion
  // for them as well as for nested ones.
  if (nestingLevel > 4) {
    SetError("Maximum directory nesting exceeded (corrupt exif header)");
    return false;
  }
  const uint64_t dirOffset = static_cast<uint64_t>(dirStart - offsetBase);
  // Each directory is walked once and none overlaps another, which keeps the
  // walk linear in the block's size whatever its links say.
  auto next = m_walked.upper_bound(dirOffset);
  // The predecessor is the last walked directory starting at or before this one. If it covers 8 to
  // 58 (four entries), a link to 30 or back to 8 is refused.
  if (next != m_walked.begin() && std::prev(next)->second > dirOffset) {
    SetError("Illegal subdirectory link");
    return false;
  }
  if (dirOffset + 2 > exifLength) {
    SetError("Illegally sized directory");
    return false;
  }
  const int entries = Get16u(dirStart);
  // Two count bytes and 12 per entry: four entries at offset 8 end at 8 + 2 + 48 = 58. Both ends
  // are 64-bit, so the sum can't wrap.
  const uint64_t dirEnd = dirOffset + 2 + 12ull * entries;
  if (dirEnd > exifLength) {
    SetError("Illegally sized directory");
    return false;
  }
  // The other half of the overlap test, possible only now that the end is known: with a walked
  // directory at 150, one at 100 may hold four entries (end 150) but not five (end 162).
  if (next != m_walked.end() && next->first < dirEnd) {
    SetError("Illegal subdirectory link");
    return false;
  }
  // Recorded before the entries are read, so that a link from inside this directory back to it is
  // already refused.
  m_walked.emplace(dirOffset, dirEnd);

  uint64_t thumbnailOffset = 0, thumbnailSize = 0;
  for (int de = 0; de < entries; de++) {
    const BYTE* entry = dirStart + 2 + 12 * de;
    const int tag = Get16u(entry);
    const int format = Get16u(entry + 2);
    const uint32_t components = Get32u(entry + 4);
    // Guards the kFormatBytes index below. Values stored from earlier entries remain in the
    // record, though the directory as a whole fails.
    if (format - 1 < 0 || format - 1 >= 12) {
      SetError("Illegal format code in EXIF dir");
      return false;
    }
    // The product needs 64 bits: 0x20000001 components of 8 bytes would wrap to 8 in 32 bits and
    // pass the bounds check.
    const uint64_t byteCount = uint64_t{components} * kFormatBytes[format];
    const BYTE* value;
    uint64_t valueEnd;
    // Up to four bytes sit in the entry itself, such as two 16-bit numbers. A rational takes
    // eight, so the entry holds its offset instead.
    if (byteCount > 4) {
      const uint64_t offsetVal = Get32u(entry + 8);
      if (offsetVal + byteCount > exifLength) {
        SetError("Illegal pointer offset value in EXIF.");
        return false;
      }
      value = offsetBase + offsetVal;
      valueEnd = offsetVal + byteCount;
    } else {
      value = entry + 8;
      valueEnd = static_cast<uint64_t>(entry - offsetBase) + 8 + byteCount;
    }
    if (valueEnd > lastOffset) lastOffset = valueEnd;

    if (tag == TAG_THUMBNAIL_OFFSET || tag == TAG_THUMBNAIL_LENGTH) {
      const double v = components ? ConvertAnyFormat(value, format) : 0.0;
      // Zero, negative, NaN and anything from 2^32 up become 0, which the check after the loop
      // treats as absent; the conversion itself is thus always defined.
      const uint64_t u = v > 0 && v < 4294967296.0 ? static_cast<uint64_t>(v) : 0;
      (tag == TAG_THUMBNAIL_OFFSET ? thumbnailOffset : thumbnailSize) = u;
    } else if (tag == TAG_EXIF_OFFSET || tag == TAG_INTEROP_OFFSET) {
      // A sub-directory's own failure does not fail its parent. Four bytes
      // are there: in the entry itself, or a checked value of more.
      const uint32_t sub = Get32u(value);
      // Offsets below 8 lie in the TIFF header, and 8 is the first directory, which has already
      // been started.
      if (sub > 8) FollowLink(sub, offsetBase, exifLength, info, lastOffset, nestingLevel + 1);
    } else {
      ProcessTag(tag, format, byteCount, value, info);
    }
  }

  // The link to a further directory, when the block holds one.
  if (dirEnd + 4 <= exifLength) {
    // These four bytes follow the last entry; 0 marks the end of the chain.
    const uint32_t link = Get32u(dirStart + 2 + 12 * entries);
    if (link != 0) FollowLink(link, offsetBase, exifLength, info, lastOffset, nestingLevel + 1);
  }

  // Offset and length are separate entries in either order, so they are paired only after the
  // loop, and published only if the whole thumbnail lies in the block.
  if (thumbnailOffset != 0 && thumbnailSize != 0 && thumbnailOffset + thumbnailSize <= exifLength) {
    info->thumbnailPointer = offsetBase + thumbnailOffset;
    info->thumbnailSize = static_cast<unsigned>(thumbnailSize);
  }
  return true;
}

// Whether value bytes [from, to) hold anything but spaces. After the first
// comment the answers come from one table per block, so that many comment
// entries over one long value cost no more than one.
bool CPicExifInfo::TailHasText(const BYTE* value, uint64_t from, uint64_t to) {
  // The first comment of a block (the usual only one) is scanned directly.
  if (!m_scannedTail) {
    // Set even when the scan stops early, so the next long comment in this block switches to the
    // table.
    m_scannedTail = true;
    for (uint64_t i = from; i < to; i++)
      if (value[i] != ' ') return true;
    return false;
  }
  if (m_nonSpace.empty()) {
    // m_nonSpace[i]: the first index at or after i whose byte is not a space.
    m_nonSpace.resize(static_cast<size_t>(m_blockLength) + 1);
    // The extra last element stands for "none left" and is never below an end inside the block.
    // For the four bytes "A", space, space, "B" the table is 0, 3, 3, 3, 4.
    m_nonSpace[m_blockLength] = m_blockLength;
    for (uint32_t i = m_blockLength; i-- > 0;) m_nonSpace[i] = m_block[i] != ' ' ? i : m_nonSpace[i + 1];
  }
  // The table is indexed from the start of the block, so the value's own range is shifted by its
  // position there.
  const uint64_t start = static_cast<uint64_t>(value - m_block) + from;
  return m_nonSpace[static_cast<size_t>(start)] < static_cast<uint64_t>(value - m_block) + to;
}

void CPicExifInfo::FollowLink(uint64_t offset, const BYTE* offsetBase, uint32_t exifLength, ExifSummary* info,
                              uint64_t& lastOffset, int nestingLevel) {
  if (offset >= exifLength) {
    SetError("Illegal subdirectory link");
    return;
  }
  // The result is dropped on purpose: a broken linked directory leaves its error text, while the
  // parent's remaining entries are still read.
  ProcessExifDir(offsetBase + offset, offsetBase, exifLength, info, lastOffset, nestingLevel);
}

// One entry's value into the record; byteCount 0 means the value holds no number.
void CPicExifInfo::ProcessTag(int tag, int format, uint64_t byteCount, const BYTE* value, ExifSummary* info) {
  // A count of 0 leaves no number to read.
  const double number = byteCount > 0 ? ConvertAnyFormat(value, format) : 0.0;
  switch (tag) {
    case TAG_MAKE: CopyText(info->cameraMake, sizeof info->cameraMake, value, byteCount); break;
    case TAG_MODEL: CopyText(info->cameraModel, sizeof info->cameraModel, value, byteCount); break;
    case TAG_DATETIME_ORIGINAL: CopyText(info->dateTime, sizeof info->dateTime, value, byteCount); break;
    case TAG_EXIF_VERSION: CopyText(info->version, sizeof info->version, value, byteCount); break;
    case TAG_USERCOMMENT: {
      // Trailing spaces go first; only the reachable start matters (see kUserCommentSpan).
      // Text past it leaves the start untrimmed; spaces past it trim like spaces within.
      uint64_t end = byteCount;
      bool trim = true;
      if (end > kUserCommentSpan) {
        // For a comment of 264 bytes, bytes 209 to 263 are examined. If they are all spaces,
        // trimming continues from 209; otherwise end is 210 and spaces before it stay.
        trim = !TailHasText(value, kUserCommentSpan, byteCount);
        end = trim ? kUserCommentSpan : kUserCommentSpan + 1;
      }
      while (trim && end > 0 && value[end - 1] == ' ') end--;
      char* out = info->comments;
      out[0] = '\0';
      if (end >= 5 && memcmp(value, "ASCII", 5) == 0) {
        // Skips the padding after "ASCII", usually three NULs, so text starts at index 8. If bytes
        // 5 to 9 hold only NULs or spaces, the comment stays empty.
        for (uint64_t a = 5; a < 10 && a < end; a++) {
          if (value[a] != 0 && value[a] != ' ') {
            CopyText(out, kUserCommentLimit + 1, value + a, end - a);
            break;
          }
        }
      } else {
        CopyText(out, kUserCommentLimit + 1, value, end);
      }
      break;
    }
    case TAG_ORIENTATION: {
      const int o = ToInt(number);
      // 1 to 8 are the defined orientations; 0 in the record means none is known.
      if (o < 1 || o > 8) {
        SetError("Undefined rotation value");
        info->orientation = 0;
      } else {
        info->orientation = o;
      }
      break;
    }
    case TAG_FOCALLENGTH: info->focalLength = ToFloat(number); break;
    case TAG_SUBJECT_DISTANCE: info->distance = ToFloat(number); break;
    case TAG_EXPOSURETIME: info->exposureTime = ToFloat(number); break;
    case TAG_SHUTTERSPEED:
      // The stored number is a base-2 logarithm: 7 gives 1/128 second. It only fills a gap, and a
      // direct exposure time overwrites it, so the direct value wins in either order.
      if (info->exposureTime == 0) info->exposureTime = ToFloat(1.0 / std::exp2(number));
      break;
    case TAG_FNUMBER: info->apertureFNumber = ToFloat(number); break;
    case TAG_APERTURE:
    case TAG_MAXAPERTURE:
      // Also logarithmic, f-number = 2^(n/2): 4 gives f/4. The direct f-number takes precedence in
      // the same way.
      if (info->apertureFNumber == 0) info->apertureFNumber = ToFloat(std::exp2(number * 0.5));
      break;
    case TAG_BRIGHTNESS: info->brightness = ToFloat(number); break;
    case TAG_FOCALPLANEXRES: info->focalplaneXRes = ToFloat(number); break;
    case TAG_FOCALPLANEYRES: info->focalplaneYRes = ToFloat(number); break;
    case TAG_X_RESOLUTION: info->xResolution = ToFloat(number); break;
    case TAG_Y_RESOLUTION: info->yResolution = ToFloat(number); break;
    case TAG_RESOLUTION_UNIT: UnitInches(ToInt(number), &info->resolutionUnit); break;
    case TAG_FOCALPLANEUNITS: UnitInches(ToInt(number), &info->focalplaneUnits); break;
    case TAG_EXPOSURE_BIAS: info->exposureBias = ToFloat(number); break;
    case TAG_WHITEBALANCE: info->whitebalance = ToInt(number); break;
    case TAG_METERING_MODE: info->meteringMode = ToInt(number); break;
    case TAG_EXPOSURE_PROGRAM: info->exposureProgram = ToInt(number); break;
    case TAG_ISO_EQUIVALENT: {
      const int iso = ToInt(number);
      // Small values are scaled, so 2 becomes 400, while 50 and above are kept. Multiplying as a
      // double avoids int overflow for large negative input.
      info->isoEquivalent = iso < 50 ? ToInt(iso * 200.0) : iso;
      break;
    }
    case TAG_COMPRESSION_LEVEL: info->compressionLevel = ToInt(number); break;
    // Only the low three bits count: 0x19 & 7 is 1, flash used; 0x10 & 7 is 0, not used.
    case TAG_FLASH: info->flashUsed = (ToInt(number) & 7) != 0 ? 1 : 0; break;
    case TAG_EXIF_IMAGEWIDTH:
    case TAG_EXIF_IMAGELENGTH: {
      const int v = ToInt(number);
      // Keeps the larger of the two sides whichever comes first: 3000 by 4000 gives 4000, the
      // figure ProcessExif uses for ccdWidth.
      if (v > ExifImageWidth) ExifImageWidth = v;
      break;
    }
    default: break;
  }
}
