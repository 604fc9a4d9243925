/*
 * Recognises a JP2 file or a raw code stream by its first bytes, lets OpenJPEG decode it through
 * callbacks over the CPicFile, and turns the samples into a bottom-up picture. Decode checks the
 * header and the limits and answers a size-only query before any pixel is decoded; DecodeImage
 * then wraps the components as Plane views and converts YCC. From there three matching planes are
 * interleaved into one 24-bit picture, and everything else goes to DecodeComponents, which makes
 * grey pictures through FillGrey. The planes only borrow their samples, so the OpenJPEG image and
 * the converted buffers must live until the last row is written.
 */
#include "image/picture_jas.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "net/vek_log.h"

// One component as the decoders below read it.
struct CPictureJAS::Plane {
  // Borrowed: points into the OpenJPEG image or into the converted rows held by DecodeImage, width
  // × height samples without padding.
  const OPJ_INT32* data;
  uint32_t width, height;
  // Bits per sample, 1 to 31 once Decode has checked the header; the shifts below rely on that
  // range.
  uint32_t prec;
  // Signed samples are centred on zero, so readers add 2^(prec-1) first: for 8 bits, -128 becomes
  // 0.
  bool sgn;
};

namespace {

constexpr BYTE kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr BYTE kJ2kSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};

// ---- OpenJPEG over CPicFile ----

struct StreamAdapter {
  CPicFile* file;
  int64_t start;  // OpenJPEG counts positions from the picture's first byte
};

// OpenJPEG takes -1, not 0, as the end of the stream; a short read is passed on as it is.
OPJ_SIZE_T ReadFn(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* a = static_cast<StreamAdapter*>(user);
  const size_t got = a->file->Read(buffer, 1, count);
  return got == 0 ? static_cast<OPJ_SIZE_T>(-1) : got;
}

// The relative skip is made absolute from Tell, and -1 reports a position that cannot be told or
// reached.
OPJ_OFF_T SkipFn(OPJ_OFF_T count, void* user) {
  auto* a = static_cast<StreamAdapter*>(user);
  const int64_t position = a->file->Tell();
  if (position < 0 || !a->file->Seek(position + count, PICFILE_SEEK_SET)) return -1;
  return count;
}

OPJ_BOOL SeekFn(OPJ_OFF_T position, void* user) {
  auto* a = static_cast<StreamAdapter*>(user);
  return a->file->Seek(a->start + position, PICFILE_SEEK_SET) ? OPJ_TRUE : OPJ_FALSE;
}

void LogError(const char* message, void*) {
  // The trailing newlines of a message are cut through the printed length, as the text itself is
  // const.
  size_t n = strlen(message);
  while (n > 0 && message[n - 1] == '\n') n--;
  VekLogPrintf("openjpeg: %.*s", static_cast<int>(n), message);
}

// These deleters let each early return in Decode release what OpenJPEG allocated; unique_ptr does
// not call them for null.
struct CodecDeleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// The sum is taken in 64 bits so that a large a cannot wrap; b must not be 0. CeilDiv(5, 2) is 3.
uint32_t CeilDiv(uint32_t a, uint32_t b) { return static_cast<uint32_t>((uint64_t{a} + b - 1) / b); }

// A sample without its sign offset, brought to `bits` bits: higher
// precisions drop low bits, lower ones are stretched over the whole range.
uint32_t Scale(OPJ_INT32 v, uint32_t prec, bool sgn, uint32_t bits) {
  int64_t u = v;
  if (sgn) u += int64_t{1} << (prec - 1);
  const int64_t top = (int64_t{1} << prec) - 1;
  // Lossy decoding can overshoot the nominal range, so the value is clamped before it is shifted
  // or stretched.
  u = std::clamp<int64_t>(u, 0, top);
  // From 12 bits to 8, 4095 >> 4 gives 255; from 4 bits to 8, the line below turns 7 into 7 * 255
  // / 15 = 119.
  if (prec >= bits) return static_cast<uint32_t>(u >> (prec - bits));
  return static_cast<uint32_t>(u * ((int64_t{1} << bits) - 1) / top);
}

