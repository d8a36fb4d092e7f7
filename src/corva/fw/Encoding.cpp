/*
 * Converts text between wide strings, UTF-8 and named character sets. UTF-8 is encoded and decoded
 * by hand here, while other sets go through iconv in a Converter that lives for one call.
 * Conversion runs character by character, so one that fails can be replaced without losing the
 * rest. Wide text reaches a named set by way of UTF-8, and comes back the same way.
 */
#include "corva/fw/Encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace corva {
namespace fw {

const char* const single_byte_charset = "windows-1251";

namespace {

constexpr wchar_t replacement_char = 0xFFFD;

void append_utf8(std::string& out, uint32_t c) {
  // Surrogates and values past the end of Unicode have no UTF-8 form. Wide text is taken as one
  // code point per wchar_t.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement_char;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+0416 gives 0xD0 0x96: the upper five bits go into the lead byte, the lower six into the
    // next.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}


// One iconv conversion descriptor, closed when it goes.
class Converter {
 public:
  // iconv_open takes the target set first. It fails for a set it does not know, so ok() must be
  // checked before convert is called.
  Converter(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  // A copy would close the same descriptor twice.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts one unit of input; false when it cannot be represented or read.
  bool convert(const char* in, size_t in_size, std::string& out) {
    char buffer[64];
    char* src = const_cast<char*>(in);
    size_t left = in_size;
    char* dst = buffer;
    size_t room = sizeof buffer;
    // Puts the descriptor back into its initial state, so that an earlier failed attempt cannot
    // affect this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    const size_t r = iconv(cd_, &src, &left, &dst, &room);
    if (r == static_cast<size_t>(-1) || left != 0) return false;
    // A conversion that needed to substitute counts as failed.
    if (r > 0) return false;
    // The output is touched only after success, so callers can append a substitute or try again
    // with more bytes.
    out.append(buffer, dst);
    return true;
  }

 private:
  iconv_t cd_;
};

}  // namespace

// The offset must lie inside the string. After a return of 0, c may hold some of the bits, so
// callers must go by the length.
size_t decode_utf8(const std::string& s, size_t i, uint32_t& c) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  size_t n;
  if (lead < 0x80) {
    c = lead;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms, so two-byte results
    // need no range test below.
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    c = lead & 0x07;
  } else {
    return 0;
  }
  // Checked before the loop, which can then read the following bytes without running past the end.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // The bytes E0 80 AF decode to 0x2F, which is below 0x800 and therefore an overlong form to
  // refuse.
  if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF))
    return 0;
  return n;
}

std::string to_utf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  append_utf8(out, text);
  return out;
}

void append_utf8(std::string& out, const std::wstring& text) {
  const wchar_t* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    // A run of ASCII characters is one byte each, written in one step.
    size_t end = i;
    while (end < n && static_cast<uint32_t>(p[end]) < 0x80) ++end;
    if (end > i) {
      const size_t at = out.size();
      out.resize(at + (end - i));
      char* to = &out[at];
      for (size_t k = i; k < end; ++k) *to++ = static_cast<char>(p[k]);
      i = end;
    }
    // Here the character is not ASCII. The cast selects the overload that takes a single code
    // point.
    if (i < n) append_utf8(out, static_cast<uint32_t>(p[i++]));
  }
}

std::wstring from_utf8(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t c = 0;
    const size_t n = decode_utf8(text, i, c);
    // Only one byte is skipped, so decoding resumes at the next possible start; a text ending in
    // the cut sequence E2 82 yields two replacement characters.
    if (n == 0) {
      out += replacement_char;
      ++i;
    } else {
      out += static_cast<wchar_t>(c);
      i += n;
    }
  }
  return out;
}

