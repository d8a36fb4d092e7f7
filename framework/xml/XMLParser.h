#pragma once
// The framework's pull parser of XML-like files, read through the pak layer.
// Each call hands out one start tag, end tag, text run or processing
// instruction; comments are skipped. The encoding comes from a byte-order
// mark: UTF-16 (either order), UTF-8, or one byte per character without one.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace paklib {
struct PakFile;
}

namespace Pax {

class XMLElement {
 public:
  enum Type {
    TYPE_NONE = 0,
    TYPE_START = 1,
    TYPE_END = 2,
    TYPE_TEXT = 3,
    TYPE_INSTRUCTION = 4,
    TYPE_COMMENT = 5,
  };

  int32_t mType = TYPE_NONE;
  // Names of the open elements joined by "/" when the element was read.
  std::wstring mSection;
  // Element name, end-tag name, text, or instruction target.
  std::wstring mValue;
  // The rest of an instruction, or a comment's body.
  std::wstring mInstruction;
  std::map<std::wstring, std::wstring> mAttributes;
  // Attribute names in the order of the file (each once).
  std::vector<std::wstring> mAttributeOrder;

  // Stores a value; a name already present keeps its place and takes the
  // new value.
  void AddAttribute(const std::wstring& name, const std::wstring& value);
  void Reset(const std::wstring& section);
};

class XMLParser {
 public:
  // The deepest nesting of elements a file may have; a start tag below it
  // fails with "Elements Nested Too Deep".
  static constexpr int MAX_DEPTH = 1024;

  enum Encoding {
    ENCODING_SINGLE_BYTE,
    ENCODING_UTF8,
    ENCODING_UTF16,
  };

  XMLParser();
  virtual ~XMLParser();
  XMLParser(const XMLParser&) = delete;
  XMLParser& operator=(const XMLParser&) = delete;

  bool OpenFile(const std::string& file_name);
  // False at the end of the input and on failure (see HasFailed).
  bool NextElement(XMLElement* element);

  bool HasFailed() const { return mHasFailed; }
  std::wstring GetErrorText() const { return mErrorText; }
  std::string GetFileName() const { return mFileName; }
  int GetLineNumber() const { return mLineNumber; }
  Encoding GetEncoding() const { return mEncoding; }
  // Number of elements open after the last item.
  int GetDepth() const { return mDepth; }

  // Whether each element receives a copy of the enclosing path (the default).
  // Readers that follow the open elements themselves switch it off, so that
  // reading a deep file does not copy the whole path for every item.
  void SetCopySections(bool copy) { mCopySections = copy; }
  // Whether names, texts and attribute values come with their entity and
  // character references decoded (the default). A reader that decodes the
  // bytes of a file read byte by byte itself switches it off and decodes the
  // references after the bytes.
  void SetDecodeEntities(bool decode) { mDecodeEntities = decode; }

  // One character from the file by the detected encoding; false at the end
  // of the data, or with illegal set for malformed UTF-8.
  bool ReadChar(wchar_t& out, bool& illegal);

 private:
  bool ReadByte(uint8_t& out) {
    if (mBufferPos == mBufferEnd && !FillBuffer()) return false;
    out = mBuffer[mBufferPos++];
    return true;
  }
  bool FillBuffer();
  void StoreAttribute(XMLElement& element, const std::wstring& name, const std::wstring& value);
  void RecycleAttributes(XMLElement& element);
  bool ReadSingleByte(wchar_t& out);
  bool ReadUTF8(wchar_t& out, bool& illegal);
  bool ReadUTF16(wchar_t& out);
  bool ReadUnit(uint16_t& out);
  bool Fail(const wchar_t* message);
  bool Fail(const std::wstring& message);
  void Close();

  std::string mFileName;
  std::wstring mErrorText;
  int mLineNumber = 0;
  paklib::PakFile* mFile = nullptr;
  bool mHasFailed = false;
  // The file is read a block at a time.
  std::vector<uint8_t> mBuffer;
  size_t mBufferPos = 0;
  size_t mBufferEnd = 0;
  std::vector<wchar_t> mPushBack;
  // The attribute being read, kept here so that its storage is reused.
  std::wstring mAttrName, mAttrValue, mLastAttrName;
  // Map nodes and name strings of earlier elements, reused for the next
  // element's attributes so that reading a file does not allocate for
  // every attribute.
  std::vector<std::map<std::wstring, std::wstring>::node_type> mSpareNodes;
  std::vector<std::wstring> mSpareNames;
  std::wstring mSection;
  Encoding mEncoding = ENCODING_UTF8;
  bool mFirstChar = true;
  bool mByteSwap = false;
  int mDepth = 0;
  bool mCopySections = true;
  bool mDecodeEntities = true;
};

}  // namespace Pax