// sYCC (and e-YCC, treated alike) to RGB at the luma's size; chroma of a
// smaller size is repeated over the pixels it covers.
bool YccToRgb(const opj_image_t* image, std::vector<OPJ_INT32> out[3], uint32_t w, uint32_t h) {
  const opj_image_comp_t* c = image->comps;
  const uint32_t prec = c[0].prec;
  const int64_t half = int64_t{1} << (prec - 1), top = (int64_t{1} << prec) - 1;
  for (int i = 0; i < 3; i++) {
    out[i].assign(static_cast<size_t>(w) * h, 0);
    // An empty component would make the w - 1 and h - 1 in the lookup below wrap around.
    if (c[i].w == 0 || c[i].h == 0) return false;
  }
  auto at = [&](int i, uint32_t x, uint32_t y) -> int64_t {
    // Nearest lower sample: with luma 4 wide and chroma 2 wide, x = 0 and 1 read chroma column 0,
    // x = 2 and 3 read column 1.
    const uint64_t cx = std::min<uint64_t>(uint64_t{x} * c[i].w / w, c[i].w - 1);
    const uint64_t cy = std::min<uint64_t>(uint64_t{y} * c[i].h / h, c[i].h - 1);
    int64_t v = c[i].data[cy * c[i].w + cx];
    if (c[i].sgnd) v += int64_t{1} << (c[i].prec - 1);
    return v;
  };
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      const double luma = static_cast<double>(at(0, x, y));
      // Chroma is neutral at half the range (128 for 8 bits), where both differences are 0 and
      // red, green and blue all equal the luma.
      const double cb = static_cast<double>(at(1, x, y) - half), cr = static_cast<double>(at(2, x, y) - half);
      const double rgb[3] = {luma + 1.402 * cr, luma - 0.344136 * cb - 0.714136 * cr, luma + 1.772 * cb};
      const size_t i = static_cast<size_t>(y) * w + x;
      // Adding 0.5 rounds to the nearest value, and the clamp catches colours that YCC can express
      // but RGB cannot.
      for (int k = 0; k < 3; k++)
        out[k][i] = static_cast<OPJ_INT32>(std::clamp<int64_t>(static_cast<int64_t>(rgb[k] + 0.5), 0, top));
    }
  return true;
}

// One row of three 8-bit-or-more planes into blue-green-red; the pixels
// never overlap the planes.
template <bool kPlain8>
void ConvertRow(BYTE* __restrict__ dst, const OPJ_INT32* __restrict__ r, const OPJ_INT32* __restrict__ g,
                const OPJ_INT32* __restrict__ b, size_t w, OPJ_INT32 offR, OPJ_INT32 offG, OPJ_INT32 offB,
                OPJ_INT32 shift) {
  auto sat = [](OPJ_INT32 v) { return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (size_t x = 0; x < w; x++, dst += 3) {
    // Decided at compile time, so the plain 8-bit loop carries neither offset nor shift.
    if constexpr (kPlain8) {
      dst[0] = sat(b[x]);
      dst[1] = sat(g[x]);
      dst[2] = sat(r[x]);
    } else {
      // Signed 10-bit samples come with offset 512 and shift 2: -512 gives 0, and 511 gives 1023
      // >> 2 = 255.
      dst[0] = sat((b[x] + offB) >> shift);
      dst[1] = sat((g[x] + offG) >> shift);
      dst[2] = sat((r[x] + offR) >> shift);
    }
  }
}

}  // namespace

