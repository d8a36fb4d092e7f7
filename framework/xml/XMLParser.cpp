#include "framework/xml/XMLParser.h"

#include "framework/pak/PakInterface.h"
#include "framework/util/StringUtil.h"

#include <algorithm>
#include <cstdio>

namespace Pax {

namespace {

bool is_space(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f'; }

// Bytes read from the file at a time: a few reads for a large skin, and a
// small file costs no large buffer.
constexpr size_t kBlockSize = 16 * 1024;

// Decodes the references of a text in place; a text without "&" has none.
void decode_entities(std::wstring& text) {
  if (text.find(L'&') != std::wstring::npos) text = DecodeXmlEntities(text);
}

}  // namespace

void XMLElement::AddAttribute(const std::wstring& name, const std::wstring& value) {
  auto it = mAttributes.find(name);
  if (it != mAttributes.end()) {
    it->second = value;
    return;
  }
  mAttributes.emplace(name, value);
  mAttributeOrder.push_back(name);
}

void XMLElement::Reset(const std::wstring& section) {
  mType = TYPE_NONE;
  mSection = section;
  mValue.clear();
  mInstruction.clear();
  mAttributes.clear();
  mAttributeOrder.clear();
}

XMLParser::XMLParser() = default;

XMLParser::~XMLParser() { Close(); }

void XMLParser::Close() {
  if (mFile) paklib::PakClose(mFile);
  mFile = nullptr;
}

bool XMLParser::OpenFile(const std::string& file_name) {
  Close();
  mPushBack.clear();
  mBufferPos = mBufferEnd = 0;
  mDepth = 0;
  mFile = paklib::PakOpen(file_name, "r");
  if (!mFile) {
    mLineNumber = 0;
    mHasFailed = true;
    mErrorText = L"Unable to open file " + StringToWString(file_name);
    return false;
  }
  paklib::PakSeek(mFile, 0, SEEK_END);
  int32_t size = paklib::PakTell(mFile);
  paklib::PakSeek(mFile, 0, SEEK_SET);

  // The byte-order mark is read and the file rewound; the UTF-16 reader
  // consumes its mark itself, the UTF-8 reader drops the first U+FEFF.
  mEncoding = ENCODING_SINGLE_BYTE;
  uint8_t head[3] = {0, 0, 0};
  size_t got = size >= 2 ? paklib::PakRead(head, 1, size >= 3 ? 3 : 2, mFile) : 0;
  if (got >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)))
    mEncoding = ENCODING_UTF16;
  else if (got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
    mEncoding = ENCODING_UTF8;
  paklib::PakSeek(mFile, 0, SEEK_SET);
  mBufferPos = mBufferEnd = 0;

  mFileName = file_name;
  mSection.clear();
  mErrorText.clear();
  mLineNumber = 1;
  mHasFailed = false;
  mFirstChar = true;
  mByteSwap = false;
  return true;
}

bool XMLParser::FillBuffer() {
  if (!mFile) return false;
  if (mBuffer.empty()) mBuffer.resize(kBlockSize);
  mBufferPos = 0;
  mBufferEnd = paklib::PakRead(mBuffer.data(), 1, mBuffer.size(), mFile);
  return mBufferEnd > 0;
}

bool XMLParser::ReadChar(wchar_t& out, bool& illegal) {
  switch (mEncoding) {
    case ENCODING_SINGLE_BYTE: return ReadSingleByte(out);
    case ENCODING_UTF8: return ReadUTF8(out, illegal);
    case ENCODING_UTF16: return ReadUTF16(out);
  }
  return false;
}

bool XMLParser::ReadSingleByte(wchar_t& out) {
  uint8_t b;
  if (!ReadByte(b)) return false;
  out = b;
  return true;
}

bool XMLParser::ReadUTF8(wchar_t& out, bool& illegal) {
  for (;;) {
    uint8_t lead;
    if (!ReadByte(lead)) return false;
    uint32_t value;
    int more;
    if (lead < 0x80) {
      value = lead;
      more = 0;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
      value = lead & 0x1F;
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      value = lead & 0x0F;
      more = 2;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
      value = lead & 0x07;
      more = 3;
    } else if (lead >= 0xF8 && lead <= 0xFB) {
      value = lead & 0x03;
      more = 4;
    } else {
      illegal = true;
      return false;
    }
    if (more == 1 && lead < 0xC2) {
      illegal = true;
      return false;
    }
    for (int i = 0; i < more; ++i) {
      uint8_t next;
      if (!ReadByte(next) || (next & 0xC0) != 0x80) {
        illegal = true;
        return false;
      }
      if (i == 0 && ((lead == 0xE0 && next < 0xA0) || (lead == 0xF0 && next < 0x90) ||
                     (lead == 0xF8 && next < 0x88))) {
        illegal = true;
        return false;
      }
      value = (value << 6) | (next & 0x3F);
    }
    if ((value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF) {
      illegal = true;
      return false;
    }
    if (value == 0xFEFF && mFirstChar) {
      mFirstChar = false;
      continue;
    }
    // Values above U+FFFF are kept whole: wchar_t holds them.
    out = static_cast<wchar_t>(value);
    return true;
  }
}

bool XMLParser::ReadUnit(uint16_t& out) {
  uint8_t b[2];
  if (!ReadByte(b[0]) || !ReadByte(b[1])) return false;
  out = mByteSwap ? static_cast<uint16_t>((b[0] << 8) | b[1]) : static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool XMLParser::ReadUTF16(wchar_t& out) {
  uint16_t unit;
  for (;;) {
    if (!ReadUnit(unit)) return false;
    if (mFirstChar) {
      mFirstChar = false;
      if (unit == 0xFEFF) continue;
      if (unit == 0xFFFE) {
        mByteSwap = true;
        continue;
      }
    }
    break;
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // A surrogate pair becomes one wchar_t; a broken pair ends the data.
    uint16_t low;
    if (!ReadUnit(low) || low < 0xDC00 || low > 0xDFFF) return false;
    out = static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    return true;
  }
  out = unit;
  return true;
}

bool XMLParser::Fail(const wchar_t* message) { return Fail(std::wstring(message)); }

bool XMLParser::Fail(const std::wstring& message) {
  mHasFailed = true;
  mErrorText = message;
  return false;
}

void XMLParser::StoreAttribute(XMLElement& e, const std::wstring& name, const std::wstring& value) {
  auto it = e.mAttributes.find(name);
  if (it != e.mAttributes.end()) {
    it->second = value;
    return;
  }
  if (mSpareNodes.empty()) {
    e.mAttributes.emplace(name, value);
  } else {
    auto node = std::move(mSpareNodes.back());
    mSpareNodes.pop_back();
    node.key() = name;
    node.mapped() = value;
    e.mAttributes.insert(std::move(node));
  }
  if (mSpareNames.empty()) {
    e.mAttributeOrder.push_back(name);
  } else {
    e.mAttributeOrder.push_back(std::move(mSpareNames.back()));
    mSpareNames.pop_back();
    e.mAttributeOrder.back() = name;
  }
}

void XMLParser::RecycleAttributes(XMLElement& e) {
  while (!e.mAttributes.empty()) mSpareNodes.push_back(e.mAttributes.extract(e.mAttributes.begin()));
  for (std::wstring& name : e.mAttributeOrder) mSpareNames.push_back(std::move(name));
  e.mAttributeOrder.clear();
}

bool XMLParser::NextElement(XMLElement* element) {
  for (;;) {
    XMLElement& e = *element;
    RecycleAttributes(e);
    e.Reset(mCopySections ? mSection : std::wstring());
    std::wstring& attr_name = mAttrName;
    std::wstring& attr_value = mAttrValue;
    std::wstring& last_attr_name = mLastAttrName;
    attr_name.clear();
    attr_value.clear();
    last_attr_name.clear();
    bool quoted = false, value_quoted = false, separator = false;
    bool attributes_begun = false, value_mode = false;
    bool self_closing = false;

    auto store_attribute = [&]() {
      last_attr_name = attr_name;
      if (mDecodeEntities) {
        decode_entities(last_attr_name);
        decode_entities(attr_value);
      }
      StoreAttribute(e, last_attr_name, attr_value);
      attr_name.clear();
      attr_value.clear();
      value_mode = false;
    };

    bool complete = false;
    while (!complete) {
      wchar_t c;
      if (!mPushBack.empty()) {
        c = mPushBack.back();
        mPushBack.pop_back();
      } else if (mBufferPos < mBufferEnd && mEncoding != ENCODING_UTF16 &&
                 (mEncoding == ENCODING_SINGLE_BYTE || mBuffer[mBufferPos] < 0x80)) {
        // One byte that is one character, read without the decoders.
        c = mBuffer[mBufferPos++];
      } else {
        bool illegal = false;
        if (!ReadChar(c, illegal)) {
          if (illegal) return Fail(L"Illegal Character");
          if (e.mType != XMLElement::TYPE_NONE) return Fail(L"Unexpected End of File");
          return false;
        }
      }
      if (c == L'\n') ++mLineNumber;

      if (e.mType == XMLElement::TYPE_COMMENT) {
        std::wstring& body = e.mInstruction;
        body.push_back(c);
        size_t n = body.size();
        if (c == L'>' && n >= 3 && body[n - 2] == L'-' && body[n - 3] == L'-') {
          body.erase(n - 3);
          complete = true;
        }
        continue;
      }
      if (e.mType == XMLElement::TYPE_INSTRUCTION) {
        std::wstring* field;
        if (e.mInstruction.empty() && !is_space(c)) field = &e.mValue;
        else field = &e.mInstruction;
        field->push_back(c);
        size_t n = field->size();
        if (c == L'>' && n >= 2 && (*field)[n - 2] == L'?') {
          field->erase(n - 2);
          complete = true;
        }
        continue;
      }

      bool ordinary = false;
      if (c == L'"') {
        quoted = !quoted;
        if (!quoted) value_quoted = true;
        if (e.mType == XMLElement::TYPE_START || e.mType == XMLElement::TYPE_END) continue;
        ordinary = true;
      }
      if (!ordinary && !quoted) {
        if (c == L'<') {
          if (e.mType == XMLElement::TYPE_TEXT) {
            mPushBack.push_back(c);
            complete = true;
            continue;
          }
          if (e.mType == XMLElement::TYPE_NONE) {
            e.mType = XMLElement::TYPE_START;
            continue;
          }
          return Fail(L"Unexpected '<'");
        }
        if (c == L'>') {
          if (e.mType == XMLElement::TYPE_START) {
            value_quoted = false;
            if (attr_name.size() == 1 && attr_name[0] == L'/') {
              attr_name.clear();
              self_closing = true;
            } else {
              if (!attr_name.empty()) store_attribute();
              if (e.mAttributes.empty() && !e.mValue.empty() && e.mValue.back() == L'/') {
                e.mValue.pop_back();
                self_closing = true;
              } else if (!e.mAttributes.empty()) {
                // The attribute stored last, which need not be the last
                // name in file order when a name came twice.
                std::wstring& value = e.mAttributes[last_attr_name];
                if (!value.empty() && value.back() == L'/') {
                  value.pop_back();
                  self_closing = true;
                }
              }
            }
            if (mDepth >= MAX_DEPTH) return Fail(L"Elements Nested Too Deep");
            ++mDepth;
            if (self_closing) {
              // "</name>" is read next, from the back of the push-back list.
              mPushBack.push_back(L'>');
              mPushBack.insert(mPushBack.end(), e.mValue.rbegin(), e.mValue.rend());
              mPushBack.push_back(L'/');
              mPushBack.push_back(L'<');
            }
            if (!mSection.empty()) mSection.push_back(L'/');
            mSection += e.mValue;
            complete = true;
            continue;
          }
          if (e.mType == XMLElement::TYPE_END) {
            size_t slash = mSection.rfind(L'/');
            if (slash == std::wstring::npos && mSection.empty()) return Fail(L"Unexpected End");
            const size_t open = slash == std::wstring::npos ? 0 : slash + 1;
            if (mSection.compare(open, std::wstring::npos, e.mValue) != 0)
              return Fail(L"End '" + e.mValue + L"' Doesn't Match Start '" + mSection.substr(open) + L"'");
            mSection.erase(slash == std::wstring::npos ? 0 : slash);
            --mDepth;
            complete = true;
            continue;
          }
          return Fail(L"Unexpected '>'");
        }
        if (c == L'/' && e.mType == XMLElement::TYPE_START && e.mValue.empty()) {
          e.mType = XMLElement::TYPE_END;
          continue;
        }
        if (c == L'?' && e.mType == XMLElement::TYPE_START && e.mValue.empty()) {
          e.mType = XMLElement::TYPE_INSTRUCTION;
          continue;
        }
        if (is_space(c)) {
          if (!e.mValue.empty()) separator = true;
          if (e.mType == XMLElement::TYPE_START && e.mValue.size() == 3 && e.mValue.compare(0, 3, L"!--") == 0)
            e.mType = XMLElement::TYPE_COMMENT;
          continue;
        }
        if (c < 0x21) return Fail(L"Illegal Character");
      }

      // Storing the character.
      if (e.mType == XMLElement::TYPE_NONE) e.mType = XMLElement::TYPE_TEXT;
      if (e.mType == XMLElement::TYPE_START) {
        if (separator) {
          if (!attributes_begun) {
            attributes_begun = true;
            value_mode = false;
          } else if ((value_mode && (!attr_value.empty() || value_quoted)) || (!value_mode && c != L'=')) {
            store_attribute();
          }
          separator = false;
        }
        if (!attributes_begun) {
          e.mValue.push_back(c);
        } else if (c == L'=' && !quoted) {
          value_mode = true;
          value_quoted = false;
        } else if (value_mode) {
          attr_value.push_back(c);
        } else {
          attr_name.push_back(c);
        }
      } else {
        if (separator) {
          e.mValue.push_back(L' ');
          separator = false;
        }
        e.mValue.push_back(c);
      }
    }

    if (!attr_name.empty()) store_attribute();
    if (mDecodeEntities) decode_entities(e.mValue);
    if (e.mType == XMLElement::TYPE_COMMENT) continue;
    return true;
  }
}

}  // namespace Pax
