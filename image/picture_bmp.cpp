#include "image/picture_bmp.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// File values as stored; the byte-order functions turn them into host order.
WORD Raw16(const BYTE* p) {
  WORD v;
  memcpy(&v, p, sizeof(v));
  return v;
}
DWORD Raw32(const BYTE* p) {
  DWORD v;
  memcpy(&v, p, sizeof(v));
  return v;
}

// Byte-at-a-time reading for the run-length decoders, in chunks.
class ByteReader {
 public:
  explicit ByteReader(CPicFile* f) : f_(f) {}
  int Get() {
    if (pos_ == len_) {
      len_ = f_->Read(buf_, 1, sizeof(buf_));
      pos_ = 0;
      if (len_ == 0) return -1;
    }
    return buf_[pos_++];
  }

 private:
  CPicFile* f_;
  BYTE buf_[4096];
  size_t pos_ = 0, len_ = 0;
};

// Run-length decoders' row cursor. Rows past the height drop their pixels.
struct RleCursor {
  int64_t row = 0;
  int64_t col = 0;
  int64_t rowOffset = 0;  // of the selected row inside the pixels
  bool writable = true;
  void Select(int64_t r, int64_t height, DWORD rowBytes) {
    if (r >= 0 && r < height) {
      rowOffset = r * rowBytes;
      writable = true;
    } else if (r == height) {
      writable = false;
    }  // beyond: the previous row stays selected
  }
};

// The command stream both run-length forms share: a count and a value make a
// run; after a zero, 0 ends the row, 1 the picture, 2 a delta, and any other
// count introduces that many literal pixels. The form writes the pixels
// (`run` (count, value), `literal` (count) -> false at the stream's end) and
// turns a delta's pixels into columns.
template <class Run, class Literal, class RowEnd, class DeltaColumns>
void RunRleCommands(ByteReader& in, RleCursor& cur, int64_t height, DWORD rowBytes, Run run, Literal literal,
                    RowEnd rowEnd, DeltaColumns deltaColumns) {
  cur.Select(0, height, rowBytes);
  for (;;) {
    int n = in.Get();
    if (n < 0) return;
    if (n > 0) {
      int value = in.Get();
      if (value < 0) return;
      run(n, value);
      continue;
    }
    int cmd = in.Get();
    if (cmd < 0) return;
    switch (cmd) {
      case 0:
        cur.col = 0;
        rowEnd();
        cur.Select(++cur.row, height, rowBytes);
        break;
      case 1:
        return;
      case 2: {
        int dx = in.Get();
        int dy = in.Get();
        if (dx < 0 || dy < 0) return;
        cur.col += deltaColumns(dx);
        cur.row += dy;
        cur.Select(cur.row, height, rowBytes);
        break;
      }
      default:
        if (!literal(cmd)) return;
        break;
    }
  }
}

}  // namespace

