#include "image/picture_gif.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int kBufSize = 16384;
constexpr int kMaxCodes = 4096;
constexpr int kStackLimit = 4094;

const short kCodeMask[13] = {0,      0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F,
                             0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF, 0x0FFF};

// File values as stored; the byte-order functions turn them into host order.
WORD Raw16(const BYTE* p) {
  WORD v;
  memcpy(&v, p, sizeof(v));
  return v;
}

// Static helpers have no image to ask for byte order: file order is little-endian.
WORD SwapWord(WORD v) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return static_cast<WORD>((v >> 8) | (v << 8));
#else
  return v;
#endif
}

int ReadByte(CPicFile* f) {
  BYTE b;
  return f->Read(&b, 1, 1) == 1 ? b : -1;
}

}  // namespace

struct CPictureGIF::Lzw {
  // Row output
  int interlaced = 0, iypos = 0, istep = 8, iheight = 0, ipass = 0;
  // Read-ahead buffer
  int ibf = kBufSize, ibfmax = 0;
  BYTE buf[kBufSize];
  // Code reader and tables
  short curr_size = 0, clear = 0, ending = 0, newcodes = 0, top_slot = 0, slot = 0;
  short navail_bytes = 0, nbits_left = 0;
  BYTE b1 = 0;
  BYTE byte_buff[257];
  int pbytes = 0;
  BYTE stack[kMaxCodes];
  BYTE suffix[kMaxCodes];
  WORD prefix[kMaxCodes];
};

CPictureGIF::CPictureGIF() : CPicture(CPICTURE_FORMAT_GIF) {
  m_comment[0] = '\0';
  info.disposal = 0;
}

CPictureGIF::~CPictureGIF() = default;

// ---- stream structure ------------------------------------------------------

bool CPictureGIF::ReadImageDesc(CPicFile* stream, ImageDesc& d) {
  BYTE b[9];
  if (stream->Read(b, 9, 1) != 1) return false;
  d.left = SwapWord(Raw16(b));
  d.top = SwapWord(Raw16(b + 2));
  d.width = SwapWord(Raw16(b + 4));
  d.height = SwapWord(Raw16(b + 6));
  d.flags = b[8];
  return true;
}

// An image with no pixels: its colour table and data blocks are stepped over.
void CPictureGIF::SkipImageData(CPicFile* stream, const ImageDesc& d) {
  if (d.flags & 0x80) stream->Seek(3 * (1 << ((d.flags & 7) + 1)), PICFILE_SEEK_CUR);
  if (ReadByte(stream) < 0) return;  // minimum code size
  for (;;) {
    int n = ReadByte(stream);
    if (n <= 0) return;
    stream->Seek(n, PICFILE_SEEK_CUR);
  }
}

bool CPictureGIF::ReadExtension(CPicFile* stream) {
  int label = ReadByte(stream);
  if (label < 0) return false;
  bool cont = true;
  switch (label) {
    case 0xF9: {
      int size = ReadByte(stream);
      if (size < 0) return false;
      BYTE g[4];
      size_t got = stream->Read(g, 1, 4);
      cont = got == 4 && size == 4;
      if (cont) {
        m_gcbFlags = g[0];
        m_gcbDelay = mj_ntohs(Raw16(g + 1));
        m_gcbTransIndex = g[3];
        info.transIndex = (m_gcbFlags & 1) ? m_gcbTransIndex : -1;
        info.frameDelay = m_gcbDelay;
        SetDisposalMethod(static_cast<BYTE>((m_gcbFlags >> 2) & 7));
      }
      break;
    }
    case 0xFE: {
      int size = ReadByte(stream);
      if (size < 0) return false;
      cont = size == 0 || stream->Read(m_comment, size, 1) == 1;
      m_comment[cont ? size : 0] = '\0';
      break;
    }
    case 0xFF: {
      int size = ReadByte(stream);
      if (size != 11) return false;
      BYTE id[11];
      if (stream->Read(id, 11, 1) != 1) return false;
      int n = ReadByte(stream);
      if (n < 0) return false;
      BYTE data[256];
      if (n > 0 && stream->Read(data, n, 1) != 1) return false;
      if (n > 2) m_loops = data[1] + 256 * data[2];
      break;
    }
    default:
      break;
  }
  while (cont) {
    int n = ReadByte(stream);
    if (n <= 0) break;
    stream->Seek(n, PICFILE_SEEK_CUR);
  }
  return cont;
}

