#pragma once
// The descriptor-file language: commands of a word followed by values, where
// a value is a bare word, a number, a quoted text, a parenthesised list or
// the name of a define. Commands end at ";" or at the end of the file; a
// line whose first non-blank character is "#" is a comment.

#include <map>
#include <string>
#include <vector>

namespace Pax {

class DataElement {
 public:
  explicit DataElement(bool is_list) : mIsList(is_list) {}
  virtual ~DataElement() = default;
  virtual DataElement* Clone() const = 0;

  bool mIsList;
};

class SingleDataElementW : public DataElement {
 public:
  SingleDataElementW() : DataElement(false) {}
  explicit SingleDataElementW(const std::wstring& text) : DataElement(false), mString(text) {}
  DataElement* Clone() const override { return new SingleDataElementW(mString); }

  // The value as tokenized, quotes included.
  std::wstring mString;
};

class ListDataElement : public DataElement {
 public:
  ListDataElement() : DataElement(true) {}
  ListDataElement(const ListDataElement& other);
  ListDataElement& operator=(const ListDataElement& other);
  // Frees nested lists without recursing, however deep they are.
  ~ListDataElement() override;
  DataElement* Clone() const override { return new ListDataElement(*this); }

  // Owned.
  std::vector<DataElement*> mElementVector;
};

class DescParserW {
 public:
  DescParserW() = default;
  virtual ~DescParserW();
  DescParserW(const DescParserW&) = delete;
  DescParserW& operator=(const DescParserW&) = delete;

  // Stores the message; returns false so that callers can return it.
  virtual bool Error(const std::wstring& message);
  // Looks the name up upper-cased; the element stays owned by the parser.
  virtual DataElement* LookUpDefine(const std::wstring& name);
  // The command word is the first element; false stops the file.
  virtual bool ExecuteCommand(ListDataElement* params) = 0;

  bool LoadDescriptorFile(const std::string& path);
  bool ParseLine(const std::wstring& line);
  // Appends the values of the text from *pos (0 when pos is null).
  bool ParseValues(const std::wstring& text, ListDataElement* out, bool in_list, size_t* pos = nullptr);

  // Fails with "List Nested Too Deeply" when the expanded list would hold
  // lists more than kMaxListDepth deep.
  bool ExpandDefines(const ListDataElement* list, ListDataElement* out);
  bool ValueToString(const DataElement* element, std::wstring& out);
  bool ValueToList(const DataElement* element, ListDataElement* out);
  bool ValueToStringList(const DataElement* element, std::vector<std::wstring>& out);
  bool ValueToIntList(const DataElement* element, std::vector<int>& out);
  bool ValueToDoubleList(const DataElement* element, std::vector<double>& out);
  std::wstring ElementToString(const DataElement* element) const;

  // Lists may nest this deep in a command or an expanded value; one level
  // more is the error "List Nested Too Deeply", so that no file can run the
  // parser out of stack.
  static constexpr int kMaxListDepth = 256;

  // Elements that reading and copying define values may make over a parser's
  // life; one more is the error "Defines Expand Too Large". Each use of a
  // define costs its size, so defines that double with every command fail
  // after a few of them, and no file makes more work than its length and
  // this bound allow.
  static constexpr size_t kMaxExpandedElements = 1000000;
  // Adds the elements of a define value about to be copied or read to the
  // total; false with the error once the total passes the bound.
  bool ChargeDefineUse(const DataElement* value);
  size_t mExpandedElements = 0;

  std::wstring mError;
  // Line of the first character of the command being parsed; 0 otherwise.
  int mCurrentLineNum = 0;
  std::wstring mCurrentLine;
  // Upper-cased names to owned values.
  std::map<std::wstring, DataElement*> mDefineMap;

 private:
  // `depth` is the number of lists open around the text being read.
  bool ParseValuesAt(const std::wstring& text, ListDataElement* out, bool in_list, size_t& i, int depth);
  bool ExpandDefinesAt(const ListDataElement* list, ListDataElement* out, int depth);
};

// Removes the quoting of a value that starts with a quote: that quote
// character disappears, except that a run of n of them yields n - 1.
std::wstring StripQuotes(const std::wstring& text);

}  // namespace Pax