bool CPictureBMP::ReadBitmapInfo(CPicFile* stream, BITMAPINFOHEADER* bh, DWORD masks[3], bool* hasMasks) {
  if (stream == nullptr || bh == nullptr) return false;
  if (hasMasks != nullptr) *hasMasks = false;
  BYTE raw[40];
  // The size first: a core header is only 12 bytes, and a small file may end soon after it.
  if (stream->Read(raw, 4, 1) != 1) return false;
  const DWORD size = mj_ntohl(Raw32(raw));
  if (size == 12) {
    if (stream->Read(raw + 4, 8, 1) != 1) return false;
    memset(bh, 0, sizeof(*bh));
    bh->biSize = 12;
    bh->biWidth = mj_ntohs(Raw16(raw + 4));
    bh->biHeight = mj_ntohs(Raw16(raw + 6));
    bh->biPlanes = mj_ntohs(Raw16(raw + 8));
    bh->biBitCount = mj_ntohs(Raw16(raw + 10));
  } else {
    if (stream->Read(raw + 4, 36, 1) != 1) return false;
    memcpy(bh, raw, sizeof(*bh));
    bihtoh(bh);
    if (size == 64) {
      stream->Seek(24, PICFILE_SEEK_CUR);
    } else if (size < 40) {
      return false;
    } else if (size > 40) {
      // Longer headers (V4, V5 …) pass a plausibility test, on the terms the
      // format sets: one plane; a palette of at most the depth's colours;
      // uncompressed rows may be top-down and may leave the image size 0, or
      // else hold at least the raster; run-length data stays bottom-up and its
      // size is the compressed length, which only has to be there.
      const bool topDown = bh->biHeight < 0;
      const uint64_t height = topDown ? 0 - static_cast<int64_t>(bh->biHeight) : static_cast<uint64_t>(bh->biHeight);
      const uint64_t rowBytes =
          (static_cast<uint64_t>(bh->biBitCount) * static_cast<DWORD>(bh->biWidth) + 31) / 32 * 4;
      const bool uncompressed = bh->biCompression == BI_RGB || bh->biCompression == BI_BITFIELDS;
      const bool sized = uncompressed ? bh->biSizeImage == 0 || bh->biSizeImage >= rowBytes * height
                                      : bh->biSizeImage != 0;
      const bool colours =
          bh->biClrUsed == 0 || (bh->biBitCount <= 8 && bh->biClrUsed <= (1u << bh->biBitCount));
      if (!sized || bh->biPlanes != 1 || !colours || (topDown && !uncompressed)) return false;
      int64_t rest = static_cast<int64_t>(size) - 40;
      if (bh->biCompression == BI_BITFIELDS && size >= 52) {
        BYTE m[12];
        if (stream->Read(m, 12, 1) != 1) return false;
        if (masks != nullptr) {
          masks[0] = mj_ntohl(Raw32(m));
          masks[1] = mj_ntohl(Raw32(m + 4));
          masks[2] = mj_ntohl(Raw32(m + 8));
        }
        if (hasMasks != nullptr) *hasMasks = true;
        rest -= 12;
      }
      stream->Seek(rest, PICFILE_SEEK_CUR);
    }
  }
  if (bh->biSizeImage == 0) {
    uint64_t rowBytes = ((static_cast<uint64_t>(bh->biBitCount) * static_cast<DWORD>(bh->biWidth) + 31) >> 3) & ~3ull;
    const int64_t height = bh->biHeight;
    bh->biSizeImage = static_cast<DWORD>(rowBytes * static_cast<uint64_t>(height < 0 ? -height : height));
  }
  if (bh->biClrUsed == 0) bh->biClrUsed = bh->biBitCount <= 8 ? (1u << bh->biBitCount) : 0;
  return true;
}

