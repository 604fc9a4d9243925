// Rewrites a UTF-8 C++ source so that clang, which cannot convert literals to
// GBK itself, produces the same bytes as gcc with -fexec-charset: every
// non-ASCII character inside a plain "..." or '...' literal becomes octal
// escapes of its GB18030/GBK bytes. Prefixed literals (u8, u, U, L) and
// comments are left alone. A raw string holding non-ASCII text is an error.
//
//   gbk_literals <in> <out>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool ToGbk(const std::string& utf8, std::string* out) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string buf(utf8.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* dst = buf.data();
  size_t room = buf.size();
  size_t r = iconv(cd, &in, &inLeft, &dst, &room);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return false;
  out->assign(buf.data(), static_cast<size_t>(dst - buf.data()));
  return true;
}

bool IsIdent(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

int main(int argc, char** argv) {
  const char* usage =
      "usage: gbk_literals <in> <out>\n"
      "  copies a UTF-8 C++ source with the non-ASCII characters of its plain literals as octal GBK escapes\n";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << usage;
    return 0;
  }
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
    std::cerr << usage;
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string src = ss.str();
  std::string out;
  out.reserve(src.size());
  size_t i = 0, n = src.size();
  int line = 1;
  while (i < n) {
    char c = src[i];
    if (c == '\n') ++line;
    if (c == '/' && i + 1 < n && src[i + 1] == '/') {  // line comment
      size_t j = src.find('\n', i);
      if (j == std::string::npos) j = n;
      out.append(src, i, j - i);
      i = j;
      continue;
    }
    if (c == '/' && i + 1 < n && src[i + 1] == '*') {  // block comment
      size_t j = src.find("*/", i + 2);
      j = (j == std::string::npos) ? n : j + 2;
      for (size_t k = i; k < j; ++k) line += src[k] == '\n';
      out.append(src, i, j - i);
      i = j;
      continue;
    }
    if (c == '"' || c == '\'') {
      // Find the literal's prefix already copied to the output.
      size_t p = out.size();
      while (p > 0 && IsIdent(out[p - 1])) --p;
      std::string prefix = out.substr(p);
      bool raw = !prefix.empty() && prefix.back() == 'R' && c == '"';
      bool plain = prefix.empty() || prefix == "R";
      if (!prefix.empty() && prefix != "R" && prefix != "u8" && prefix != "u" && prefix != "U" &&
          prefix != "L" && prefix != "u8R" && prefix != "uR" && prefix != "UR" && prefix != "LR") {
        plain = true;  // an identifier right before a quote (e.g. a macro): treat as plain
      }
      if (raw) {
        size_t open = src.find('(', i);
        std::string delim = src.substr(i + 1, open - i - 1);
        std::string close = ")" + delim + "\"";
        size_t j = src.find(close, open);
        j = (j == std::string::npos) ? n : j + close.size();
        for (size_t k = i; k < j; ++k) {
          if (static_cast<unsigned char>(src[k]) >= 0x80 && plain) {
            std::cerr << argv[1] << ":" << line << ": non-ASCII text in a raw string literal\n";
            return 1;
          }
          line += src[k] == '\n';
        }
        out.append(src, i, j - i);
        i = j;
        continue;
      }
      out.push_back(c);
      size_t j = i + 1;
      while (j < n && src[j] != c) {
        if (src[j] == '\\' && j + 1 < n) {
          out.append(src, j, 2);
          j += 2;
          continue;
        }
        if (src[j] == '\n') break;  // unterminated: leave it to the compiler
        unsigned char b = static_cast<unsigned char>(src[j]);
        if (b < 0x80 || !plain) {
          out.push_back(src[j]);
          ++j;
          continue;
        }
        size_t k = j;
        while (k < n && static_cast<unsigned char>(src[k]) >= 0x80) ++k;
        std::string gbk;
        if (!ToGbk(src.substr(j, k - j), &gbk)) {
          std::cerr << argv[1] << ":" << line << ": text not expressible in GBK\n";
          return 1;
        }
        for (unsigned char g : gbk) {
          char esc[5];
          std::snprintf(esc, sizeof esc, "\\%03o", g);
          out.append(esc);
        }
        j = k;
      }
      if (j < n && src[j] == c) {
        out.push_back(c);
        ++j;
      }
      i = j;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  std::ofstream o(argv[2], std::ios::binary);
  o << out;
  return o ? 0 : 1;
}
