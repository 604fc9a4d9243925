/*
 * Decodes JPEG through libjpeg and supplies the source, destination and error managers that tie
 * the library to a CPicFile. Decode reads the EXIF data first, sets up the C structures and the
 * jump target, and leaves the rest to DecodeScan, which applies the options, checks the size,
 * creates the picture and has ReadRows fill it. A libjpeg error in any of these steps jumps
 * straight back to Decode, so nothing in between may own memory that needs a destructor. The
 * destination manager serves compression and is not used by the decoder here.
 */
#include "image/picture_jpg.h"

#include <jerror.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "net/vek_log.h"

namespace {

constexpr size_t kBufferSize = sizeof(JpegStreamAdapter::buffer);
// No real file has more; a crafted one could make every scan refine the
// whole picture again.
constexpr int kMaxScans = 1000;

// libjpeg hands back only cinfo, so the adapter is found by stepping back from its src member.
// This holds only while cinfo->src points into a JpegStreamAdapter.
JpegStreamAdapter* AdapterOf(j_decompress_ptr cinfo) {
  return reinterpret_cast<JpegStreamAdapter*>(reinterpret_cast<char*>(cinfo->src) -
                                              offsetof(JpegStreamAdapter, src));
}

JpegStreamAdapter* AdapterOf(j_compress_ptr cinfo) {
  return reinterpret_cast<JpegStreamAdapter*>(reinterpret_cast<char*>(cinfo->dest) -
                                              offsetof(JpegStreamAdapter, dest));
}

// ---- source manager ----

void InitSource(j_decompress_ptr cinfo) { AdapterOf(cinfo)->startOfFile = TRUE; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  JpegStreamAdapter* a = AdapterOf(cinfo);
  size_t n = a->stream->Read(a->buffer, 1, kBufferSize);
  if (n == 0) {
    // An entirely empty stream is an error; ERREXIT does not return but leaves through the error
    // manager's jump.
    if (a->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // A cut file ends as if its end marker had come: libjpeg fills the rest.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // A made-up end marker of two bytes lets the decoder finish with the data it has.
    a->buffer[0] = 0xFF;
    a->buffer[1] = JPEG_EOI;
    n = 2;
  }
  a->src.next_input_byte = a->buffer;
  a->src.bytes_in_buffer = n;
  a->startOfFile = FALSE;
  return TRUE;
}

// Whole buffers are dropped until the rest lies inside the current one: skipping 5000 with 1000
// buffered leaves 4000, so a full refill of 4096 ends with 96 bytes unread. At the end of the file
// the made-up marker keeps refilling, so the loop still ends.
void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

// Nothing is handed back: bytes read ahead into the buffer stay consumed, so the stream may stand
// beyond the picture's end.
void TermSource(j_decompress_ptr) {}

// ---- destination manager ----

void InitDestination(j_compress_ptr cinfo) {
  JpegStreamAdapter* a = AdapterOf(cinfo);
  a->dest.next_output_byte = a->buffer;
  a->dest.free_in_buffer = kBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  JpegStreamAdapter* a = AdapterOf(cinfo);
  // libjpeg calls this with the buffer full and expects all of it written, whatever free_in_buffer
  // says.
  if (a->stream->Write(a->buffer, 1, kBufferSize) != kBufferSize) ERREXIT(cinfo, JERR_FILE_WRITE);
  a->dest.next_output_byte = a->buffer;
  a->dest.free_in_buffer = kBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  JpegStreamAdapter* a = AdapterOf(cinfo);
  // The last buffer is usually part full: with 96 bytes free of 4096, the remaining 4000 are
  // written.
  const size_t rest = kBufferSize - a->dest.free_in_buffer;
  if (rest > 0 && a->stream->Write(a->buffer, 1, rest) != rest) ERREXIT(cinfo, JERR_FILE_WRITE);
  // Flushing before the error test brings out failures that buffered writes had not yet shown.
  a->stream->Flush();
  if (a->stream->Error()) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// ---- errors ----

void JpegErrorExit(j_common_ptr cinfo) {
  // The cast works because pub is the first member of JpegErrorManager.
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  strncpy(err->text, message, err->textSize - 1);
  // strncpy leaves no terminator when the message fills the space, so one is set; textSize must be
  // at least 1.
  err->text[err->textSize - 1] = '\0';
  // libjpeg does not allow error_exit to return. The jump needs a setjmp on err->jump whose
  // function is still running.
  longjmp(err->jump, 1);
}

void JpegOutputMessage(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  VekLogPrintf("%s", message);
}

// libjpeg calls this progress monitor again and again during decoding. Scan 1000 still passes;
// scan 1001 leaves through the same jump as a libjpeg error, with its own text.
void LimitScans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number <= kMaxScans) return;
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  strncpy(err->text, "Too many scans in JPEG file", err->textSize - 1);
  err->text[err->textSize - 1] = '\0';
  longjmp(err->jump, 1);
}

// A resolution from the file as whole dots per inch (below 1: the default).
long Dpi(double v) {
  // Written as a negation so that NaN, which fails every comparison, also gives 0.
  if (!(v >= 1)) return 0;
  // Converting a double beyond the range of long is undefined, so large values stop at the 32-bit
  // maximum.
  if (v >= 2147483647.0) return 2147483647L;
  return static_cast<long>(v);
}

}  // namespace