int64_t CPictureGIF::SeekNextImage(CPicFile* stream, int64_t position) {
  stream->Seek(position, PICFILE_SEEK_SET);
  int prev = -1;
  for (;;) {
    int c = ReadByte(stream);
    if (c < 0) return -1;
    if (c == ',' && prev == 0) {
      stream->Seek(-1, PICFILE_SEEK_CUR);
      return stream->Tell();
    }
    prev = c;
  }
}

void CPictureGIF::StartImageData(const ImageDesc& d) {
  Lzw& z = *m_lzw;
  z.ibf = kBufSize;
  z.interlaced = d.flags & 0x40;
  z.iheight = static_cast<int>(d.height);
  z.istep = 8;
  z.iypos = 0;
  z.ipass = 0;
}

// Back over the bytes read ahead, to one byte past the last one the decoder
// used (normally past the data's terminator); after bad codes, to the next image.
void CPictureGIF::ResumeAfterImageData(CPicFile* stream, int badCodes, int64_t position) {
  if (badCodes) SeekNextImage(stream, position);
  else stream->Seek(m_lzw->ibf - m_lzw->ibfmax + 1, PICFILE_SEEK_CUR);
}

int CPictureGIF::CountFrames(CPicFile* stream, Screen& screen, std::vector<FramePlan>* plan) {
  const int64_t start = stream->Tell();
  const int globalSize = 1 << ((screen.flags & 7) + 1);
  int count = 0;
  bool prevZero = true;
  for (;;) {
    int ch = ReadByte(stream);
    if (ch < 0) break;
    if (!prevZero && ch != 0) continue;
    if (ch == '!') {
      ReadExtension(stream);
    } else if (ch == ',') {
      ImageDesc d;
      if (!ReadImageDesc(stream, d)) break;
      if (d.width == 0 || d.height == 0) {
        SkipImageData(stream, d);
        continue;
      }
      if (screen.width == 0 && screen.height == 0) {
        screen.width = d.width;
        screen.height = d.height;
      }
      if (d.left + d.width > screen.width || d.top + d.height > screen.height) continue;
      count++;
      const int tableSize = (d.flags & 0x80) ? 1 << ((d.flags & 7) + 1) : globalSize;
      if (d.flags & 0x80) stream->Seek(3 * tableSize, PICFILE_SEEK_CUR);
      StartImageData(d);
      int bad = 0;
      const int64_t pos = stream->Tell();
      DecodeLzw(stream, nullptr, static_cast<int>(d.width), bad);
      ResumeAfterImageData(stream, bad, pos);
      if (plan != nullptr) {
        const WORD bpp = tableSize <= 2 ? 1 : tableSize <= 16 ? 4 : 8;
        plan->push_back(FramePlan{d.width, d.height, bpp, static_cast<BYTE>((m_gcbFlags >> 2) & 7)});
      }
    } else if (ch == ';') {
      break;
    } else {
      prevZero = ch == 0;
    }
  }
  stream->Seek(start, PICFILE_SEEK_SET);
  return count;
}

// ---- LZW -----------------------------------------------------------------

int CPictureGIF::ReadCodeByte(CPicFile* stream) {
  Lzw& z = *m_lzw;
  if (z.ibf >= kBufSize - 1) {
    z.ibfmax = static_cast<int>(stream->Read(z.buf, 1, kBufSize - 1));
    if (z.ibfmax < kBufSize - 1) z.buf[z.ibfmax] = 255;
    z.ibf = 0;
  }
  if (z.ibf >= z.ibfmax) return -1;
  return z.buf[z.ibf++];
}