bool is_valid_utf8(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size();) {
    uint32_t c = 0;
    const size_t n = decode_utf8(bytes, i, c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool is_utf8_charset(const std::string& charset) {
  std::string lower;
  for (char ch : charset)
    if (ch != '-' && ch != '_') lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  return lower == "utf8";
}

std::string encode_utf8(const std::string& utf8, const std::string& charset) {
  // No conversion takes place here, so malformed input bytes come out as they went in.
  if (charset.empty() || is_utf8_charset(charset)) return utf8;
  Converter converter(charset, "UTF-8");
  if (!converter.ok()) return utf8;
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    uint32_t c = 0;
    size_t n = decode_utf8(utf8, i, c);
    // A malformed byte is 0x80 or above, so it misses the ASCII branch, fails in the converter and
    // becomes one "?".
    if (n == 0) n = 1;
    if (n == 1 && static_cast<unsigned char>(utf8[i]) < 0x80) {
      out += utf8[i];
    } else if (!converter.convert(utf8.data() + i, n, out)) {
      out += '?';
    }
    i += n;
  }
  return out;
}

bool encode_xml(const std::string& utf8, const std::string& charset, const std::function<bool(size_t)>& may_refer,
                std::string& out) {
  out.clear();
  // The second converter reads each result back, which exposes characters that the set would
  // return as different ones.
  Converter to(charset, "UTF-8"), back("UTF-8", charset);
  if (!to.ok() || !back.ok()) return false;
  // The readers take every byte below 0x80 as the ASCII character it is.
  for (int c = 1; c < 0x80; ++c) {
    const char ascii = static_cast<char>(c);
    std::string one;
    // UTF-16, for example, writes more than one byte for "A" and is refused here.
    if (!to.convert(&ascii, 1, one) || one != std::string(1, ascii)) return false;
  }
  out.reserve(utf8.size());
  std::string bytes, again;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t c = 0;
    size_t n = decode_utf8(utf8, i, c);
    // Length 1 means ASCII, which the loop above has shown to be written unchanged.
    if (n == 1) {
      out += utf8[i++];
      continue;
    }
    bytes.clear();
    again.clear();
    if (n == 0) {
      // A malformed byte reads back as U+FFFD: it is written as that.
      c = replacement_char;
      n = 1;
    } else if (to.convert(utf8.data() + i, n, bytes) && back.convert(bytes.data(), bytes.size(), again) &&
               again.compare(0, std::string::npos, utf8, i, n) == 0) {
      out += bytes;
      i += n;
      continue;
    }
    // The offset refers to the UTF-8 input, not to the output, whose length may already differ.
    if (!may_refer(i)) {
      out.clear();
      return false;
    }
    // The number is decimal: U+20AC becomes "&#8364;" and a malformed byte "&#65533;".
    out += "&#" + std::to_string(c) + ";";
    i += n;
  }
  return true;
}

std::string encode_text(const std::wstring& text, const std::string& charset) {
  return encode_utf8(to_utf8(text), charset);
}

std::wstring decode_bytes(const std::string& bytes, const std::string& charset) {
  if (charset.empty() || is_utf8_charset(charset)) return from_utf8(bytes);
  Converter converter("UTF-8", charset);
  if (!converter.ok()) return from_utf8(bytes);
  std::wstring out;
  out.reserve(bytes.size());
  std::string piece;
  // Single bytes are tried first; a byte that starts a longer sequence is
  // tried with the following bytes (multi-byte character sets).
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    // Bytes below 0x80 bypass the converter, so the set must use them for ASCII.
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    size_t used = 0;
    // The shortest length that converts wins. In GBK, C4 alone is incomplete, so C4 E3 is taken as
    // one character at n = 2.
    for (size_t n = 1; n <= 4 && i + n <= bytes.size(); ++n) {
      piece.clear();
      if (converter.convert(bytes.data() + i, n, piece)) {
        used = n;
        break;
      }
    }
    // No length worked, so one byte is given up and the next is tried as a new start.
    if (used == 0) {
      out += replacement_char;
      ++i;
    } else {
      out += from_utf8(piece);
      i += used;
    }
  }
  return out;
}

std::string declared_charset(const std::string& declaration) {
  const size_t key = declaration.find("encoding");
  if (key == std::string::npos) return {};
  // 8 is the length of "encoding"; only its first occurrence is looked at.
  size_t i = key + 8;
  while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t')) ++i;
  if (i >= declaration.size() || declaration[i] != '=') return {};
  ++i;
  while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t')) ++i;
  if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return {};
  const char quote = declaration[i++];
  // The closing quote must be of the same kind as the opening one; without it the result is empty.
  const size_t end = declaration.find(quote, i);
  if (end == std::string::npos) return {};
  return declaration.substr(i, end - i);
}

}  // namespace fw
}  // namespace corva
