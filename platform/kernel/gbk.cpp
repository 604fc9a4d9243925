#include "platform/kernel/gbk.h"

#include <errno.h>
#include <iconv.h>
#include <pthread.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

// One converter per thread and direction: iconv handles are not shareable.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much as possible; on an invalid or incomplete sequence calls
  // `bad` with the rest of the input and how many input bytes to skip.
  template <typename Bad>
  void Run(const char* in, size_t inLen, std::string& out, Bad bad) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buf[1024];
    char* src = const_cast<char*>(in);
    size_t left = inLen;
    while (left > 0) {
      char* dst = buf;
      size_t room = sizeof buf;
      size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buf, static_cast<size_t>(dst - buf));
      if (r != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      size_t skip = bad(src, left, out);
      if (skip > left) skip = left;
      src += skip;
      left -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
  }

 private:
  iconv_t cd_;
};

struct Converters {
  Converter toUtf8{"UTF-8", "GBK"};
  Converter toGbk{"GBK", "UTF-8"};
};

// A plain pointer, not a thread_local object: the main thread's thread_local
// objects are destroyed at exit before static destructors run, and those still
// convert (paths of files written at exit). Other threads free theirs when they end.
thread_local Converters* t_converters = nullptr;

pthread_key_t ConvertersKey() {
  static pthread_key_t key;
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  pthread_once(&once, [] {
    pthread_key_create(&key, [](void* p) {
      t_converters = nullptr;
      delete static_cast<Converters*>(p);
    });
  });
  return key;
}

Converters& ThreadConverters() {
  if (!t_converters) {
    t_converters = new Converters();
    pthread_setspecific(ConvertersKey(), t_converters);
  }
  return *t_converters;
}

Converter& GbkToUtf8Conv() { return ThreadConverters().toUtf8; }
Converter& Utf8ToGbkConv() { return ThreadConverters().toGbk; }

size_t Utf8SeqLen(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = Utf8SeqLen(c);
    if (i + n > s.size()) n = 1;
    uint32_t cp;
    if (n == 1) {
      cp = c < 0x80 ? c : 0xFFFD;
    } else {
      cp = c & (0x7F >> n);
      for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  if (IsAscii(gbk)) return std::string(gbk);  // the same bytes in both: most paths
  std::string out;
  out.reserve(gbk.size() * 3 / 2);
  GbkToUtf8Conv().Run(gbk.data(), gbk.size(), out, [](const char* rest, size_t left, std::string& o) {
    o.append("\xEF\xBF\xBD");
    // A lead byte and its (bad) trail byte form one character, unless the
    // trail is ASCII or missing: then only the lead byte is skipped.
    unsigned char c = static_cast<unsigned char>(rest[0]);
    if (IsGbkLead(c) && left >= 2 && static_cast<unsigned char>(rest[1]) >= 0x40) return size_t{2};
    return size_t{1};
  });
  return out;
}

std::u16string GbkToUtf16(std::string_view gbk) { return Utf8ToUtf16(GbkToUtf8(gbk)); }

std::string Utf8ToGbk(std::string_view utf8, bool* ok) {
  if (ok) *ok = true;
  if (IsAscii(utf8)) return std::string(utf8);
  std::string out;
  Utf8ToGbkConv().Run(utf8.data(), utf8.size(), out, [ok](const char* rest, size_t left, std::string& o) {
    if (ok) *ok = false;
    o.push_back('?');
    size_t n = Utf8SeqLen(static_cast<unsigned char>(rest[0]));
    return n <= left ? n : left;
  });
  return out;
}

std::string Utf16ToGbk(std::u16string_view utf16, bool* ok) { return Utf8ToGbk(Utf16ToUtf8(utf16), ok); }

}  // namespace platform