bool CPictureJAS::Decode(CPicFile* stream, DWORD typeCode) {
  if (stream == nullptr) return false;
  // The format comes from the first bytes, as OpenJPEG does not guess it.
  const int64_t start = stream->Tell();
  BYTE signature[12] = {};
  const size_t got = stream->Read(signature, 1, sizeof(signature));
  // Back to the picture's first byte: the codec has to read the signature again itself.
  stream->Seek(start, PICFILE_SEEK_SET);
  OPJ_CODEC_FORMAT format;
  DWORD found;
  // The byte count is tested along with the bytes, so a file shorter than the signature cannot
  // match on the zeros the array started with.
  if (got >= sizeof(kJp2Signature) && memcmp(signature, kJp2Signature, sizeof(kJp2Signature)) == 0) {
    format = OPJ_CODEC_JP2;
    found = CPICTURE_FORMAT_JP2;
  } else if (got >= sizeof(kJ2kSignature) && memcmp(signature, kJ2kSignature, sizeof(kJ2kSignature)) == 0) {
    format = OPJ_CODEC_J2K;
    found = CPICTURE_FORMAT_JPC;
  } else {
    SetLastError("error: unknowm format");
    return false;
  }

  std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(format));
  std::unique_ptr<opj_stream_t, StreamDeleter> input(opj_stream_create(64 * 1024, OPJ_TRUE));
  if (!codec || !input) {
    SetLastError("error: cannot open standard input");
    return false;
  }
  StreamAdapter adapter{stream, start};
  const int64_t size = stream->Size();
  // The adapter lives on this stack frame, so no free function is given; it has to stay in place
  // while OpenJPEG still reads.
  opj_stream_set_user_data(input.get(), &adapter, nullptr);
  // The length counts from the picture's start, not the file's, to agree with the positions SeekFn
  // receives.
  opj_stream_set_user_data_length(input.get(), size > start ? static_cast<OPJ_UINT64>(size - start) : 0);
  opj_stream_set_read_function(input.get(), ReadFn);
  opj_stream_set_skip_function(input.get(), SkipFn);
  opj_stream_set_seek_function(input.get(), SeekFn);
  opj_set_error_handler(codec.get(), LogError, nullptr);

  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_image_t* header = nullptr;
  if (!opj_setup_decoder(codec.get(), &parameters) || !opj_read_header(input.get(), codec.get(), &header)) {
    // The header is still null if the setup failed; opj_image_destroy accepts that, so one call
    // covers both failures.
    opj_image_destroy(header);
    SetLastError("error: cannot load image data");
    return false;
  }
  std::unique_ptr<opj_image_t, ImageDeleter> image(header);
  // An area with x1 > x0 and y1 > y0 also keeps the size subtractions below from going negative.
  if (image->numcomps == 0 || image->x1 <= image->x0 || image->y1 <= image->y0) {
    SetLastError("error: cannot load image data");
    return false;
  }
  // Component sizes from the image area and each component's sampling.
  uint64_t samples = 0;
  for (OPJ_UINT32 i = 0; i < image->numcomps; i++) {
    const opj_image_comp_t& c = image->comps[i];
    // Zero sampling steps would divide by zero in CeilDiv, and more than 31 bits would not fit the
    // 32-bit samples and offsets used later.
    if (c.dx == 0 || c.dy == 0 || c.prec == 0 || c.prec > 31) {
      SetLastError("error: cannot load image data");
      return false;
    }
    // Counts the sampling points inside the area: x0 = 1, x1 = 6, dx = 2 gives 3 - 1 = 2 columns,
    // those at 2 and 4.
    samples += uint64_t{CeilDiv(image->x1, c.dx) - CeilDiv(image->x0, c.dx)} *
               (CeilDiv(image->y1, c.dy) - CeilDiv(image->y0, c.dy));
  }
  const opj_image_comp_t& c0 = image->comps[0];
  // An escape of -1 asks for the dimensions only: component 0 gives the size and the call succeeds
  // without decoding, with a note left in the error text. The two limits below therefore do not
  // apply to such a query.
  if (info.escape == -1) {
    head.biWidth = static_cast<LONG>(std::min<uint32_t>(CeilDiv(image->x1, c0.dx) - CeilDiv(image->x0, c0.dx), INT32_MAX));
    head.biHeight = static_cast<LONG>(std::min<uint32_t>(CeilDiv(image->y1, c0.dy) - CeilDiv(image->y0, c0.dy), INT32_MAX));
    info.type = found;
    info.dimensionsRead = 1;
    SetLastError("output dimensions returned");
    return true;
  }
  if (image->numcomps > 64) {
    SetLastError("error: too many components");
    return false;
  }
  // OpenJPEG holds four bytes per sample: refuse what the picture limit would.
  if (samples * sizeof(OPJ_INT32) > CPICTURE_MAX_MEMORY) {
    SetLastError("CPICTURE_MAX_MEMORY exceeded");
    return false;
  }
  // A failure while reading the end of the stream rejects the picture too, even if its samples
  // were already decoded.
  if (!opj_decode(codec.get(), input.get(), image.get()) || !opj_end_decompress(codec.get(), input.get())) {
    SetLastError("error: cannot load image data");
    return false;
  }
  return DecodeImage(image.get(), typeCode);
}

