/*
 * Decodes a TGA picture from a stream into the image rows and alpha plane of the base picture.
 * Decode reads the header, the optional colour map and then one row after another, each through
 * ExpandRleLine or ExpandRawPixels. Both draw on one Input, which reads ahead of the stream, so
 * from its construction until the final seek the stream must not be read directly. A packet may
 * run across a row's end; the byte returned by ExpandRleLine carries the rest into the next call,
 * so rows must be decoded in file order.
 */
#include "image/picture_tga.h"

#include <algorithm>
#include <cstring>

// The pixel data read through a buffer: run-length files hold many packets of
// one or two bytes. Seeks within the buffer cost nothing.
class CPictureTGA::Input {
 public:
  // Takes the stream's position at construction as its base, so it must be built only once the
  // colour map has been read.
  explicit Input(CPicFile* f) : f_(f), base_(f->Tell()) {}
  int Get() {
    if (pos_ == len_ && !Fill()) return -1;
    return buf_[pos_++];
  }
  size_t Read(BYTE* dst, size_t n) {
    size_t done = 0;
    while (done < n) {
      if (pos_ == len_ && !Fill()) break;
      const size_t k = std::min(n - done, len_ - pos_);
      memcpy(dst + done, buf_ + pos_, k);
      pos_ += k;
      done += k;
    }
    return done;
  }
  int64_t Tell() const { return base_ + static_cast<int64_t>(pos_); }
  void SeekTo(int64_t p) {
    // The end of the buffer counts as inside it: the next read then refills from where the stream
    // already stands.
    if (p >= base_ && p <= base_ + static_cast<int64_t>(len_)) {
      pos_ = static_cast<size_t>(p - base_);
      return;
    }
    f_->Seek(p, PICFILE_SEEK_SET);
    base_ = p;
    pos_ = len_ = 0;
  }
  bool AtEnd() { return pos_ == len_ && !Fill(); }

 private:
  bool Fill() {
    // Advancing by the old length keeps base_ at the stream position of buf_[0]. At end of file
    // len_ becomes 0, and Tell still gives the end.
    base_ += static_cast<int64_t>(len_);
    pos_ = 0;
    len_ = f_->Read(buf_, 1, sizeof(buf_));
    return len_ > 0;
  }
  CPicFile* f_;
  int64_t base_;  // stream position of buf_[0]
  size_t pos_ = 0, len_ = 0;
  BYTE buf_[16384];
};

namespace {

// A 15/16-bit value: five bits each of blue, green and red from the bottom.
void From555(unsigned w, BYTE* bgr) {
  // Each five-bit value lands in the top of its byte, so full intensity 31 becomes 248. For 0x7C00
  // only red is set: 0x7C00 >> 7 is 0xF8.
  bgr[0] = static_cast<BYTE>((w & 0x1F) << 3);
  bgr[1] = static_cast<BYTE>((w >> 2) & 0xF8);
  bgr[2] = static_cast<BYTE>((w >> 7) & 0xF8);
}

bool IsDepth(int d) { return d == 8 || d == 15 || d == 16 || d == 24 || d == 32; }

}  // namespace

void CPictureTGA::HeaderFromFile(Header* h) const {
  h->cmapIndex = mj_ntohs(h->cmapIndex);
  h->cmapLength = mj_ntohs(h->cmapLength);
  h->xOrigin = mj_ntohs(h->xOrigin);
  h->yOrigin = mj_ntohs(h->yOrigin);
  h->width = mj_ntohs(h->width);
  h->height = mj_ntohs(h->height);
}

