#include "corva/fw/xml/XmlItems.h"

#include "corva/fw/Encoding.h"

namespace corva {
namespace fw {
namespace xml {

void ByteTextDecoder::declaration(const std::wstring& instruction) {
  std::string narrow;
  for (wchar_t c : instruction) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  charset_ = declared_charset(narrow);
}

std::wstring ByteTextDecoder::decode(const std::wstring& text) const {
  std::string bytes;
  bytes.reserve(text.size());
  bool ascii = true;
  for (wchar_t c : text) {
    bytes += static_cast<char>(static_cast<unsigned char>(c & 0xFF));
    if (c >= 0x80) ascii = false;
  }
  if (ascii) return text;
  if (!charset_.empty()) return decode_bytes(bytes, charset_);
  return is_valid_utf8(bytes) ? from_utf8(bytes) : decode_bytes(bytes, single_byte_charset);
}

struct XmlFileItems::Impl {};

XmlFileItems::XmlFileItems() : impl_(new Impl) {}
XmlFileItems::~XmlFileItems() = default;
bool XmlFileItems::open(const std::string&) { return false; }
bool XmlFileItems::next(XmlItem&) { return false; }
bool XmlFileItems::failed() const { return false; }
bool XmlFileItems::utf8() const { return false; }

}  // namespace xml
}  // namespace fw
}  // namespace corva