bool CPictureBMP::Decode(CPicFile* stream) {
  if (stream == nullptr) return false;
  const int64_t start = stream->Tell();
  const char* error = nullptr;
  do {
    BYTE fh[14];
    if (stream->Read(fh, 14, 1) != 1) {
      error = "Not a BMP";
      break;
    }
    DWORD offset = mj_ntohl(Raw32(fh + 10));
    if (mj_ntohs(Raw16(fh)) != 0x4D42) {
      offset = 0;
      stream->Seek(start, PICFILE_SEEK_SET);
    }

    BITMAPINFOHEADER bi;
    DWORD headerMasks[3] = {0, 0, 0};
    bool hasHeaderMasks = false;
    if (!ReadBitmapInfo(stream, &bi, headerMasks, &hasHeaderMasks)) {
      error = "Error reading BMP info";
      break;
    }
    const DWORD compression = bi.biCompression;
    const WORD bitCount = bi.biBitCount;
    const bool oldStyle = bi.biSize == 12;
    int64_t height = bi.biHeight;
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (height > INT32_MAX) {
      error = "Error reading BMP info";
      break;
    }

    if (info.escape == -1) {
      if (bi.biWidth <= 0 || height == 0) {
        error = "Error reading BMP info";
        break;
      }
      head.biWidth = bi.biWidth;
      head.biHeight = static_cast<LONG>(height);
      info.type = CPICTURE_FORMAT_BMP;
      info.dimensionsRead = 1;
      SetLastError("output dimensions returned");
      return true;
    }

    // Plain rows are read over the whole raster and the short read's rest is
    // cleared, so only the palette needs clearing first.
    const bool plainRows = compression == BI_RGB && (bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24);
    if (CreateDib(static_cast<DWORD>(bi.biWidth), static_cast<DWORD>(height), bitCount, CPICTURE_FORMAT_BMP,
                  !plainRows) == nullptr) {
      error = "";  // Create's own text stays
      break;
    }
    if (plainRows && IsIndexed()) memset(GetPalette(), 0, GetPaletteSize());
    SetXDPI(static_cast<long>(std::floor(bi.biXPelsPerMeter * 0.0254 + 0.5)));
    SetYDPI(static_cast<long>(std::floor(bi.biYPelsPerMeter * 0.0254 + 0.5)));
    if (info.escape) {
      error = "Cancelled";
      break;
    }

    if (IsIndexed()) {
      uint64_t count = bi.biClrUsed;
      if (count == 0 && bitCount <= 8) count = 1u << bitCount;
      // The file may declare more colours than the palette holds: keep what
      // fits, step over the rest.
      const uint64_t keep = count < head.biClrUsed ? count : head.biClrUsed;
      const int entrySize = oldStyle ? 3 : 4;
      BYTE table[256 * 4];
      size_t got = stream->Read(table, 1, static_cast<size_t>(keep * entrySize));
      RGBQUAD* pal = GetPalette();
      for (uint64_t i = 0; i < keep && (i + 1) * entrySize <= got; i++) {
        const BYTE* e = table + i * entrySize;
        pal[i] = RGBQUAD{e[0], e[1], e[2], 0};
      }
      if (count > keep) stream->Seek(static_cast<int64_t>((count - keep) * entrySize), PICFILE_SEEK_CUR);
    }
    if (info.escape) {
      error = "Cancelled";
      break;
    }

    const long w = head.biWidth, h = head.biHeight;
    // Bit-field masks follow the header unless the header itself held them.
    auto readMasks = [&](DWORD* masks) {
      if (hasHeaderMasks) {
        memcpy(masks, headerMasks, 3 * sizeof(DWORD));
      } else {
        BYTE m[12] = {};
        stream->Read(m, 12, 1);
        for (int i = 0; i < 3; i++) masks[i] = mj_ntohl(Raw32(m + 4 * i));
      }
    };
    switch (bitCount) {
      case 32: {
        DWORD masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
        if (compression == BI_BITFIELDS) readMasks(masks);
        if (offset) stream->Seek(start + offset, PICFILE_SEEK_SET);
        if (compression != BI_RGB && compression != BI_BITFIELDS) {
          error = "unknown compression";
          break;
        }
        const size_t srcRow = static_cast<size_t>(w) * 4;
        std::vector<BYTE> row;
        if (compression == BI_RGB && !AlphaCreate()) {
          error = "can't allocate memory";
          break;
        }
        try {
          row.resize(srcRow);
        } catch (...) {
          error = "can't allocate memory";
          break;
        }
        // Row by row rather than one buffer of the whole image: bytes a short
        // file does not deliver read as zero.
        bool allZero = true;
        bool atEnd = false;
        for (long y = 0; y < h; y++) {
          if (!atEnd) {
            size_t got = stream->Read(row.data(), 1, srcRow);
            if (got < srcRow) {
              memset(row.data() + got, 0, srcRow - got);
              atEnd = true;
            }
          }
          Bitfield2RGBRow(row.data(), y, masks[0], masks[1], masks[2], 32);
          if (compression == BI_RGB) {
            BYTE* a = AlphaGetPointer(0, y);
            for (long x = 0; x < w; x++) {
              a[x] = row[4 * x + 3];
              if (a[x]) allZero = false;
            }
          }
        }
        if (compression == BI_RGB && allZero) AlphaInvert();
        break;
      }
      case 24:
        if (offset) stream->Seek(start + offset, PICFILE_SEEK_SET);
        if (compression != BI_RGB) {
          error = "unknown compression";
          break;
        }
        ReadRows(stream);
        break;
      case 16: {
        DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
        if (compression == BI_BITFIELDS) readMasks(masks);
        if (offset) stream->Seek(start + offset, PICFILE_SEEK_SET);
        // 16-bit rows fit inside the 24-bit buffer; converted in place.
        stream->Read(GetBits(0), 1, static_cast<size_t>((w + 1) / 2) * 4 * h);
        Bitfield2RGB(GetBits(0), masks[0], masks[1], masks[2], 16);
        break;
      }
      case 1:
      case 4:
      case 8:
        if (offset) stream->Seek(start + offset, PICFILE_SEEK_SET);
        switch (compression) {
          case BI_RGB: ReadRows(stream); break;
          case BI_RLE8: DecodeRle8(stream); break;
          case BI_RLE4: DecodeRle4(stream); break;
          default: error = "compression type not supported"; break;
        }
        break;
      default:
        break;
    }
    if (error != nullptr) break;
    if (topDown) Flip(false, true);
    return true;
  } while (false);
  if (error != nullptr && error[0] != '\0') SetLastError(error);
  return false;
}

