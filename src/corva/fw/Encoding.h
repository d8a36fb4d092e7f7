#pragma once
// Text conversions at the boundaries of files: UTF-8 in memory, whatever a
// file declares on disk. Conversions to and from named character sets go
// through iconv.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace corva {
namespace fw {

// The character set that files without a byte-order mark are written in.
extern const char* const single_byte_charset;  // "windows-1251"

std::string to_utf8(const std::wstring& text);
// Appends the text as UTF-8, as to_utf8 makes it.
void append_utf8(std::string& out, const std::wstring& text);
// Malformed sequences become U+FFFD.
std::wstring from_utf8(const std::string& text);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(const std::string& bytes);

// Decodes the UTF-8 sequence at byte `i` into `c`; returns its length, 0
// when it is malformed (overlong, a surrogate, beyond U+10FFFF or cut).
size_t decode_utf8(const std::string& s, size_t i, uint32_t& c);

// True for the names "utf-8"/"UTF8" in any letter case.
bool is_utf8_charset(const std::string& charset);

// Wide text as bytes of the named character set; characters the set cannot
// represent become "?". Unknown character sets give UTF-8.
std::string encode_text(const std::wstring& text, const std::string& charset);
// UTF-8 text as bytes of the named character set, as encode_text.
std::string encode_utf8(const std::string& utf8, const std::string& charset);

// UTF-8 text as bytes of the named character set for an XML file: a
// character the set cannot hold, or would read back as another, is written as
// the character reference "&#N;" where `may_refer` allows one for the
// character at that byte offset of the text. False (and `out` empty) when the
// set is unknown, does not write ASCII byte for byte (UTF-7, UTF-16 ...), or
// a character it lacks stands where no reference is allowed.
bool encode_xml(const std::string& utf8, const std::string& charset, const std::function<bool(size_t)>& may_refer,
                std::string& out);

// Bytes of the named character set as wide text; undecodable bytes become
// U+FFFD. Unknown character sets are read as UTF-8.
std::wstring decode_bytes(const std::string& bytes, const std::string& charset);

// The text of a character set name given in a declaration such as
// ` version="1.0" encoding="windows-1251"`; empty when it names none.
std::string declared_charset(const std::string& declaration);

}  // namespace fw
}  // namespace corva