bool CPictureJAS::DecodeImage(opj_image_t* image, DWORD typeCode) {
  const int count = static_cast<int>(image->numcomps);
  std::vector<Plane> planes(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    const opj_image_comp_t& c = image->comps[i];
    // The header promised samples, but a component may still come without data, so each one is
    // checked before a plane points to it.
    if (c.data == nullptr || c.w == 0 || c.h == 0) {
      SetLastError("error: cannot load image data");
      return false;
    }
    planes[static_cast<size_t>(i)] = Plane{c.data, c.w, c.h, c.prec, c.sgnd != 0};
  }
  // Colour in YCC becomes RGB here; an ICC profile is not applied.
  std::vector<OPJ_INT32> rgb[3];
  if (count >= 3 && planes[0].prec <= 8 &&
      (image->color_space == OPJ_CLRSPC_SYCC || image->color_space == OPJ_CLRSPC_EYCC)) {
    const uint32_t w = planes[0].width, h = planes[0].height;
    if (!YccToRgb(image, rgb, w, h)) {
      SetLastError("cannot convert to sRGB");
      return false;
    }
    // The planes now point into rgb, which must outlive them. They carry no sign, as the offset is
    // already added, and all have the luma's size, so subsampled chroma passes the equal-size test
    // below.
    for (int k = 0; k < 3; k++) planes[static_cast<size_t>(k)] = Plane{rgb[k].data(), w, h, planes[0].prec, false};
  }

  const Plane* p = planes.data();
  // Signs may differ between the planes, hence one offset for each. Exactly three are needed: a
  // fourth component, such as alpha, sends the picture to DecodeComponents.
  if (count == 3 && p[1].width == p[0].width && p[2].width == p[0].width && p[1].height == p[0].height &&
      p[2].height == p[0].height && p[1].prec == p[0].prec && p[2].prec == p[0].prec) {
    const uint32_t w = p[0].width, h = p[0].height;
    if (CreateDib(w, h, 24, typeCode, false) == nullptr) return false;  // every pixel is written
    // Source rows run top to bottom.
    const bool plain = p[0].prec >= 8;
    // Samples of 8 bits or more only need their low bits dropped, 4 of them for 12-bit data.
    const OPJ_INT32 shift = plain ? static_cast<OPJ_INT32>(p[0].prec - 8) : 0;
    OPJ_INT32 offset[3];
    for (int k = 0; k < 3; k++) offset[k] = p[k].sgn ? OPJ_INT32{1} << (p[k].prec - 1) : 0;
    for (uint32_t y = 0; y < h; y++) {
      // Picture rows are stored bottom-up: with h = 3, source row 0 goes to row 2.
      BYTE* dst = GetBits(h - 1 - y);
      const size_t row = static_cast<size_t>(y) * w;
      const OPJ_INT32 *r = p[0].data + row, *g = p[1].data + row, *b = p[2].data + row;
      if (plain) {
        if (shift == 0 && offset[0] == 0 && offset[1] == 0 && offset[2] == 0)
          ConvertRow<true>(dst, r, g, b, w, 0, 0, 0, 0);
        else
          ConvertRow<false>(dst, r, g, b, w, offset[0], offset[1], offset[2], shift);
      } else {
        // Below 8 bits a shift cannot reach full white, so Scale stretches instead: 31 of a 5-bit
        // sample becomes 255.
        for (uint32_t x = 0; x < w; x++) {
          dst[3 * x] = static_cast<BYTE>(Scale(b[x], p[2].prec, p[2].sgn, 8));
          dst[3 * x + 1] = static_cast<BYTE>(Scale(g[x], p[1].prec, p[1].sgn, 8));
          dst[3 * x + 2] = static_cast<BYTE>(Scale(r[x], p[0].prec, p[0].sgn, 8));
        }
      }
    }
    return true;
  }
  return DecodeComponents(p, count, typeCode);
}