void JpegStreamAdapterInit(JpegStreamAdapter* a, CPicFile* stream) {
  // Clears only what lies before the buffer. startOfFile comes after it in the struct and so must
  // be set by hand below.
  memset(a, 0, offsetof(JpegStreamAdapter, buffer));
  a->stream = stream;
  a->startOfFile = TRUE;
  a->dest.init_destination = InitDestination;
  a->dest.empty_output_buffer = EmptyOutputBuffer;
  a->dest.term_destination = TermDestination;
  a->src.init_source = InitSource;
  a->src.fill_input_buffer = FillInputBuffer;
  a->src.skip_input_data = SkipInputData;
  a->src.resync_to_restart = jpeg_resync_to_restart;
  a->src.term_source = TermSource;
}

// Has to run before the codec structure is created, since creation can already report an error.
// The text buffer stays the caller's and must outlive the decode.
jpeg_error_mgr* JpegErrorManagerInit(JpegErrorManager* err, char* text, size_t textSize) {
  jpeg_error_mgr* pub = jpeg_std_error(&err->pub);
  pub->error_exit = JpegErrorExit;
  pub->output_message = JpegOutputMessage;
  err->text = text;
  err->textSize = textSize;
  return pub;
}

// ---- the decoder ----

CPictureJPG::CPictureJPG() : CPicture(CPICTURE_FORMAT_JPG), m_exif(nullptr), m_nDither(JDITHER_FS) {
  memset(&m_exifinfo, 0, sizeof(m_exifinfo));
}

CPictureJPG::~CPictureJPG() { delete m_exif; }

bool CPictureJPG::ReadExif(CPicFile* stream) {
  // A picture may be read more than once: the old reader goes first and the summary is cleared, so
  // no values of an earlier file remain.
  delete m_exif;
  memset(&m_exifinfo, 0, sizeof(m_exifinfo));
  // The reader gets the address of m_exifinfo and fills it during DecodeExif; this object owns the
  // reader.
  m_exif = new (std::nothrow) CPicExifInfo(&m_exifinfo);
  if (m_exif == nullptr) return false;
  const int64_t position = stream->Tell();
  m_exif->DecodeExif(stream, EXIF_READ_EXIF);
  // libjpeg has to start at the picture's first byte, wherever the EXIF reader stopped.
  stream->Seek(position, PICFILE_SEEK_SET);
  return m_exifinfo.isExif;
}