void CPictureBMP::ReadRows(CPicFile* stream) {
  BYTE* bits = GetBits(0);
  const size_t got = stream->Read(bits, 1, head.biSizeImage);
  // Pixels a short file does not deliver are black.
  if (got < head.biSizeImage) memset(bits + got, 0, head.biSizeImage - got);
}

void CPictureBMP::DecodeRle8(CPicFile* stream) {
  ByteReader in(stream);
  const DWORD rowBytes = GetEffWidth();
  BYTE* pixels = GetBits(0);
  RleCursor cur;
  // The column is tested before every write: a delta may already have moved it past the row.
  auto put = [&](int value) {
    if (cur.writable && cur.col < rowBytes) pixels[cur.rowOffset + cur.col] = static_cast<BYTE>(value);
    cur.col++;
  };
  RunRleCommands(
      in, cur, GetHeight(), rowBytes,
      [&](int n, int value) {
        for (int i = 0; i < n; i++) put(value);
      },
      [&](int n) {
        for (int i = 0; i < n; i++) {
          int b = in.Get();
          if (b < 0) return false;
          put(b);
        }
        if (n & 1) in.Get();
        return true;
      },
      [] {}, [](int dx) { return dx; });
}

void CPictureBMP::DecodeRle4(CPicFile* stream) {
  ByteReader in(stream);
  const int64_t total = head.biSizeImage;
  BYTE* pixels = GetBits(0);
  RleCursor cur;
  bool high = true;
  // A run may go on into the next row, but never past the pixel buffer.
  auto put = [&](int nibble) {
    const int64_t at = cur.rowOffset + cur.col;
    if (cur.writable && at < total) {
      if (high) pixels[at] = static_cast<BYTE>(nibble << 4);
      else pixels[at] = static_cast<BYTE>(pixels[at] | nibble);
    }
    if (!high) cur.col++;
    high = !high;
  };
  RunRleCommands(
      in, cur, GetHeight(), GetEffWidth(),
      [&](int n, int value) {
        for (int i = 0; i < n; i++) put((i & 1) ? (value & 0x0F) : (value >> 4));
      },
      [&](int n) {
        int b = in.Get();
        if (b < 0) return false;
        for (int i = 0; i < n; i++) {
          put((i & 1) ? (b & 0x0F) : (b >> 4));
          if ((i & 1) && i + 1 < n) {
            b = in.Get();
            if (b < 0) return false;
          }
        }
        if (((n + 1) >> 1) & 1) in.Get();
        return true;
      },
      [&] { high = true; }, [](int dx) { return dx / 2; });
}
