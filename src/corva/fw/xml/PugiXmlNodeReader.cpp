#include "corva/fw/xml/PugiXmlNodeReader.h"

#include "corva/fw/Encoding.h"
#include "corva/fw/FileIO.h"
#include "corva/fw/Raise.h"
#include "corva/fw/xml/Document.h"
#include "corva/Substitutions.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace corva {
namespace fw {
namespace xml {
namespace {

// Escapes are decoded by decode_xml_entities, so that "&cr;" is understood;
// white space in attribute values is kept as it is (a tab or a line feed
// inside the quotes is part of the value).
constexpr unsigned parse_options =
    pugi::parse_default & ~(pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol);

namespace pugi_xml_node_reader_cpp {
std::mutex overlay_lock;
std::map<std::string, std::vector<std::string>>& overlays() {
  static std::map<std::string, std::vector<std::string>> registry;
  return registry;
}
}  // namespace pugi_xml_node_reader_cpp

void append_code_point(std::string& out, unsigned long c) {
  std::wstring w(1, static_cast<wchar_t>(c));
  out += to_utf8(w);
}

// CR LF and lone CR become LF.
std::string normalize_line_ends(const std::string& text) {
  if (text.find('\r') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Decodes the entities of every attribute value and text below the document
// node (pugixml's walk keeps its own list of open nodes), and finds the first
// element nested deeper than max_depth.
class DecodingWalker : public pugi::xml_tree_walker {
 public:
  pugi::xml_node too_deep;

  bool for_each(pugi::xml_node& node) override {
    switch (node.type()) {
      case pugi::node_element:
        // depth() counts from 0 for the children of the document node.
        if (depth() >= max_depth) {
          too_deep = node;
          return false;
        }
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
          const std::string raw = a.value();
          if (raw.find('&') != std::string::npos) a.set_value(decode_xml_entities(raw).c_str());
        }
        break;
      case pugi::node_pcdata: node.set_value(decode_xml_entities(normalize_line_ends(node.value())).c_str()); break;
      case pugi::node_cdata: node.set_value(normalize_line_ends(node.value()).c_str()); break;
      default: break;
    }
    return true;
  }
};

// The position in a file's own bytes of an offset into the UTF-8 text that
// the file was converted to from `charset`.
ptrdiff_t file_offset(const std::string& utf8, ptrdiff_t offset, const std::string& charset) {
  if (offset <= 0) return offset;
  size_t end = std::min(static_cast<size_t>(offset), utf8.size());
  while (end > 0 && end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  return static_cast<ptrdiff_t>(encode_utf8(utf8.substr(0, end), charset).size());
}

// pugixml writes a line feed in an attribute value as "&#10;" and other
// control characters as "&#N;", which the pull parser cannot read. Outside
// comments, CDATA sections and processing instructions these become "&cr;"
// and the raw character.
std::string rewrite_control_references(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  const auto skip_to = [&](const char* end) {
    const size_t stop = text.find(end, i);
    const size_t last = stop == std::string::npos ? text.size() : stop + std::char_traits<char>::length(end);
    out.append(text, i, last - i);
    i = last;
  };
  while (i < text.size()) {
    if (text.compare(i, 4, "<!--") == 0) {
      skip_to("-->");
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      skip_to("]]>");
    } else if (text.compare(i, 2, "<?") == 0) {
      skip_to("?>");
    } else if (text.compare(i, 2, "&#") == 0) {
      const size_t semi = text.find(';', i);
      int code = -1;
      if (semi != std::string::npos && semi - i <= 4) {
        code = 0;
        for (size_t k = i + 2; k < semi; ++k) {
          if (text[k] < '0' || text[k] > '9') {
            code = -1;
            break;
          }
          code = code * 10 + (text[k] - '0');
        }
        if (semi == i + 2) code = -1;
      }
      if (code == 10) {
        out += "&cr;";
      } else if (code >= 0 && code < 32) {
        out += static_cast<char>(code);
      } else {
        out += "&#";
        i += 2;
        continue;
      }
      i = semi + 1;
    } else {
      out += text[i++];
    }
  }
  return out;
}

class StringWriter : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
  std::string text;
};

std::string status_description(pugi::xml_parse_status status) {
  pugi::xml_parse_result r;
  r.status = status;
  return r.description();
}

// The charset named by the declaration at the start of a file without a
// byte-order mark; empty when it names none.
std::string declaration_charset(const std::string& bytes) {
  if (bytes.compare(0, 5, "<?xml") != 0) return {};
  const size_t end = bytes.find("?>");
  if (end == std::string::npos) return {};
  return declared_charset(bytes.substr(5, end - 5));
}

bool has_unicode_signature(const std::string& b) {
  const auto u = [&](size_t k) { return k < b.size() ? static_cast<unsigned char>(b[k]) : 0x100u; };
  return (u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) || (u(0) == 0xFF && u(1) == 0xFE) ||
         (u(0) == 0xFE && u(1) == 0xFF) || (u(0) == 0 && u(1) == 0 && u(2) == 0xFE && u(3) == 0xFF) ||
         (b.size() >= 2 && (u(0) == 0 || u(1) == 0));
}

// The Unicode encodings written as code units after their byte-order mark.
bool unit_encoding(pugi::xml_encoding encoding) {
  switch (encoding) {
    case pugi::encoding_utf16_le:
    case pugi::encoding_utf16_be:
    case pugi::encoding_utf32_le:
    case pugi::encoding_utf32_be:
    case pugi::encoding_wchar: return true;
    default: return false;
  }
}

const char* signature(pugi::xml_encoding encoding) {
  switch (encoding) {
    case pugi::encoding_utf16_le: return "\xFF\xFE";
    case pugi::encoding_utf16_be: return "\xFE\xFF";
    case pugi::encoding_utf32_le:
    case pugi::encoding_wchar: return "\xFF\xFE\x00\x00";
    case pugi::encoding_utf32_be: return "\x00\x00\xFE\xFF";
    default: return "\xEF\xBB\xBF";
  }
}

size_t signature_size(pugi::xml_encoding encoding) {
  switch (encoding) {
    case pugi::encoding_utf16_le:
    case pugi::encoding_utf16_be: return 2;
    case pugi::encoding_utf32_le:
    case pugi::encoding_wchar:
    case pugi::encoding_utf32_be: return 4;
    default: return 3;
  }
}

// Parses the bytes of a file into `document`, converting a declared
// character set pugixml does not know to UTF-8 first.
pugi::xml_parse_result parse_bytes(std::string bytes, pugi::xml_document& document, pugi::xml_encoding& encoding,
                                   std::string& charset, std::string& error) {
  pugi::xml_parse_result result;
  error.clear();
  charset.clear();
  pugi::xml_encoding detect = pugi::encoding_auto;
  if (!has_unicode_signature(bytes)) {
    const std::string declared = declaration_charset(bytes);
    if (!declared.empty() && !is_utf8_charset(declared)) {
      // A character set pugixml does not convert: give it UTF-8.
      bytes = to_utf8(decode_bytes(bytes, declared));
      charset = declared;
      detect = pugi::encoding_utf8;
    }
  }
  result = document.load_buffer(bytes.data(), bytes.size(), parse_options, detect);
  if (result) {
    DecodingWalker walker;
    document.traverse(walker);
    if (walker.too_deep) {
      // Nothing of a file nested too deep is kept.
      result.status = pugi::status_internal_error;
      result.offset = walker.too_deep.offset_debug();
      error = "Elements nested too deep";
      document.reset();
    } else {
      encoding = charset.empty() ? result.encoding : pugi::encoding_utf8;
    }
  }
  // Offsets are given in the file's own bytes, not in those of its UTF-8 form.
  if (!result && !charset.empty()) result.offset = file_offset(bytes, result.offset, charset);
  return result;
}

// Marks the bytes of written XML where a character reference may stand:
// attribute values and character data, not names, CDATA sections, comments
// or processing instructions.
std::vector<bool> reference_places(const std::string& text) {
  std::vector<bool> allowed(text.size(), false);
  size_t i = 0;
  const auto skip_to = [&](const char* end) {
    const size_t stop = text.find(end, i);
    i = stop == std::string::npos ? text.size() : stop + std::char_traits<char>::length(end);
  };
  while (i < text.size()) {
    if (text[i] != '<') {
      allowed[i++] = true;
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      skip_to("]]>");
    } else if (text.compare(i, 4, "<!--") == 0) {
      skip_to("-->");
    } else if (text.compare(i, 2, "<?") == 0) {
      skip_to("?>");
    } else {
      // A tag: its quoted values take references, its names do not.
      char quote = 0;
      for (++i; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
          if (c == quote) quote = 0;
          else allowed[i] = true;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          ++i;
          break;
        }
      }
    }
  }
  return allowed;
}

// The document as the bytes of a file declared in `charset`, characters the
// charset lacks in values and text written as character references; empty
// when the charset cannot hold the document so that it loads back the same
// (a charset iconv does not know or that is not a superset of ASCII, or a
// character it lacks in a name).
std::string in_charset(const pugi::xml_document& document, const std::string& charset) {
  StringWriter writer;
  document.save(writer, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"" + charset + "\"?>\n";
  const std::string text = declaration + rewrite_control_references(writer.text);
  const std::vector<bool> allowed = reference_places(text);
  std::string bytes;
  if (!encode_xml(text, charset, [&](size_t i) { return i >= declaration.size() && allowed[i]; }, bytes))
    return {};
  // The bytes are kept only when loading them gives what loading the
  // document's UTF-8 form gives.
  std::string loaded[2];
  const std::string forms[2] = {bytes, "\xEF\xBB\xBF" + text.substr(declaration.size())};
  for (int k = 0; k < 2; ++k) {
    pugi::xml_document again;
    pugi::xml_encoding encoding = pugi::encoding_auto;
    std::string read_charset, error;
    if (!parse_bytes(forms[k], again, encoding, read_charset, error) || read_charset != (k == 0 ? charset : ""))
      return {};
    StringWriter check;
    again.save(check, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    loaded[k] = check.text;
  }
  if (loaded[0] != loaded[1]) return {};
  return bytes;
}

void merge_attributes(pugi::xml_node element, pugi::xml_node overlay) {
  for (pugi::xml_attribute a = overlay.first_attribute(); a; a = a.next_attribute()) {
    pugi::xml_attribute target = element.attribute(a.name());
    const std::string previous = target ? target.value() : "";
    if (!target) target = element.append_attribute(a.name());
    corva::Substitutions substitutions;
    substitutions.set("#prev_value#", previous);
    std::string value = a.value();
    substitutions.apply(value);
    target.set_value(value.c_str());
  }
}

}  // namespace

std::string decode_xml_entities(const std::string& text) {
  if (text.find('&') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t semi = text[i] == '&' ? text.find(';', i) : std::string::npos;
    if (semi == std::string::npos) {
      out += text[i++];
      continue;
    }
    const std::string name = text.substr(i + 1, semi - i - 1);
    bool known = true;
    if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "amp") out += '&';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name == "cr") out += '\n';
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x';
      const std::string digits = name.substr(hex ? 2 : 1);
      char* end = nullptr;
      const unsigned long code = digits.empty() || digits.size() > 8 ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
      known = !digits.empty() && end && *end == '\0' && code > 0 && code <= 0x10FFFF &&
              (digits[0] != '-' && digits[0] != '+' && digits[0] != ' ');
      if (known) append_code_point(out, code);
    } else {
      known = false;
    }
    if (known) {
      i = semi + 1;
    } else {
      out += text[i++];
    }
  }
  return out;
}

PugiXmlNodeReader::PugiXmlNodeReader(const std::string& file_name) {
  if (!file_name.empty()) load(file_name);
}

void PugiXmlNodeReader::set_encoding(pugi::xml_encoding encoding) {
  encoding_ = encoding;
  charset_.clear();
}

pugi::xml_parse_result PugiXmlNodeReader::parse_file(const std::string& file_name, pugi::xml_document& document,
                                                     pugi::xml_encoding& encoding, std::string& charset,
                                                     std::string& error) {
  pugi::xml_parse_result result;
  error.clear();
  std::string bytes;
  const ReadStatus status = read_data_file(file_name, bytes);
  if (status == ReadStatus::missing) {
    result.status = pugi::status_file_not_found;
    return result;
  }
  if (status == ReadStatus::failed) {
    result.status = pugi::status_io_error;
    return result;
  }
  return parse_bytes(std::move(bytes), document, encoding, charset, error);
}

bool PugiXmlNodeReader::load(const std::string& file_name) {
  pugi::xml_encoding encoding = encoding_;
  std::string charset, error;
  const pugi::xml_parse_result result = parse_file(file_name, document_, encoding, charset, error);
  if (result.status == pugi::status_file_not_found) {
    encoding_ = pugi::encoding_auto;
    charset_.clear();
    return true;
  }
  if (!result) {
    CORVA_FW_RAISE(runtime_error, "corva::fw::xml::PugiXmlNodeReader::load",
                   "Error loading " + file_name + " error offset: " + std::to_string(result.offset) +
                       " error description: " +
                       (!error.empty()                               ? error
                        : result.status == pugi::status_io_error ? status_description(result.status)
                                                                   : std::string(result.description())));
  }
  encoding_ = encoding;
  charset_ = charset;

  std::vector<std::string> list;
  {
    std::lock_guard<std::mutex> guard(pugi_xml_node_reader_cpp::overlay_lock);
    const auto found = pugi_xml_node_reader_cpp::overlays().find(file_name);
    if (found != pugi_xml_node_reader_cpp::overlays().end()) list = found->second;
  }
  for (const std::string& name : list) {
    if (name.empty()) continue;
    pugi::xml_document overlay;
    pugi::xml_encoding ignored_encoding = pugi::encoding_auto;
    std::string ignored_charset, ignored_error;
    if (parse_file(name, overlay, ignored_encoding, ignored_charset, ignored_error)) merge_overlay(overlay);
  }
  return true;
}

void PugiXmlNodeReader::merge_overlay(const pugi::xml_document& overlay) {
  struct Walk {
    PugiXmlNodeReader& self;
    void children(pugi::xml_node target_parent, pugi::xml_node overlay_parent, const std::string& prefix) {
      for (pugi::xml_node c = overlay_parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const std::string name = c.name();
        const std::string path = prefix.empty() ? name : prefix + "/" + name;
        pugi::xml_node match;
        if (name.empty() || name.back() != '.') match = self.select(path);
        if (match) {
          merge_attributes(match, c);
          children(match, c, path);
        } else {
          target_parent.append_copy(c);
        }
      }
    }
  };
  Walk{*this}.children(document_, overlay, "");
}

bool PugiXmlNodeReader::save(const std::string& file_name) const {
  std::string charset = charset_;
  if (encoding_ == pugi::encoding_latin1) charset = "ISO-8859-1";
  std::string bytes;
  if (!charset.empty()) bytes = in_charset(document_, charset);
  if (!bytes.empty()) return save_file_replacing(file_name, bytes);
  // A document its character set cannot hold is written as UTF-8.
  const pugi::xml_encoding encoding = charset.empty() ? encoding_ : pugi::encoding_utf8;
  StringWriter writer;
  document_.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
  const std::string text = rewrite_control_references(writer.text);
  if (unit_encoding(encoding)) {
    const std::wstring wide = from_utf8(text);
    std::string converted;
    for (wchar_t w : wide) {
      uint32_t c = static_cast<uint32_t>(w);
      const bool sixteen = encoding == pugi::encoding_utf16_le || encoding == pugi::encoding_utf16_be;
      const bool big = encoding == pugi::encoding_utf16_be || encoding == pugi::encoding_utf32_be;
      std::vector<uint32_t> units;
      if (sixteen && c >= 0x10000) {
        c -= 0x10000;
        units = {0xD800 + (c >> 10), 0xDC00 + (c & 0x3FF)};
      } else {
        units = {c};
      }
      for (uint32_t u : units) {
        const int width = sixteen ? 2 : 4;
        for (int k = 0; k < width; ++k) {
          const int shift = big ? 8 * (width - 1 - k) : 8 * k;
          converted += static_cast<char>((u >> shift) & 0xFF);
        }
      }
    }
    bytes.assign(signature(encoding), signature_size(encoding));
    bytes += converted;
  } else {
    bytes = "\xEF\xBB\xBF" + text;
  }
  return save_file_replacing(file_name, bytes);
}

pugi::xml_node PugiXmlNodeReader::select(const std::string& path) const {
  return select_from(document_, path);
}

pugi::xml_node PugiXmlNodeReader::select_from(pugi::xml_node node, const std::string& path) {
  return node.first_element_by_path(slash_path(path).c_str(), '/');
}

bool PugiXmlNodeReader::attribute(const std::string& path, const std::string& name, std::wstring& value) const {
  const pugi::xml_node node = select(path);
  if (!node) return false;
  const pugi::xml_attribute a = node.attribute(name.c_str());
  if (!a) return false;
  value = from_utf8(a.value());
  return true;
}

pugi::xml_node PugiXmlNodeReader::set_attribute(const std::string& path, const std::string& name,
                                                const std::wstring& value) {
  pugi::xml_node node = select(path);
  if (!node) node = create_path(path);
  if (!node) return node;
  node.append_attribute(name.c_str()).set_value(to_utf8(value).c_str());
  return node;
}

void PugiXmlNodeReader::remove_attribute(const std::string& path, const std::string& name) {
  pugi::xml_node node = select(path);
  if (node) node.remove_attribute(name.c_str());
}

pugi::xml_node PugiXmlNodeReader::create_path(const std::string& path) {
  return create_path_from(document_, path);
}

pugi::xml_node PugiXmlNodeReader::create_path_from(pugi::xml_node node, const std::string& path) {
  const std::vector<std::string> steps = split_steps(path);
  for (size_t i = 0; i < steps.size(); ++i) {
    const std::string& step = steps[i];
    if (step.empty()) return pugi::xml_node();
    pugi::xml_node next;
    if (i + 1 < steps.size()) next = node.child(step.c_str());
    if (!next) next = node.append_child(step.c_str());
    node = next;
  }
  return node;
}

pugi::xml_node PugiXmlNodeReader::create_indexed_path(const std::string& path) {
  const std::vector<std::string> steps = split_steps(path);
  pugi::xml_node current = document_;
  std::string accumulated;
  for (const std::string& step : steps) {
    if (step.empty()) return pugi::xml_node();
    accumulated += accumulated.empty() ? step : "/" + step;
    std::string bare = step;
    // A position [n] allows n elements to be added; anything else one, so a
    // step that can never match cannot append elements without end.
    long allowed = 1;
    const size_t close = step.rfind(']');
    const size_t open = step.rfind('[');
    if (open != std::string::npos && close != std::string::npos && open < close) {
      bare = step.substr(0, open) + step.substr(close + 1);
      const std::string inside = step.substr(open + 1, close - open - 1);
      char* end = nullptr;
      const long n = std::strtol(inside.c_str(), &end, 10);
      if (!inside.empty() && end && *end == '\0' && n > 0) allowed = n;
    }
    pugi::xml_node found = document_.select_node(accumulated.c_str()).node();
    if (!found) {
      // Only `current` gains elements, so the position is reached once it
      // holds that many children of the name: count them once and append the
      // rest, rather than asking the query again after every element.
      long missing = allowed;
      if (bare != step)
        for (pugi::xml_node c = current.child(bare.c_str()); c && missing > 0; c = c.next_sibling(bare.c_str()))
          --missing;
      for (; missing > 0; --missing) current.append_child(bare.c_str());
      found = document_.select_node(accumulated.c_str()).node();
    }
    if (!found) return pugi::xml_node();
    current = found;
  }
  return current;
}

pugi::xml_node PugiXmlNodeReader::append_child(pugi::xml_node node, const std::string& name) {
  node.append_child(name.c_str());
  return node;
}

void PugiXmlNodeReader::add_overlay(const std::string& file_name, const std::string& overlay_file_name) {
  std::lock_guard<std::mutex> guard(pugi_xml_node_reader_cpp::overlay_lock);
  pugi_xml_node_reader_cpp::overlays()[slash_path(file_name)].push_back(overlay_file_name);
}

}  // namespace xml
}  // namespace fw
}  // namespace corva
