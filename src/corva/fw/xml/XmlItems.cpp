#include "corva/fw/xml/XmlItems.h"

#include "corva/fw/Encoding.h"
#include "framework/util/StringUtil.h"
#include "framework/xml/XMLParser.h"

#include <cstring>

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

namespace {

// Whether a text read byte by byte changes when decoded: ASCII without
// references stays as it is.
bool needs_decoding(const std::wstring& text) {
  const wchar_t* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  // Eight characters at a time without a branch for each, which the
  // compiler turns into vector compares.
  for (; i + 8 <= n; i += 8) {
    bool any = false;
    for (size_t k = 0; k < 8; ++k) any |= (p[i + k] >= 0x80) | (p[i + k] == L'&');
    if (any) return true;
  }
  for (; i < n; ++i)
    if (p[i] >= 0x80 || p[i] == L'&') return true;
  return false;
}

// Makes out hold the text of a string of the same length, in place: for
// the short names of the items the library's exchange costs more.
void copy_same_length(std::wstring& out, const std::wstring& text) {
  wchar_t* to = &out[0];
  const wchar_t* from = text.data();
  const size_t n = text.size();
  size_t i = 0;
  for (; i + 4 <= n; i += 4) std::memcpy(to + i, from + i, 4 * sizeof(wchar_t));
  for (; i < n; ++i) to[i] = from[i];
}

}  // namespace

struct XmlFileItems::Impl {
  Pax::XMLParser parser;
  Pax::XMLElement element;
  ByteTextDecoder decoder;
  bool open = false;
};

XmlFileItems::XmlFileItems() : impl_(new Impl) {}
XmlFileItems::~XmlFileItems() = default;

bool XmlFileItems::open(const std::string& file_name) {
  impl_->parser.SetCopySections(false);
  impl_->parser.SetListAttributeOrder(false);
  impl_->open = impl_->parser.OpenFile(file_name);
  impl_->decoder = ByteTextDecoder();
  // A file read byte by byte has its references decoded after its bytes, so
  // that "&#233;" stays the character U+00E9 whatever the character set.
  impl_->parser.SetDecodeEntities(!impl_->open ||
                                  impl_->parser.GetEncoding() != Pax::XMLParser::ENCODING_SINGLE_BYTE);
  return impl_->open;
}

bool XmlFileItems::next(XmlItem& item) {
  if (!impl_->open || !impl_->parser.NextElement(&impl_->element)) return false;
  Pax::XMLElement& e = impl_->element;
  const bool read_bytes = impl_->parser.GetEncoding() == Pax::XMLParser::ENCODING_SINGLE_BYTE;
  if (read_bytes && e.mType == Pax::XMLElement::TYPE_INSTRUCTION && e.mValue == L"xml")
    impl_->decoder.declaration(e.mInstruction);
  // Texts of plain bytes without references are the same decoded.
  const bool bytes = read_bytes && !impl_->parser.OnlyPlainBytesSoFar();
  // The element's texts are copied in place into item strings of the same
  // length, and otherwise handed over by exchange, so that both keep their
  // storage from one item to the next; the parser fills the element again
  // at its next call.
  const auto text = [&](std::wstring& out, std::wstring& t) {
    if (bytes && needs_decoding(t)) out = Pax::DecodeXmlEntities(impl_->decoder.decode(t));
    else if (out.size() == t.size()) copy_same_length(out, t);
    else out.swap(t);
  };
  item.kind = e.mType;
  text(item.value, e.mValue);
  if (bytes && needs_decoding(e.mInstruction)) item.instruction = impl_->decoder.decode(e.mInstruction);
  else if (!e.mInstruction.empty() || !item.instruction.empty()) item.instruction.swap(e.mInstruction);
  // The attributes come over as a whole list, in exchange for the item's.
  e.mAttributes.HandOver(item.attributes);
  if (bytes) {
    for (auto& attribute : item.attributes) {
      if (needs_decoding(attribute.first)) attribute.first = Pax::DecodeXmlEntities(impl_->decoder.decode(attribute.first));
      if (needs_decoding(attribute.second))
        attribute.second = Pax::DecodeXmlEntities(impl_->decoder.decode(attribute.second));
    }
  }
  return true;
}

bool XmlFileItems::failed() const { return impl_->parser.HasFailed(); }

bool XmlFileItems::utf8() const {
  return impl_->open && impl_->parser.GetEncoding() == Pax::XMLParser::ENCODING_UTF8;
}

}  // namespace xml
}  // namespace fw
}  // namespace corva