void CPictureGIF::ResetCodeTable(short size) {
  Lzw& z = *m_lzw;
  z.curr_size = static_cast<short>(size + 1);
  z.top_slot = static_cast<short>(1 << z.curr_size);
  z.clear = static_cast<short>(1 << size);
  z.ending = static_cast<short>(z.clear + 1);
  z.slot = z.newcodes = static_cast<short>(z.ending + 1);
  z.navail_bytes = z.nbits_left = 0;
  memset(z.stack, 0, sizeof(z.stack));
  memset(z.suffix, 0, sizeof(z.suffix));
  memset(z.prefix, 0, sizeof(z.prefix));
}

// Loads the next data sub-block into byte_buff once the current one is used up.
int CPictureGIF::ReadSubBlock(CPicFile* stream) {
  Lzw& z = *m_lzw;
  z.pbytes = 0;
  const int n = ReadCodeByte(stream);
  z.navail_bytes = static_cast<short>(n);
  if (n < 0) return n;
  if (z.ibf + n <= z.ibfmax && z.ibf + n <= kBufSize - 1) {
    // All of it is in the read-ahead buffer.
    memcpy(z.byte_buff, z.buf + z.ibf, n);
    z.ibf += n;
    return 0;
  }
  for (int i = 0; i < n; i++) {
    const int x = ReadCodeByte(stream);
    if (x < 0) return x;
    z.byte_buff[i] = static_cast<BYTE>(x);
  }
  return 0;
}

inline short CPictureGIF::ReadNextCode(CPicFile* stream) {
  Lzw& z = *m_lzw;
  if (z.nbits_left == 0) {
    if (z.navail_bytes <= 0) {
      const int r = ReadSubBlock(stream);
      if (r < 0) return static_cast<short>(r);
    }
    z.b1 = z.byte_buff[z.pbytes++];
    z.nbits_left = 8;
    --z.navail_bytes;
  }
  // A zero-length sub-block ends the data.
  if (z.navail_bytes < 0) return z.ending;
  int ret = z.b1 >> (8 - z.nbits_left);
  while (z.curr_size > z.nbits_left) {
    if (z.navail_bytes <= 0) {
      const int r = ReadSubBlock(stream);
      if (r < 0) return static_cast<short>(r);
    }
    z.b1 = z.byte_buff[z.pbytes++];
    ret |= z.b1 << z.nbits_left;
    z.nbits_left = static_cast<short>(z.nbits_left + 8);
    --z.navail_bytes;
  }
  z.nbits_left = static_cast<short>(z.nbits_left - z.curr_size);
  return static_cast<short>(ret & kCodeMask[z.curr_size]);
}