namespace {

// One component as a grey palette image.
bool FillGrey(CPicture& pic, const CPictureJAS::Plane& plane, DWORD typeCode);

}  // namespace

bool CPictureJAS::DecodeComponents(const Plane* planes, int count, DWORD typeCode) {
  // Set before the range check, so the number of components is known even when the frame asked for
  // is refused.
  info.numFrames = count;
  if (info.frame < 0 || info.frame >= count) {
    SetLastError("wrong frame!");
    return false;
  }
  if (!FillGrey(*this, planes[info.frame], typeCode)) return false;
  if (!info.retrieveAllFrames || count < 2) return true;
  // The loader copies every frame the picture reports: hold them all.
  DestroyFrames();
  // The trailing () nulls every slot, so slots left unfilled after an early stop hold null, not
  // garbage.
  ppFrames = new (std::nothrow) CPicture*[static_cast<size_t>(count)]();
  // Without the array there are no slots, the loop does not run, and the call still succeeds with
  // the one picture filled above.
  nFrameSlots = ppFrames != nullptr ? count : 0;
  int held = 0;
  for (int i = 0; i < nFrameSlots; i++) {
    auto* frame = new (std::nothrow) CPicture(typeCode);
    // Stopping at the first failure keeps the held frames contiguous from 0; frame may be null
    // here, which delete ignores.
    if (frame == nullptr || !FillGrey(*frame, planes[i], typeCode)) {
      delete frame;
      break;
    }
    ppFrames[i] = frame;
    held = i + 1;
  }
  // Only frames really held are reported: if the third of four fails, this is 2. With none held it
  // is 1, the picture itself.
  info.numFrames = held > 0 ? held : 1;
  return true;
}

namespace {

bool FillGrey(CPicture& pic, const CPictureJAS::Plane& plane, DWORD typeCode) {
  if (pic.Create(plane.width, plane.height, std::min<uint32_t>(plane.prec, 8), typeCode) == nullptr) return false;
  pic.SetGrayPalette();
  // The samples are scaled to the depth the picture reports, not to the one requested, so the
  // indexes fit its pixels.
  const uint32_t bits = pic.GetBpp();
  for (uint32_t y = 0; y < plane.height; y++) {
    const OPJ_INT32* src = plane.data + static_cast<size_t>(y) * plane.width;
    const long row = static_cast<long>(plane.height - 1 - y);
    if (bits == 8) {
      BYTE* dst = pic.GetBits(static_cast<DWORD>(row));
      for (uint32_t x = 0; x < plane.width; x++) dst[x] = static_cast<BYTE>(Scale(src[x], plane.prec, plane.sgn, 8));
    } else {
      // Below 8 bits several pixels share a byte, so each index goes through the setter; x and row
      // stay inside the picture by the loop bounds.
      for (uint32_t x = 0; x < plane.width; x++)
        pic.BlindSetPixelIndex(static_cast<long>(x), row, static_cast<BYTE>(Scale(src[x], plane.prec, plane.sgn, bits)));
    }
  }
  return true;
}

}  // namespace