bool CPictureTGA::Decode(CPicFile* stream) {
  if (stream == nullptr) return false;
  const char* error = nullptr;
  // Runs once; a break with error set leads to the shared failure exit below.
  do {
    BYTE raw[18];
    if (stream->Read(raw, sizeof(raw), 1) != 1) {
      error = "Not a TGA";
      break;
    }
    Header hd;
    hd.idLength = raw[0];
    hd.colorMapType = raw[1];
    hd.imageType = raw[2];
    // Copied field by field because the struct is padded: cmapIndex sits at byte 3 of the file but
    // at an even offset in Header.
    memcpy(&hd.cmapIndex, raw + 3, 2);
    memcpy(&hd.cmapLength, raw + 5, 2);
    hd.cmapEntrySize = raw[7];
    memcpy(&hd.xOrigin, raw + 8, 2);
    memcpy(&hd.yOrigin, raw + 10, 2);
    memcpy(&hd.width, raw + 12, 2);
    memcpy(&hd.height, raw + 14, 2);
    hd.pixelDepth = raw[16];
    hd.descriptor = raw[17];
    HeaderFromFile(&hd);

    bool rle;
    switch (hd.imageType) {
      case 1: case 2: case 3: rle = false; break;
      case 9: case 10: case 11: rle = true; break;
      default: rle = false; error = "Unknown TGA image type"; break;
    }
    if (error != nullptr) break;
    if (hd.width == 0 || hd.height == 0 || hd.cmapLength > 256 || !IsDepth(hd.pixelDepth)) {
      error = "bad TGA header";
      break;
    }
    // Only the size is wanted: answer before any pixel memory is allocated.
    if (info.escape == -1) {
      head.biWidth = hd.width;
      head.biHeight = hd.height;
      info.type = CPICTURE_FORMAT_TGA;
      info.dimensionsRead = 1;
      return true;
    }

    stream->Seek(hd.idLength, PICFILE_SEEK_CUR);
    Create(hd.width, hd.height, hd.pixelDepth, CPICTURE_FORMAT_TGA);
    if (!IsValid() || (hd.pixelDepth == 32 && !AlphaCreate())) {
      error = "TGA Create failed";
      break;
    }
    if (info.escape) {
      error = "Cancelled";
      break;
    }

    if (hd.colorMapType != 0 && hd.cmapLength != 0) {
      // Entries at their declared size: 8 grey, 15/16 five bits a channel, 24/32 blue, green, red.
      const size_t entry = (hd.cmapEntrySize + 7u) / 8u;
      // The largest entry is (255 + 7) / 8 = 32 bytes and the header check allows 256 entries, so
      // the table always fits. Zeroing makes entries missing from a short file black.
      BYTE table[256 * 32] = {};
      stream->Read(table, 1, entry * hd.cmapLength);
      for (int i = 0; i < hd.cmapLength && entry > 0; i++) {
        const BYTE* e = table + i * entry;
        BYTE bgr[3];
        if (entry == 1) bgr[0] = bgr[1] = bgr[2] = e[0];
        else if (entry == 2) From555(e[0] | (e[1] << 8), bgr);
        else memcpy(bgr, e, 3);
        SetPaletteColor(static_cast<BYTE>(i), bgr[2], bgr[1], bgr[0]);
      }
    }
    if (hd.imageType == 3 || hd.imageType == 11) SetGrayPalette();

    const long w = hd.width, h = hd.height;
    const bool mirror = hd.descriptor & 0x10;
    const bool topDown = hd.descriptor & 0x20;
    Input in(stream);
    // 255 can mean "none" because no leftover reaches it: at least one pixel of a 128-pixel packet
    // fits the row, which leaves at most 128 + 126 = 254.
    BYTE leftOver = 255;
    for (long y = 0; y < h && error == nullptr; y++) {
      if (info.escape) error = "Cancelled";
      else if (in.AtEnd()) error = "corrupted TGA";
      if (error != nullptr) break;
      // Rows count from the bottom here; the alpha plane takes the same row.
      const long target = topDown ? h - 1 - y : y;
      BYTE* row = GetBits(static_cast<DWORD>(target));
      if (rle) leftOver = ExpandRleLine(row, hd, in, w, target, leftOver);
      else ExpandRawPixels(row, hd, in, w, target, 0);
    }
    // Input has usually read past the picture, so the stream is put back at the first unused byte,
    // on failure too.
    stream->Seek(in.Tell(), PICFILE_SEEK_SET);
    if (error != nullptr) break;
    if (mirror) Mirror(false, true);
    return true;
  } while (false);
  SetLastError(error);
  return false;
}

// A short read just ends the row early, leaving its remaining pixels as they were; Decode notices
// the end of data when it starts the next row.
void CPictureTGA::ExpandRawPixels(BYTE* row, const Header& hd, Input& in, long count, long y, long x0) {
  switch (hd.pixelDepth) {
    case 8:
      in.Read(row, static_cast<size_t>(count));
      break;
    case 15:
    case 16:
      for (long i = 0; i < count; i++) {
        BYTE v[2];
        if (in.Read(v, 2) != 2) return;
        From555(v[0] | (v[1] << 8), row + 3 * i);
      }
      break;
    case 24:
      in.Read(row, static_cast<size_t>(count) * 3);
      break;
    case 32: {
      BYTE* a = AlphaGetPointer(x0, y);
      for (long i = 0; i < count; i++) {
        BYTE v[4];
        if (in.Read(v, 4) != 4) return;
        memcpy(row + 3 * i, v, 3);
        a[i] = v[3];
      }
      break;
    }
    default:
      break;
  }
}

BYTE CPictureTGA::ExpandRleLine(BYTE* row, const Header& hd, Input& in, long width, long y, BYTE leftOver) {
  // Rounds up to whole bytes, so 15-bit pixels take (15 + 7) / 8 = 2.
  const size_t srcBytes = (hd.pixelDepth + 7u) / 8u;
  const long dstBytes = GetBpp() == 24 ? 3 : 1;
  for (long x = 0; x < width;) {
    int p;
    if (leftOver != 255) {
      // The leftover stands in for a packet byte, so the rest of a split packet goes through the
      // same code as a fresh one.
      p = leftOver;
      leftOver = 255;
    } else if ((p = in.Get()) < 0) {
      break;
    }
    long count;
    if (p & 0x80) {
      // 0x80 means one pixel and 0xFF means 128.
      count = p - 127;
      int64_t again = -1;
      // A run crossing the row's end goes on in the next row, which reads its value again.
      if (x + count > width) {
        // With width 10, x 7 and packet 0x85, six pixels are due and three fit. The leftover is
        // 128 + 2 = 130, which the next row reads as a run of three.
        leftOver = static_cast<BYTE>(128 + (count - (width - x) - 1));
        again = in.Tell();
        count = width - x;
      }
      BYTE v[4];
      if (in.Read(v, srcBytes) != srcBytes) break;
      BYTE px[3] = {v[0], v[1], v[2]};
      if (srcBytes == 2) From555(v[0] | (v[1] << 8), px);
      if (dstBytes == 1) {
        memset(row, px[0], static_cast<size_t>(count));
      } else {
        for (long i = 0; i < count; i++) memcpy(row + 3 * i, px, 3);
      }
      if (srcBytes == 4) memset(AlphaGetPointer(x, y), v[3], static_cast<size_t>(count));
      // Usually this only moves back in the buffer; if reading the value caused a refill, the
      // stream itself is repositioned.
      if (again >= 0) in.SeekTo(again);
    } else {
      count = p + 1;
      if (x + count > width) {
        // Unlike a run, nothing is read again: the remaining pixels are still unread in the input.
        leftOver = static_cast<BYTE>(count - (width - x) - 1);
        count = width - x;
      }
      ExpandRawPixels(row, hd, in, count, y, x);
    }
    row += count * dstBytes;
    x += count;
  }
  return leftOver;
}
