#pragma once
// The items of an XML file as the framework's pull parser delivers them, with
// their text decoded from the file's declared encoding: a file read as UTF-8
// or UTF-16 is taken as it comes; a file read byte by byte is decoded with the
// character set its declaration names (windows-1251 when it names none and
// the bytes are not UTF-8). Items do not carry the path of the open
// elements: readers that need it follow the start and end items.

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corva {
namespace fw {
namespace xml {

struct XmlItem {
  enum Kind { none = 0, start = 1, end = 2, text = 3, processing = 4, comment = 5 };
  int kind = none;
  std::wstring value;        // element name, or the text
  std::wstring instruction;  // the rest of a processing instruction
  std::vector<std::pair<std::wstring, std::wstring>> attributes;  // in file order
};

class XmlItemSource {
 public:
  virtual ~XmlItemSource() = default;
  // The next item; false at the end of the input or at a syntax error
  // (elements nested deeper than the parser allows are one).
  virtual bool next(XmlItem& item) = 0;
  // Whether the last false came from an error rather than the end.
  virtual bool failed() const = 0;
};

// Reads a file through the framework's pull parser.
class XmlFileItems : public XmlItemSource {
 public:
  XmlFileItems();
  ~XmlFileItems() override;
  // False when the file cannot be opened.
  bool open(const std::string& file_name);
  bool next(XmlItem& item) override;
  bool failed() const override;
  // Whether the parser read the file as UTF-8 (it starts with EF BB BF).
  bool utf8() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Decodes text read byte by byte (each character one byte) with a charset.
class ByteTextDecoder {
 public:
  // Notes the charset named by an "xml" declaration.
  void declaration(const std::wstring& instruction);
  std::wstring decode(const std::wstring& bytes) const;

 private:
  std::string charset_;
};

}  // namespace xml
}  // namespace fw
}  // namespace corva