bool CPictureJPG::Decode(CPicFile* stream) {
  if (stream == nullptr) return false;
  // The result is ignored on purpose: a file without EXIF is still a valid picture.
  ReadExif(stream);

  // Plain C objects only between setjmp and a longjmp: nothing to unwind.
  JpegErrorManager jerr;
  jpeg_decompress_struct cinfo;
  JpegStreamAdapter adapter;
  jpeg_progress_mgr progress;
  // Zeroed before setjmp so that jpeg_destroy_decompress finds null pointers if creation itself
  // fails.
  memset(&cinfo, 0, sizeof(cinfo));
  memset(&progress, 0, sizeof(progress));
  progress.progress_monitor = LimitScans;
  // Messages go straight into info.lastError, so a failed decode leaves libjpeg's own text there.
  cinfo.err = JpegErrorManagerInit(&jerr, info.lastError, sizeof(info.lastError));
  // Reached a second time, with a nonzero value, after an error anywhere below; destroying cinfo
  // also frees all memory libjpeg took from its pools.
  if (setjmp(jerr.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Creation clears the structure except for the error manager, so source and progress monitor can
  // only be attached afterwards.
  jpeg_create_decompress(&cinfo);
  JpegStreamAdapterInit(&adapter, stream);
  cinfo.src = &adapter.src;
  cinfo.progress = &progress;
  const bool ok = DecodeScan(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

// Everything from the header on; libjpeg's errors leave through the jump.
bool CPictureJPG::DecodeScan(jpeg_decompress_struct* cinfo) {
  // Reading the header resets the decoding parameters to their defaults, so the options have to be
  // applied after it.
  jpeg_read_header(cinfo, TRUE);

  const DWORD options = GetCodecOption(CPICTURE_FORMAT_JPG);
  if (options & JPG_OPTION_GRAYSCALE) cinfo->out_color_space = JCS_GRAYSCALE;
  if (options & JPG_OPTION_QUANTIZE) {
    cinfo->quantize_colors = TRUE;
    cinfo->desired_number_of_colors = GetJpegQuality();
  }
  if (options & JPG_OPTION_DITHER) cinfo->dither_mode = static_cast<J_DITHER_MODE>(m_nDither);
  if (options & JPG_OPTION_ONEPASS) cinfo->two_pass_quantize = FALSE;
  if (options & JPG_OPTION_NOSMOOTH) cinfo->do_fancy_upsampling = FALSE;
  const BYTE scale = GetJpegScale();
  cinfo->scale_num = 1;
  // A scale of 0 means none. The output is 1/scale of the size, rounded up: 1001 pixels at 8 give
  // 126.
  cinfo->scale_denom = scale ? scale : 1;
  // Quantized output keeps the red-green-blue order, because its colour map is passed to
  // SetPalette plane by plane.
  const bool quantize = cinfo->quantize_colors;
  // Colour straight into the image's blue-green-red order.
  if (cinfo->out_color_space == JCS_RGB && !quantize) cinfo->out_color_space = JCS_EXT_BGR;

  jpeg_calc_output_dimensions(cinfo);
  // For a size-only query the scaled dimensions are enough; decompression is not started, and
  // Decode releases cinfo.
  if (info.escape == -1) {
    head.biWidth = static_cast<LONG>(cinfo->output_width);
    head.biHeight = static_cast<LONG>(cinfo->output_height);
    info.type = CPICTURE_FORMAT_JPG;
    info.dimensionsRead = 1;
    return true;
  }
  // libjpeg's own working memory stays within the picture limit, and a
  // picture beyond it fails before libjpeg allocates for it.
  const uint64_t outBytes = uint64_t{cinfo->output_width} * cinfo->output_height *
                            (cinfo->output_components == 1 ? 1 : 3);
  // CMYK counts as three bytes a pixel, since ReadRows folds the fourth sample in: 4000 × 3000 in
  // colour makes 36,000,000 bytes.
  if (outBytes > CPictureMemoryLimit()) {
    SetLastError("CPICTURE_MAX_MEMORY exceeded");
    return false;
  }
  cinfo->mem->max_memory_to_use = static_cast<long>(CPICTURE_MAX_MEMORY);

  jpeg_start_decompress(cinfo);
  if (Create(cinfo->output_width, cinfo->output_height, 8 * cinfo->output_components, CPICTURE_FORMAT_JPG) ==
      nullptr) {
    return false;
  }
  if (m_exifinfo.isExif) ApplyResolution(-1, 0, 0);
  else ApplyResolution(cinfo->density_unit, cinfo->X_density, cinfo->Y_density);

  if (cinfo->out_color_space == JCS_GRAYSCALE && !quantize) {
    SetGrayPalette();
  } else if (quantize) {
    // The palette keeps its 256 entries: the pixels lie behind all of them.
    const int n = cinfo->out_color_components;
    // A grey colour map has a single plane, so null stands in for the other two.
    SetPalette(static_cast<DWORD>(cinfo->actual_number_of_colors), cinfo->colormap[0],
               n > 1 ? cinfo->colormap[1] : nullptr, n > 2 ? cinfo->colormap[2] : nullptr);
  }
  const bool ok = ReadRows(cinfo, quantize);
  // Finishing is an error in libjpeg while rows are unread, so a cancelled read skips it and
  // relies on the destroy in Decode.
  if (ok) jpeg_finish_decompress(cinfo);
  return ok;
}

bool CPictureJPG::ReadRows(jpeg_decompress_struct* cinfo, bool quantize) {
  const DWORD stride = cinfo->output_width * static_cast<DWORD>(cinfo->output_components);
  const DWORD rowBytes = GetEffWidth();
  // Rows that fit the image's pixels as they come are read in place.
  const bool direct = cinfo->output_components == 1 || cinfo->out_color_space == JCS_EXT_BGR;
  // Taken from libjpeg's image pool, so it is released with cinfo even when an error jumps out of
  // the loop.
  JSAMPARRAY buffer = direct ? nullptr
                             : (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                           stride, 1);
  const bool cmyk = cinfo->output_components == 4 && !quantize;
  while (cinfo->output_scanline < cinfo->output_height) {
    // Checked before each row, so another value set in info.escape stops the decode within one
    // row; the rows read so far stay in the picture.
    if (info.escape != 0) return false;
    // JPEG rows come top first and picture rows are stored bottom first. The target is worked out
    // before the read, because reading advances output_scanline.
    BYTE* dst = GetBits(GetHeight() - 1 - cinfo->output_scanline);
    if (direct) {
      jpeg_read_scanlines(cinfo, &dst, 1);
      continue;
    }
    jpeg_read_scanlines(cinfo, buffer, 1);
    const BYTE* src = buffer[0];
    if (cmyk) {
      // Samples as libjpeg delivers them (inverted, as Adobe writes CMYK).
      for (DWORD x = 0, i = 0; i + 3 < stride && x + 2 < rowBytes; x += 3, i += 4) {
        // In the inverted form 255 means no ink, so a product replaces the subtraction: k = 255
        // with 128 gives 128, k = 0 gives black. Cyan, the first sample, sets red, the last byte
        // of the pixel.
        const unsigned k = src[i + 3];
        dst[x] = static_cast<BYTE>(k * src[i + 2] / 255);
        dst[x + 1] = static_cast<BYTE>(k * src[i + 1] / 255);
        dst[x + 2] = static_cast<BYTE>(k * src[i] / 255);
      }
    } else {
      // The shorter of the two lengths is copied, so neither the source row nor the picture row is
      // overrun.
      memcpy(dst, src, stride < rowBytes ? stride : rowBytes);
      if (cinfo->output_components == 3 && !quantize) RGBtoBGR(dst, 3 * GetWidth());
    }
  }
  return true;
}

// EXIF resolution and unit when the file has EXIF, else the JFIF density.
void CPictureJPG::ApplyResolution(int densityUnit, unsigned xDensity, unsigned yDensity) {
  if (m_exifinfo.isExif) {
    const ExifSummary& e = m_exifinfo;
    // A zero value or unit leaves that resolution as it was and avoids dividing by zero. Once EXIF
    // is present, the JFIF density is not consulted, even if EXIF gives no resolution.
    if (e.xResolution != 0 && e.resolutionUnit != 0) SetXDPI(Dpi(e.xResolution / e.resolutionUnit));
    if (e.yResolution != 0 && e.resolutionUnit != 0) SetYDPI(Dpi(e.yResolution / e.resolutionUnit));
    return;
  }
  switch (densityUnit) {
    case 0:  // aspect ratio only
      // The horizontal value stays and the vertical one follows the ratio: 96 with densities 1 and
      // 2 gives 192.
      if (xDensity != 0 && yDensity != 0) SetYDPI(Dpi(static_cast<double>(GetXDPI()) * yDensity / xDensity));
      break;
    case 2:  // per centimetre
      // Rounded to whole dots per inch: 118 per centimetre is 299.72, which becomes 300.
      SetXDPI(Dpi(std::floor(xDensity * 2.54 + 0.5)));
      SetYDPI(Dpi(std::floor(yDensity * 2.54 + 0.5)));
      break;
    default:
      SetXDPI(static_cast<long>(xDensity));
      SetYDPI(static_cast<long>(yDensity));
      break;
  }
}
