#include "image/picture_ico.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/gdi/icon_alpha.h"

namespace {

constexpr BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

DWORD Le32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }
WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// Whether the stream continues with a PNG; the position stays where it was.
bool PngFollows(CPicFile* stream) {
  const int64_t at = stream->Tell();
  BYTE sig[8];
  const bool png = stream->Read(sig, sizeof(sig), 1) == 1 && memcmp(sig, kPngSignature, sizeof(sig)) == 0;
  stream->Seek(at, PICFILE_SEEK_SET);
  return png;
}

// Whether the picture's alpha plane holds any level strictly between clear and opaque.
bool SoftEdged(const CPicture& pic) {
  if (!pic.AlphaIsValid()) return false;
  const BYTE* a = pic.AlphaGetPointer(0, 0);
  const size_t n = static_cast<size_t>(pic.GetWidth()) * pic.GetHeight();
  return std::any_of(a, a + n, [](BYTE v) { return v != 0 && v != 255; });
}

}  // namespace

bool CPictureICO::Decode(CPicFile* stream) {
  if (stream == nullptr) return false;
  const int64_t start = stream->Tell();
  BYTE header[6];
  if (stream->Read(header, sizeof(header), 1) != 1) return false;
  const WORD reserved = Le16(header), type = Le16(header + 2), count = Le16(header + 4);
  if (reserved != 0 || (type != 1 && type != 2)) return false;
  info.numFrames = count;
  if (info.frame < 0 || info.frame >= count) return false;

  // The entry asked for must have been read, whatever the rest of the directory holds.
  std::vector<BYTE> dir(static_cast<size_t>(count) * 16);
  const size_t got = stream->Read(dir.data(), 1, dir.size());
  if (got < static_cast<size_t>(info.frame + 1) * 16) return false;
  const BYTE* d = dir.data() + static_cast<size_t>(info.frame) * 16;
  Entry e;
  e.zeroSize = d[0] == 0 && d[1] == 0;
  e.width = d[0] ? d[0] : 256;
  e.height = d[1] ? d[1] : 256;
  e.bitCount = Le16(d + 6);
  e.bytes = Le32(d + 8);
  e.offset = Le32(d + 12);

  if (!DecodeEntry(stream, start, e)) return false;
  info.numFrames = count;
  info.type = CPICTURE_FORMAT_ICO;
  if (info.retrieveAllFrames && info.escape != -1) DecodeAllFrames(stream, start);
  return true;
}

bool CPictureICO::DecodeEntry(CPicFile* stream, int64_t start, const Entry& e) {
  stream->Seek(start + e.offset, PICFILE_SEEK_SET);
  // Entries of any size may hold a PNG; a bitmap never starts with its signature.
  if (PngFollows(stream)) {
    CPicture png;
    png.CopyInfo(*this);
    if (!png.Decode(stream, CPICTURE_FORMAT_PNG)) {
      SetLastError(png.GetLastError());
      return false;
    }
    return Transfer(png, true);
  }
  if (info.escape == -1) {
    head.biWidth = static_cast<LONG>(e.width);
    head.biHeight = static_cast<LONG>(e.height);
    info.dimensionsRead = 1;
    return true;
  }
  return DecodeBitmap(stream, e);
}

bool CPictureICO::DecodeBitmap(CPicFile* stream, const Entry& e) {
  BITMAPINFOHEADER bih;
  if (stream->Read(&bih, sizeof(bih), 1) != 1) return false;
  bihtoh(&bih);
  const WORD c = bih.biBitCount;
  if (Create(e.width, e.height, c, CPICTURE_FORMAT_ICO) == nullptr) return false;

  // The declared colours are stepped over in full; the palette keeps what fits.
  const uint64_t declared = bih.biClrUsed ? bih.biClrUsed : GetNumColors();
  const uint64_t keep = declared < 256 ? declared : 256;
  RGBQUAD table[256] = {};
  stream->Read(table, sizeof(RGBQUAD), static_cast<size_t>(keep));
  if (declared > keep) stream->Seek(static_cast<int64_t>((declared - keep) * 4), PICFILE_SEEK_CUR);
  SetPalette(table, GetNumColors());

  const long w = static_cast<long>(e.width), h = static_cast<long>(e.height);
  if (c <= 24) {
    stream->Read(GetBits(0), 1, head.biSizeImage);
  } else {
    std::vector<BYTE> px(static_cast<size_t>(w) * h * 4);
    stream->Read(px.data(), 1, px.size());
    // Alpha bytes all 0 are no alpha channel: the mask alone makes the icon clear.
    const bool alpha = platform::gdi::IconHasAlpha(px.data() + 3, static_cast<size_t>(w) * h, 4);
    if (alpha && !AlphaCreate()) return false;
    for (long y = 0; y < h; y++) {
      BYTE* dst = GetBits(static_cast<DWORD>(y));
      BYTE* a = alpha ? AlphaGetPointer(0, y) : nullptr;
      const BYTE* src = px.data() + static_cast<size_t>(y) * w * 4;
      for (long x = 0; x < w; x++) {
        memcpy(dst + 3 * x, src + 4 * x, 3);
        if (a) a[x] = src[4 * x + 3];
      }
    }
  }

  const DWORD maskRow = ((e.width + 31) / 32) * 4;
  std::vector<BYTE> mask(static_cast<size_t>(maskRow) * h);
  if (stream->Read(mask.data(), mask.size(), 1) != 1) return true;  // no mask: the pixels as they are
  ApplyMask(mask.data(), maskRow, c);
  return true;
}