// One walk over the codes for both passes, so that they agree on where the
// data ends and on the bad codes met. Strings are expanded only while there
// is a row to store them in: the counting pass and a frame whose rows are all
// stored only follow the table's growth.
short CPictureGIF::DecodeLzw(CPicFile* stream, RowCursor* cursor, int width, int& badCodes) {
  Lzw& z = *m_lzw;
  badCodes = 0;
  int size = ReadCodeByte(stream);
  if (size < 0) return static_cast<short>(size);
  if (size < 2 || size > 9) return -20;
  ResetCodeTable(static_cast<short>(size));

  BYTE* buf = nullptr;
  if (cursor != nullptr) {
    buf = static_cast<BYTE*>(calloc(static_cast<size_t>(width) + 1, 1));
    if (buf == nullptr) return -10;
  }
  bool storing = buf != nullptr;
  BYTE* bufptr = buf;
  int bufcnt = width;
  int ret = 0;
  // Hands a full row over; a refused row ends the storing, not the walk.
  auto rowDone = [&] {
    ret = StoreRow(cursor, buf, width);
    if (ret < 0) storing = false;
    bufptr = buf;
    bufcnt = width;
  };

  short oc = 0, fc = 0;
  BYTE* sp = z.stack;
  // The table starts as a clear code leaves it: data need not begin with one.
  bool fresh = true;
  short c;
  while ((c = ReadNextCode(stream)) != z.ending) {
    if (c < 0) {
      free(buf);
      return 0;
    }
    if (c == z.clear) {
      z.curr_size = static_cast<short>(size + 1);
      z.slot = z.newcodes;
      z.top_slot = static_cast<short>(1 << z.curr_size);
      fresh = true;
      continue;
    }
    if (fresh) {
      // The first code after a clear is a root: it adds nothing to the table.
      if (c >= z.slot) c = 0;
      oc = fc = c;
      fresh = false;
      if (storing) {
        *bufptr++ = static_cast<BYTE>(c);
        if (--bufcnt == 0) rowDone();
      }
      continue;
    }
    short code = c;
    if (code >= z.slot) {
      if (code > z.slot) ++badCodes;
      code = oc;
      if (storing) *sp++ = static_cast<BYTE>(fc);
    }
    if (storing) {
      while (code >= z.newcodes && sp < z.stack + kStackLimit) {
        *sp++ = z.suffix[code];
        code = static_cast<short>(z.prefix[code]);
      }
      *sp++ = static_cast<BYTE>(code);
    }
    // A full table stores nothing more until the next clear code.
    if (z.slot < z.top_slot) {
      fc = code;
      z.suffix[z.slot] = static_cast<BYTE>(fc);
      z.prefix[z.slot++] = static_cast<WORD>(oc);
      oc = c;
    }
    if (z.slot >= z.top_slot && z.curr_size < 12) {
      z.top_slot = static_cast<short>(z.top_slot << 1);
      ++z.curr_size;
    }
    while (sp > z.stack && storing) {
      // As much of the string as the row takes, in one go.
      const int k = std::min<int>(static_cast<int>(sp - z.stack), bufcnt);
      for (int i = 0; i < k; i++) *bufptr++ = *--sp;
      bufcnt -= k;
      if (bufcnt == 0) rowDone();
    }
    sp = z.stack;
  }
  if (storing && bufcnt != width) ret = StoreRow(cursor, buf, width - bufcnt);
  free(buf);
  return static_cast<short>(ret);
}

int CPictureGIF::StoreRow(RowCursor* cursor, BYTE* row, int length) {
  if (cursor == nullptr || row == nullptr) return -1;
  CPicture* img = cursor->image;
  const long width = img->GetWidth();
  const long height = img->GetHeight();
  const DWORD rowBytes = img->GetEffWidth();
  const WORD bpp = img->GetBpp();
  if (bpp == 4) {
    for (long x = 0; x < width; x++) {
      BYTE v = row[x] & 0x0F;
      if (x & 1) row[x >> 1] |= v;
      else row[x >> 1] = static_cast<BYTE>(v << 4);
    }
  } else if (bpp == 1) {
    for (long x = 0; x < width; x++) {
      BYTE v = static_cast<BYTE>((row[x] & 1) << (7 - (x & 7)));
      if (x & 7) row[x >> 3] |= v;
      else row[x >> 3] = v;
    }
  }
  const size_t n = length < 0 ? rowBytes : std::min<size_t>(length, rowBytes);
  Lzw& z = *m_lzw;
  if (!z.interlaced) {
    // Rows past the bottom are refused: the data holds more than the image.
    if (cursor->row < 0 || cursor->row >= height) return -1;
    memcpy(img->GetBits(cursor->row), row, n);
    cursor->row--;
    return 0;
  }
  // All four passes done: anything more lies outside the image.
  if (z.ipass >= 4) return -1;
  long r = z.iheight - z.iypos - 1;
  if (r < 0 || r >= height) return -1;
  cursor->row = r;
  memcpy(img->GetBits(r), row, n);
  z.iypos += z.istep;
  if (z.iypos >= z.iheight) {
    do {
      if (z.ipass++ > 0) z.istep /= 2;
      z.iypos = z.istep / 2;
    } while (z.iypos >= z.iheight);
  }
  return 0;
}

