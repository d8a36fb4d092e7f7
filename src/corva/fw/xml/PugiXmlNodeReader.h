#pragma once
// An editable XML document over pugixml for the files the program changes in
// place (localized texts) or writes from a new document (property files).
//
// Text at pugixml's boundary is UTF-8. The document keeps the encoding its
// file declared: a file declared in a character set pugixml does not know
// (such as windows-1251) is converted on loading and converted back on saving.
//
// Control characters in attribute values are written so that both this reader
// and the framework's pull parser read them back: a line feed as "&cr;", the
// other control characters as they are inside the quotes.

#include <pugixml.hpp>

#include <string>

namespace corva {
namespace fw {
namespace xml {

class PugiXmlNodeReader {
 public:
  explicit PugiXmlNodeReader(const std::string& file_name = std::string());
  PugiXmlNodeReader(const PugiXmlNodeReader&) = delete;
  PugiXmlNodeReader& operator=(const PugiXmlNodeReader&) = delete;

  // Replaces the document with the file's content. A missing file leaves the
  // document as it is and is no error; a file that does not parse (or cannot
  // be read) throws std::runtime_error "Error loading <file> error offset: <n>
  // error description: <text>", the offset counted in the file's own bytes.
  // Elements nested deeper than max_depth (Document.h) are such an error,
  // described as "Elements nested too deep"; the document is then empty.
  bool load(const std::string& file_name);

  // Writes the document indented by two spaces, with a byte-order mark for
  // the Unicode encodings, in the encoding found by the last load. In a
  // declared character set, characters the set lacks are written in values
  // and text as character references; a document the set cannot hold so that
  // it loads back the same (such a character in a name, or a set iconv does
  // not know or that does not keep ASCII as it is, like UTF-7) is written as
  // UTF-8 with its byte-order mark instead. Writes a temporary file and
  // renames it over the old one; false when that fails.
  bool save(const std::string& file_name) const;

  pugi::xml_encoding encoding() const { return encoding_; }
  void set_encoding(pugi::xml_encoding encoding);
  // The declared character set converted at the file boundary, or empty.
  const std::string& charset() const { return charset_; }

  pugi::xml_document& document() { return document_; }
  const pugi::xml_document& document() const { return document_; }
  pugi::xml_node root() const { return document_; }

  pugi::xml_node select(const std::string& path) const;
  static pugi::xml_node select_from(pugi::xml_node node, const std::string& path);

  bool attribute(const std::string& path, const std::string& name, std::wstring& value) const;
  pugi::xml_node set_attribute(const std::string& path, const std::string& name, const std::wstring& value);
  void remove_attribute(const std::string& path, const std::string& name);

  pugi::xml_node create_path(const std::string& path);
  static pugi::xml_node create_path_from(pugi::xml_node node, const std::string& path);
  pugi::xml_node create_indexed_path(const std::string& path);
  static pugi::xml_node append_child(pugi::xml_node node, const std::string& name);

  static void add_overlay(const std::string& file_name, const std::string& overlay_file_name);

 private:
  // Parses a file into `document`; status_file_not_found for a missing file.
  // `error` receives a description of a failure pugixml has no status for.
  static pugi::xml_parse_result parse_file(const std::string& file_name, pugi::xml_document& document,
                                           pugi::xml_encoding& encoding, std::string& charset, std::string& error);
  void merge_overlay(const pugi::xml_document& overlay);

  pugi::xml_document document_;
  pugi::xml_encoding encoding_ = pugi::encoding_auto;
  std::string charset_;
};

// The entity and character references of XML and "&cr;" (a line feed)
// decoded; unknown entities stay as they are.
std::string decode_xml_entities(const std::string& text);

}  // namespace xml
}  // namespace fw
}  // namespace corva