void CPictureICO::ApplyMask(const BYTE* mask, DWORD maskRow, WORD bitCount) {
  const long w = static_cast<long>(GetWidth()), h = static_cast<long>(GetHeight());
  const size_t maskBytes = static_cast<size_t>(maskRow) * h;
  bool allSet = true;
  for (size_t i = 0; i < maskBytes && allSet; i++) allSet = mask[i] == 0xFF;
  if (allSet) {
    SetTransIndex(0);
    Negative();
    return;
  }
  auto masked = [&](long x, long y) { return (mask[static_cast<size_t>(y) * maskRow + (x >> 3)] >> (7 - (x & 7))) & 1; };

  bool alphaNeeded = AlphaIsValid();
  if (!alphaNeeded) AlphaCreate();
  int colours = 0;
  RGBQUAD first = {0, 0, 0, 0};
  BYTE firstIndex = 0;
  for (long y = 0; y < h; y++)
    for (long x = 0; x < w; x++) {
      if (!masked(x, y)) continue;
      AlphaSet(x, y, 0);
      alphaNeeded = true;
      const RGBQUAD c = GetPixelColor(x, y, false);
      if (colours == 0) {
        first = c;
        firstIndex = GetPixelIndex(x, y);
        colours = 1;
      } else if (c.rgbBlue != first.rgbBlue || c.rgbGreen != first.rgbGreen || c.rgbRed != first.rgbRed) {
        colours++;
      }
    }
  if (!alphaNeeded) AlphaDelete();
  // One masked colour stands for the mask, unless the plane holds soft edges
  // that a single transparent colour would lose.
  if (colours == 1 && !SoftEdged(*this)) {
    SetTransColor(first);
    SetTransIndex(firstIndex);
    AlphaDelete();
  }
  if (bitCount > 8) return;

  // Palette images: the masked pixels take the highest index no pixel uses.
  bool used[256] = {};
  for (long y = 0; y < h; y++)
    for (long x = 0; x < w; x++) used[BlindGetPixelIndex(x, y)] = true;
  int unused = -1;
  for (int i = static_cast<int>(GetNumColors()) - 1; i >= 0 && unused < 0; i--)
    if (!used[i]) unused = i;
  if (unused < 0) return;
  bool painted = false;
  for (long y = 0; y < h; y++)
    for (long x = 0; x < w; x++)
      if (masked(x, y)) {
        SetPixelIndex(x, y, static_cast<BYTE>(unused));
        painted = true;
      }
  if (painted) SetTransIndex(unused);
  AlphaDelete();
}

// Every image of the directory as a frame, so that the count reported is the
// count held; the first that cannot be decoded, or that would take the frames
// past the library's memory limit, ends the array.
void CPictureICO::DecodeAllFrames(CPicFile* stream, int64_t start) {
  const int count = info.numFrames;
  DestroyFrames();
  ppFrames = new (std::nothrow) CPicture*[count]();
  if (ppFrames == nullptr) return;
  nFrameSlots = count;
  uint64_t kept = 0;
  int held = 0;
  for (int i = 0; i < count; i++) {
    auto* f = new (std::nothrow) CPictureICO();
    if (f == nullptr) break;
    f->SetFrame(i);
    stream->Seek(start, PICFILE_SEEK_SET);
    kept += f->Decode(stream) ? f->GetSize() : 0;
    if (!f->IsValid() || kept > CPictureMemoryLimit()) {
      delete f;
      break;
    }
    ppFrames[i] = f;
    held++;
  }
  info.numFrames = held;
}