// ---- composition ---------------------------------------------------------

void CPictureGIF::MixFrame(CPicture& canvas, const CPicture& frame, const ImageDesc& d) {
  const long H = canvas.GetHeight(), W = canvas.GetWidth();
  const long y0 = std::max<long>(0, H - static_cast<long>(d.top) - static_cast<long>(d.height));
  const long y1 = H - static_cast<long>(d.top);
  const long x0 = static_cast<long>(d.left);
  const long x1 = std::min<long>(W, x0 + static_cast<long>(d.width));
  const long trans = frame.GetTransIndex();
  if (canvas.GetBpp() == 8 && frame.GetBpp() == 8) {
    for (long y = std::max<long>(0, y0); y < y1; y++) {
      const BYTE* s = frame.GetBits(y - y0);
      BYTE* o = canvas.GetBits(y);
      if (s == nullptr || o == nullptr) continue;
      if (trans < 0) {
        memcpy(o + x0, s, x1 - x0);
      } else {
        for (long x = x0; x < x1; x++)
          if (s[x - x0] != trans) o[x] = s[x - x0];
      }
    }
    return;
  }
  for (long y = y0; y < y1; y++)
    for (long x = x0; x < x1; x++) {
      BYTE idx = frame.GetPixelIndex(x - x0, y - y0);
      if (idx != trans) canvas.SetPixelIndex(x, y, idx);
    }
}

namespace {

const char kMemoryText[] = "CPICTURE_MAX_MEMORY exceeded";

uint64_t DibBytes(uint64_t width, uint64_t height, WORD bpp) {
  const uint64_t colours = bpp == 1 ? 2 : bpp == 4 ? 16 : bpp == 8 ? 256 : 0;
  return sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD) + (width * bpp + 31) / 32 * 4 * height;
}

uint64_t Held(const CPicture& pic) {
  if (!pic.IsValid()) return 0;
  const uint64_t plane = static_cast<uint64_t>(pic.GetWidth()) * pic.GetHeight();
  return pic.GetSize() + (pic.AlphaIsValid() ? plane : 0) + (pic.SelectionIsValid() ? plane : 0);
}

// A canvas too shallow for a later frame's palette is deepened first, so that
// the frame's indices are not cut to the canvas's bit depth.
bool WidenCanvas(CPicture& canvas, WORD bpp) {
  CPicture wide;
  wide.CopyInfo(canvas);
  if (wide.Create(canvas.GetWidth(), canvas.GetHeight(), bpp, CPICTURE_FORMAT_GIF) == nullptr) return false;
  wide.SetPalette(canvas.GetPalette(), canvas.GetNumColors());
  const long w = canvas.GetWidth(), h = canvas.GetHeight();
  for (long y = 0; y < h; y++)
    for (long x = 0; x < w; x++) wide.BlindSetPixelIndex(x, y, canvas.BlindGetPixelIndex(x, y));
  long trans = canvas.GetTransIndex();
  canvas.Transfer(wide, false);
  canvas.SetTransIndex(trans);
  return true;
}

}  // namespace

// The most a decode up to frame `last` holds at once: the canvas (twice while
// it is deepened for a later palette), the copy kept for restore-to-previous
// when a frame asks for it, the frame being decoded and, when every frame is
// kept, one composed picture per frame. True colour holds one 24-bit picture
// and the frame instead.
uint64_t CPictureGIF::PlanBytes(const Screen& screen, const std::vector<FramePlan>& plan, int last, bool trueColour,
                                bool keepAll) {
  uint64_t frame = 0, kept = 0;
  WORD bpp = 0;
  bool widens = false, restores = false;
  for (int i = 0; i <= last && i < static_cast<int>(plan.size()); i++) {
    const FramePlan& f = plan[static_cast<size_t>(i)];
    frame = std::max(frame, DibBytes(f.width, f.height, f.bpp));
    if (i > 0 && f.bpp > bpp) widens = true;
    bpp = std::max(bpp, f.bpp);
    if (i < last && f.disposal == 3) restores = true;
    if (keepAll) kept += DibBytes(screen.width, screen.height, bpp) + sizeof(CPicture);
  }
  if (trueColour) return DibBytes(screen.width, screen.height, 24) + frame;
  const uint64_t canvas = DibBytes(screen.width, screen.height, bpp);
  return canvas * (1 + (widens ? 1 : 0) + (restores ? 1 : 0)) + frame + kept;
}

