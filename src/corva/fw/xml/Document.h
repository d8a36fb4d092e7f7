#pragma once
// A small XML tree for data files read whole and, in a few places, written
// back: a Document owns its top-level Nodes; each node has a name, a text,
// attributes ordered by name and child nodes. Elements are addressed by
// slash-separated paths of element names ("root/boards").
//
// Files are written with CR LF line ends, either in windows-1251 (encoding 0)
// or in UTF-8 after the signature EF BB BF (encoding 1).

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace corva {
namespace fw {
namespace xml {

// The deepest nesting of elements a file may have: the framework's pull
// parser stops below it with an error, and no writer here writes deeper.
constexpr int max_depth = 1024;

// Whether an element or attribute name can be written in a file of the
// encoding (0 windows-1251, 1 UTF-8, as Document::encoding) so that the pull
// parser reads it back the same: not empty, well-formed UTF-8, without
// blanks, control characters (NUL among them), U+FFFE, U+FFFF or the
// characters < > " / & =, not beginning with ? or ! (an instruction or a
// comment), and made only of characters the encoding has.
bool is_writable_name(const std::string& name, int encoding);

class Attribute {
 public:
  // A look-up key: a name with an empty value.
  explicit Attribute(const std::string& name) : name_(name) {}
  Attribute(const std::string& name, const std::wstring& value, int32_t order)
      : name_(name), value_(value), order_(order) {}

  const std::string& name() const { return name_; }
  const std::wstring& value() const { return value_; }
  const wchar_t* c_str() const { return value_.c_str(); }
  int32_t order() const { return order_; }
  void set_value(const std::wstring& value) const { value_ = value; }

  // Base-10 integer after optional blanks and one sign; reading stops at the
  // first other character; 0 when no digit; clamped to the 32-bit range.
  int as_int() const;
  // Decimal number with optional fraction and exponent; 0 when none.
  float as_float() const;
  // True exactly for "true".
  bool as_bool() const { return value_ == L"true"; }

  bool operator<(const Attribute& other) const { return name_ < other.name_; }
  bool operator==(const Attribute& other) const { return name_ == other.name_; }

 private:
  std::string name_;
  mutable std::wstring value_;  // the value is not part of the ordering
  int32_t order_ = 0;
};

class Node {
 public:
  typedef boost::shared_ptr<Node> Ptr;
  typedef std::set<Attribute> Attributes;
  typedef std::vector<Ptr> Children;

  Node() = default;
  explicit Node(const std::string& name) : name_(name) {}

  const std::string& name() const { return name_; }
  void set_name(const std::string& name) { name_ = name; }
  const std::wstring& text() const { return text_; }
  void set_text(const std::wstring& text) { text_ = text; }
  Attributes& attributes() { return attributes_; }
  const Attributes& attributes() const { return attributes_; }
  Children& children() { return children_; }
  const Children& children() const { return children_; }

  const Attribute* find_attribute(const std::string& name) const;
  // The value as narrow (UTF-8) text; false when missing.
  bool get_attribute(const std::string& name, std::string& value) const;
  // Replaces any attribute of the name; the new one is written after all
  // attributes read from a file.
  void set_attribute(const std::string& name, const std::wstring& value);
  void set_attribute(const std::string& name, const std::string& value);
  void remove_attribute(const std::string& name);
  Ptr add_child(const std::string& name);

 private:
  std::string name_;
  std::wstring text_;
  Attributes attributes_;
  Children children_;
};

class Document {
 public:
  typedef std::vector<Node::Ptr> Roots;

  explicit Document(const std::string& file_name = std::string());

  // Replaces the roots with the file's elements. False for an empty name, a
  // file that cannot be opened, or one that does not parse (the elements
  // read before the error stay). Elements nested deeper than max_depth and
  // names that could not be written back in the file's encoding (see
  // is_writable_name) are errors.
  bool load(const std::string& file_name);
  // Writes the tree (temporary file renamed over the old one); false when it
  // cannot be written. Missing folders are created. A tree that could not be
  // read back the same (see writable) is refused and the old file kept.
  bool save(const std::string& file_name) const;
  // Whether every element that save writes has a writable name, and
  // writable attribute names, in the document's encoding, nested no deeper
  // than max_depth.
  bool writable() const;
  // The bytes that save writes.
  std::string to_bytes() const;

  int encoding() const { return encoding_; }
  void set_encoding(int encoding) { encoding_ = encoding; }

  Roots& roots() { return roots_; }
  const Roots& roots() const { return roots_; }

  Node::Ptr node(const std::string& path) const;
  Node::Ptr add_node(const std::string& path);
  bool attribute(const std::string& path, const std::string& name, std::wstring& value) const;
  void remove_attribute(const std::string& path, const std::string& name);
  // Finds or creates the node; adds the attribute only when the node has none
  // of that name (an existing value stays).
  Node::Ptr set_attribute(const std::string& path, const std::string& name, const std::wstring& value);

  static void add_overlay(const std::string& file_name, const std::string& overlay_file_name);

 private:
  Roots roots_;
  int encoding_ = 0;
};

// Markup characters and line feeds escaped ("&amp;", "&quot;", "&lt;",
// "&gt;", "&apos;", "&cr;"), in UTF-8 (encoding 1) or windows-1251 (0), where
// a character windows-1251 lacks is written as a character reference "&#N;".
// A character XML 1.0 cannot hold (a control character other than tab, line
// feed and carriage return, U+FFFE, U+FFFF, a surrogate or a malformed byte)
// is written as U+FFFD.
std::string escape_text(const std::wstring& text, int encoding);
// The same for UTF-8 text.
std::string escape_utf8(const std::string& text, int encoding);

}  // namespace xml
}  // namespace fw
}  // namespace corva