// ---- the decoder ---------------------------------------------------------

bool CPictureGIF::Decode(CPicFile* stream) {
  if (stream == nullptr) return false;
  BYTE sd[13];
  if (stream->Read(sd, 13, 1) != 1) return false;
  if (memcmp(sd, "GIF8", 4) != 0) return false;
  Screen screen{mj_ntohs(Raw16(sd + 6)), mj_ntohs(Raw16(sd + 8)), sd[10]};
  const BYTE background = sd[11];

  const int globalSize = 1 << ((screen.flags & 7) + 1);
  PicRGB global[256] = {};
  int trueColor = 0;
  if (screen.flags & 0x80) {
    if (stream->Read(global, 3, globalSize) != static_cast<size_t>(globalSize)) return false;
  } else {
    trueColor = 1;
  }

  m_lzw.reset(new (std::nothrow) Lzw);
  if (!m_lzw) return false;

  // The counting pass reads every extension too; what they set belongs to the
  // decode that follows, so it is put back.
  int count = 0;
  std::vector<FramePlan> plan;
  {
    const int transIndex = info.transIndex;
    const DWORD delay = info.frameDelay;
    const BYTE disposal = info.disposal;
    const BYTE flags = m_gcbFlags, gcbTrans = m_gcbTransIndex;
    const WORD gcbDelay = m_gcbDelay;
    // Counted also when only the dimensions are asked: a screen of 0 × 0 takes
    // its first frame's size, which only counting finds, and a caller that will
    // keep every frame learns the count before any canvas is taken.
    count = CountFrames(stream, screen, &plan);
    info.transIndex = transIndex;
    info.frameDelay = delay;
    info.disposal = disposal;
    m_gcbFlags = flags;
    m_gcbTransIndex = gcbTrans;
    m_gcbDelay = gcbDelay;
  }
  if (info.escape == -1) {
    m_lzw.reset();
    head.biWidth = static_cast<LONG>(screen.width);
    head.biHeight = static_cast<LONG>(screen.height);
    info.numFrames = count;
    info.type = CPICTURE_FORMAT_GIF;
    info.dimensionsRead = screen.width != 0 && screen.height != 0;
    return true;
  }
  info.numFrames = count;
  if (info.frame < 0 || info.frame >= count) return false;
  if (count == 1) trueColor = 0;

  // The whole decode must fit in the memory limit; known now, refused now.
  {
    const FramePlan& f0 = plan.front();
    const bool tiles = trueColor == 1 && f0.width != screen.width && f0.height != screen.height;
    const int last = tiles ? count - 1 : info.frame;
    if (PlanBytes(screen, plan, last, tiles, info.retrieveAllFrames && !tiles) > CPictureMemoryLimit()) {
      m_lzw.reset();
      SetLastError(kMemoryText);
      return false;
    }
  }

  CPicture canvas;  // the picture composed so far
  CPicture prev;    // restore-to-previous keeps this one
  std::unique_ptr<CPicture> image24;
  uint64_t keptBytes = 0;
  // Whether frame i or a later one up to the frame asked for restores to the
  // previous picture: only then is a copy kept for it.
  auto restoresFrom = [&](int i) {
    for (int k = i; k < info.frame && k < static_cast<int>(plan.size()); k++)
      if (plan[static_cast<size_t>(k)].disposal == 3) return true;
    return i >= static_cast<int>(plan.size());
  };
  // Whether a new block of `bytes` keeps the decode within the limit, `freed` let go first.
  auto fits = [&](uint64_t bytes, uint64_t freed) {
    const uint64_t held =
        Held(canvas) + Held(prev) + Held(*this) + keptBytes + (image24 ? Held(*image24) : 0) - freed;
    return held + bytes <= CPictureMemoryLimit();
  };
  auto fail = [&](const char* text) {
    m_lzw.reset();
    SetLastError(text);
    return false;
  };

  long firstTransIndex = -1;
  int frameNo = 0;
  int framesDone = 0;
  BYTE disposal = 0;  // of the frame before
  bool prevZero = true;
  bool stop = false;

  while (!stop) {
    if (info.escape > 0) return false;
    int ch = ReadByte(stream);
    if (ch < 0) break;
    if (!prevZero && ch != 0) continue;
    if (ch == '!') {
      if (!ReadExtension(stream)) stop = true;
      continue;
    }
    if (ch == ';') break;
    if (ch != ',') {
      prevZero = ch == 0;
      continue;
    }

    ImageDesc d;
    if (!ReadImageDesc(stream, d)) break;
    if (d.width == 0 || d.height == 0) {
      SkipImageData(stream, d);
      continue;
    }
    if (d.left + d.width > screen.width || d.top + d.height > screen.height) continue;
    if (frameNo == 0 && d.width != screen.width && d.height != screen.height) trueColor++;

    PicRGB local[256];
    const PicRGB* table = global;
    int tableSize = globalSize;
    if (d.flags & 0x80) {
      tableSize = 1 << ((d.flags & 7) + 1);
      if (stream->Read(local, 3, tableSize) != static_cast<size_t>(tableSize)) break;
      table = local;
    }
    const WORD bpp = tableSize <= 2 ? 1 : tableSize <= 16 ? 4 : 8;

    if (trueColor < 2) {
      if (frameNo == 0) {
        if (!fits(DibBytes(screen.width, screen.height, bpp), 0)) return fail(kMemoryText);
        canvas.CopyInfo(*this);
        if (canvas.Create(screen.width, screen.height, bpp, CPICTURE_FORMAT_GIF) == nullptr)
          return fail(canvas.GetLastError());
        firstTransIndex = info.transIndex;
        // A new canvas is zero already; clearing it to 0 would only touch every page.
        if (m_gcbTransIndex != 0) canvas.Clear(m_gcbTransIndex);
        if (restoresFrom(0)) {
          if (!fits(Held(canvas), 0)) return fail(kMemoryText);
          prev.Copy(canvas);
        }
      } else if (disposal == 2) {
        // Restore to background: transparent where the picture has a
        // transparent index, else the logical screen's background colour.
        canvas.Clear(static_cast<BYTE>(firstTransIndex >= 0 ? firstTransIndex : background));
      } else if (disposal == 3 && prev.IsValid()) {
        if (canvas.GetBpp() != prev.GetBpp()) {
          if (!fits(Held(prev), Held(canvas))) return fail(kMemoryText);
          if (canvas.Create(prev.GetWidth(), prev.GetHeight(), prev.GetBpp(), CPICTURE_FORMAT_GIF) == nullptr)
            return fail(canvas.GetLastError());
        }
        memcpy(canvas.GetDIB(), prev.GetDIB(), prev.GetSize());
      }
      if (canvas.GetBpp() < bpp) {
        if (!fits(DibBytes(screen.width, screen.height, bpp), 0)) return fail(kMemoryText);
        if (!WidenCanvas(canvas, bpp)) return fail(kMemoryText);
      }
    }

    if (!fits(DibBytes(d.width, d.height, bpp), Held(*this))) return fail(kMemoryText);
    if (Create(d.width, d.height, bpp, CPICTURE_FORMAT_GIF) == nullptr) break;
    if ((d.flags & 0x80) || (screen.flags & 0x80)) {
      BYTE r[256], g[256], b[256];
      for (int i = 0; i < tableSize; i++) {
        r[i] = table[i].r;
        g[i] = table[i].g;
        b[i] = table[i].b;
      }
      if (info.transIndex >= 0) {
        for (int i = tableSize; i < 256; i++) r[i] = g[i] = b[i] = 255;
        SetPalette(256, r, g, b);
      } else {
        SetPalette(tableSize, r, g, b);
      }
    }

    RowCursor cursor{0, static_cast<long>(GetHeight()) - 1, this};
    StartImageData(d);
    int badCodes = 0;
    const int64_t position = stream->Tell();
    DecodeLzw(stream, &cursor, static_cast<int>(d.width), badCodes);
    if (info.escape) return false;

    if (trueColor < 2) {
      MixFrame(canvas, *this, d);
      canvas.SetTransIndex(firstTransIndex);
      canvas.SetPalette(GetPalette(), GetNumColors());
      canvas.SetFrameDelay(info.frameDelay);
      canvas.SetDisposalMethod(info.disposal);
    } else {
      info.frame = count - 1;
      if (!image24) {
        if (!fits(DibBytes(screen.width, screen.height, 24), 0)) return fail(kMemoryText);
        image24.reset(new CPicture);
        image24->CopyInfo(*this);
        if (image24->Create(screen.width, screen.height, 24, CPICTURE_FORMAT_GIF) == nullptr)
          return fail(image24->GetLastError());
      }
      const long fh = static_cast<long>(d.height);
      for (long y = 0; y < fh; y++)
        for (long x = 0; x < static_cast<long>(d.width); x++)
          image24->SetPixelColor(static_cast<long>(d.left) + x,
                                 static_cast<long>(screen.height) - 1 - static_cast<long>(d.top) - y,
                                 GetPixelColor(x, fh - 1 - y, true), true);
    }

    ResumeAfterImageData(stream, badCodes, position);
    disposal = static_cast<BYTE>((m_gcbFlags >> 2) & 7);

    if (info.retrieveAllFrames && !image24) {
      if (frameNo == 0) {
        DestroyFrames();
        ppFrames = new (std::nothrow) CPicture*[count]();
        nFrameSlots = ppFrames ? count : 0;
        info.numFrames = count;
      }
      // Every frame asked for is kept, or the decode fails: an animation is
      // never cut short quietly.
      if (frameNo >= nFrameSlots || !fits(Held(canvas), 0)) return fail(kMemoryText);
      CPicture* copy = new (std::nothrow) CPicture(canvas);
      if (copy == nullptr || !copy->IsValid()) {
        delete copy;
        return fail(kMemoryText);
      }
      copy->SetRetrieveAllFrames(false);
      keptBytes += Held(*copy) + sizeof(CPicture);
      delete ppFrames[frameNo];
      ppFrames[frameNo] = copy;
    }
    if ((disposal == 0 || disposal == 1) && trueColor < 2 && restoresFrom(frameNo + 1)) {
      if (!fits(Held(canvas), Held(prev))) return fail(kMemoryText);
      prev.Copy(canvas);
    }
    framesDone = frameNo + 1;
    if (frameNo == info.frame) stop = true;
    else frameNo++;
    if (info.escape) return false;
  }
  m_lzw.reset();

  if (trueColor >= 2 && image24) {
    if (m_gcbFlags & 1) {
      image24->SetTransColor(GetPaletteColor(static_cast<BYTE>(info.transIndex)));
      image24->SetTransIndex(0);
    }
    Transfer(*image24, true);
    // One composed picture: that is all it holds.
    info.numFrames = 1;
    return IsValid();
  }
  if (framesDone == 0 || !canvas.IsValid()) return false;
  // This image takes the picture composed up to the last frame decoded; what
  // the decode learnt about the frames stays with it.
  const int numFrames = info.numFrames;
  const int frame = info.frame;
  const BYTE all = info.retrieveAllFrames;
  Transfer(canvas, false);
  info.numFrames = numFrames;
  info.frame = frame;
  info.retrieveAllFrames = all;
  // The loop ended before the frame asked for: report the frames decoded.
  if (framesDone <= info.frame) info.numFrames = framesDone;
  return true;
}
