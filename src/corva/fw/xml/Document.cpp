#include "corva/fw/xml/Document.h"

#include "corva/fw/Encoding.h"
#include "corva/fw/FileIO.h"
#include "corva/fw/xml/XmlItems.h"
#include "framework/xml/XMLParser.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

namespace corva {
namespace fw {
namespace xml {

static_assert(max_depth == Pax::XMLParser::MAX_DEPTH, "the writers and the pull parser share one depth limit");

namespace {

const char* const line_break = "\r\n";

std::mutex overlay_lock;
std::map<std::string, std::vector<std::string>>& overlays() {
  static std::map<std::string, std::vector<std::string>> registry;
  return registry;
}

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f'; }
bool is_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

std::string indent(int depth) { return std::string(static_cast<size_t>(depth) * 2, ' '); }

std::string name_bytes(const std::string& name, int encoding) {
  return encoding == 1 ? name : encode_utf8(name, single_byte_charset);
}

// Writes one element with its subtree; the open elements are kept in a list
// of their own, so that a deep tree does not deepen the call stack.
void write_element(const Node& element, int element_depth, int encoding, std::string& out) {
  struct Open {
    const Node* node;
    int depth;
    size_t next_child;
    std::string name;
  };
  std::vector<Open> open;
  // Writes the start of an element; an element with content stays open.
  const auto start = [&](const Node& node, int depth) {
    if (node.name().empty()) return;
    std::string name = name_bytes(node.name(), encoding);
    out += indent(depth) + "<" + name;
    if (!node.attributes().empty()) {
      std::vector<const Attribute*> ordered;
      for (const Attribute& a : node.attributes()) ordered.push_back(&a);
      std::stable_sort(ordered.begin(), ordered.end(),
                       [](const Attribute* a, const Attribute* b) { return a->order() < b->order(); });
      out += line_break;
      for (const Attribute* a : ordered) {
        out += indent(depth + 1) + name_bytes(a->name(), encoding) + "=\"" + escape_text(a->value(), encoding) +
               "\"" + line_break;
      }
      out += indent(depth);
    }
    if (node.children().empty() && node.text().empty()) {
      out += "/>";
      return;
    }
    out += ">";
    open.push_back(Open{&node, depth, 0, std::move(name)});
  };
  start(element, element_depth);
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next_child < top.node->children().size()) {
      const Node& child = *top.node->children()[top.next_child++];
      const int depth = top.depth + 1;
      out += line_break;
      start(child, depth);  // may add to `open`: `top` is not used after this
      continue;
    }
    if (!top.node->text().empty()) out += line_break + indent(top.depth + 1) + escape_text(top.node->text(), encoding);
    out += line_break + indent(top.depth) + "</" + top.name + ">";
    open.pop_back();
  }
}

}  // namespace

bool is_writable_name(const std::string& name, int encoding) {
  if (name.empty() || name[0] == '?' || name[0] == '!' || !is_valid_utf8(name)) return false;
  // U+FFFE and U+FFFF are no characters of XML: the reader refuses them.
  if (name.find("\xEF\xBF\xBE") != std::string::npos || name.find("\xEF\xBF\xBF") != std::string::npos) return false;
  bool ascii = true;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x21) return false;
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    switch (c) {
      case '<':
      case '>':
      case '"':
      case '/':
      case '&':
      case '=': return false;
      default: break;
    }
  }
  return encoding == 1 || ascii ||
         to_utf8(decode_bytes(encode_utf8(name, single_byte_charset), single_byte_charset)) == name;
}

int Attribute::as_int() const {
  size_t i = 0;
  while (i < value_.size() && is_blank(value_[i])) ++i;
  bool negative = false;
  if (i < value_.size() && (value_[i] == L'+' || value_[i] == L'-')) negative = value_[i++] == L'-';
  long long v = 0;
  for (; i < value_.size() && is_digit(value_[i]); ++i) {
    v = v * 10 + (value_[i] - L'0');
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

float Attribute::as_float() const {
  size_t i = 0;
  while (i < value_.size() && is_blank(value_[i])) ++i;
  std::string number;
  if (i < value_.size() && (value_[i] == L'+' || value_[i] == L'-')) number += static_cast<char>(value_[i++]);
  size_t digits = 0;
  for (; i < value_.size() && is_digit(value_[i]); ++i, ++digits) number += static_cast<char>(value_[i]);
  if (i < value_.size() && value_[i] == L'.') {
    number += '.';
    for (++i; i < value_.size() && is_digit(value_[i]); ++i, ++digits) number += static_cast<char>(value_[i]);
  }
  if (digits == 0) return 0.0f;
  if (i < value_.size() && (value_[i] == L'e' || value_[i] == L'E')) {
    size_t k = i + 1;
    std::string exponent = "e";
    if (k < value_.size() && (value_[k] == L'+' || value_[k] == L'-')) exponent += static_cast<char>(value_[k++]);
    size_t exponent_digits = 0;
    for (; k < value_.size() && is_digit(value_[k]); ++k, ++exponent_digits) exponent += static_cast<char>(value_[k]);
    if (exponent_digits > 0) number += exponent;
  }
  // Data files write numbers with a point whatever the user's locale.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return static_cast<float>(strtod_l(number.c_str(), nullptr, c_locale));
}

const Attribute* Node::find_attribute(const std::string& name) const {
  const auto found = attributes_.find(Attribute(name));
  return found == attributes_.end() ? nullptr : &*found;
}

bool Node::get_attribute(const std::string& name, std::string& value) const {
  const Attribute* a = find_attribute(name);
  if (!a) return false;
  value = to_utf8(a->value());
  return true;
}

void Node::set_attribute(const std::string& name, const std::wstring& value) {
  attributes_.erase(Attribute(name));
  attributes_.insert(Attribute(name, value, INT32_MAX));
}

void Node::set_attribute(const std::string& name, const std::string& value) { set_attribute(name, from_utf8(value)); }

void Node::remove_attribute(const std::string& name) { attributes_.erase(Attribute(name)); }

Node::Ptr Node::add_child(const std::string& name) {
  Ptr child(new Node(name));
  children_.push_back(child);
  return child;
}

std::string escape_text(const std::wstring& text, int encoding) { return escape_utf8(to_utf8(text), encoding); }

namespace {

const char* const replacement_utf8 = "\xEF\xBF\xBD";  // U+FFFD

// The length of the UTF-8 sequence at `i` (1 for a malformed byte), and
// whether it stands for a character XML 1.0 holds: not a control character
// other than tab, line feed and carriage return, not a surrogate, U+FFFE or
// U+FFFF, and well-formed.
size_t xml_char_length(const std::string& text, size_t i, bool& holds) {
  uint32_t c = 0;
  const size_t n = decode_utf8(text, i, c);
  if (n == 0) {
    holds = false;
    return 1;
  }
  holds = c < 0x20 ? (c == 0x09 || c == 0x0A || c == 0x0D) : (c != 0xFFFE && c != 0xFFFF);
  return n;
}

}  // namespace

std::string escape_utf8(const std::string& text, int encoding) {
  // A character XML 1.0 cannot hold is written as U+FFFD: the file stays one
  // that the reader takes back, and the place of the lost character shows.
  std::string checked;
  bool replaced = false;
  for (size_t i = 0; i < text.size();) {
    bool holds = false;
    const size_t n = xml_char_length(text, i, holds);
    if (!holds) {
      if (!replaced) checked.assign(text, 0, i);
      replaced = true;
      checked += replacement_utf8;
    } else if (replaced) {
      checked.append(text, i, n);
    }
    i += n;
  }
  const std::string& chars = replaced ? checked : text;
  std::string out;
  out.reserve(chars.size());
  for (char c : chars) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '\n': out += "&cr;"; break;
      default: out += c;
    }
  }
  if (encoding == 1) return out;
  // Characters windows-1251 lacks are written as character references.
  std::string bytes;
  if (!encode_xml(out, single_byte_charset, [](size_t) { return true; }, bytes)) return encode_utf8(out, single_byte_charset);
  return bytes;
}

Document::Document(const std::string& file_name) {
  if (!file_name.empty()) load(file_name);
}

std::string Document::to_bytes() const {
  std::string out;
  if (encoding_ == 1) {
    out = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  } else {
    out = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";
  }
  out += line_break;
  out += line_break;
  for (const Node::Ptr& root : roots_) write_element(*root, 0, encoding_, out);
  return out;
}

bool Document::writable() const {
  struct Open {
    const Node* node;
    int depth;
  };
  std::vector<Open> pending;
  for (const Node::Ptr& root : roots_) pending.push_back(Open{root.get(), 1});
  while (!pending.empty()) {
    const Open o = pending.back();
    pending.pop_back();
    // An element with an empty name is not written, nor anything inside it.
    if (o.node->name().empty()) continue;
    if (o.depth > max_depth || !is_writable_name(o.node->name(), encoding_)) return false;
    for (const Attribute& a : o.node->attributes())
      if (!is_writable_name(a.name(), encoding_)) return false;
    for (const Node::Ptr& child : o.node->children()) pending.push_back(Open{child.get(), o.depth + 1});
  }
  return true;
}

bool Document::save(const std::string& file_name) const {
  if (file_name.empty() || !writable()) return false;
  create_parent_folders(file_name);
  return save_file_replacing(file_name, to_bytes());
}

Node::Ptr Document::node(const std::string& path) const {
  const std::vector<std::string> steps = split_steps(path);
  const Node::Children* level = &roots_;
  Node::Ptr found;
  for (const std::string& step : steps) {
    if (!level) return Node::Ptr();
    found.reset();
    for (const Node::Ptr& n : *level) {
      if (n->name() == step) {
        found = n;
        break;
      }
    }
    if (!found) return Node::Ptr();
    level = &found->children();
  }
  return found;
}

Node::Ptr Document::add_node(const std::string& path) {
  std::vector<std::string> steps = split_steps(path);
  steps.erase(std::remove(steps.begin(), steps.end(), std::string()), steps.end());
  Node::Children* level = &roots_;
  Node::Ptr current;
  for (size_t i = 0; i < steps.size(); ++i) {
    current.reset();
    if (i + 1 < steps.size()) {
      for (const Node::Ptr& n : *level) {
        if (n->name() == steps[i]) {
          current = n;
          break;
        }
      }
    }
    if (!current) {
      current.reset(new Node(steps[i]));
      level->push_back(current);
    }
    level = &current->children();
  }
  return current;
}

bool Document::attribute(const std::string& path, const std::string& name, std::wstring& value) const {
  const Node::Ptr n = node(path);
  if (!n) return false;
  const Attribute* a = n->find_attribute(name);
  if (!a) return false;
  value = a->value();
  return true;
}

void Document::remove_attribute(const std::string& path, const std::string& name) {
  if (const Node::Ptr n = node(path)) n->remove_attribute(name);
}

Node::Ptr Document::set_attribute(const std::string& path, const std::string& name, const std::wstring& value) {
  Node::Ptr n = node(path);
  if (!n) n = add_node(path);
  if (!n) return n;
  n->attributes().insert(Attribute(name, value, static_cast<int32_t>(n->attributes().size())));
  return n;
}

void Document::add_overlay(const std::string& file_name, const std::string& overlay_file_name) {
  std::lock_guard<std::mutex> guard(overlay_lock);
  overlays()[slash_path(file_name)].push_back(overlay_file_name);
}

namespace {

// Reads the next top-level element with its subtree; null at the end of the
// input or at an end item outside any element. Text items replace the text of
// the innermost open element (dropped at the top). An element cut short by
// the end of the input or an error is returned as far as it was read. A name
// that could not be written back ends the reading like a syntax error and
// sets `refused`.
Node::Ptr read_element(XmlItemSource& items, int encoding, bool& refused) {
  Node::Ptr root;
  std::vector<Node*> open;  // the elements not ended yet, innermost last
  XmlItem item;
  while (items.next(item)) {
    switch (item.kind) {
      case XmlItem::text:
        if (!open.empty()) open.back()->set_text(item.value);
        break;
      case XmlItem::end:
        if (open.empty()) return Node::Ptr();
        open.pop_back();
        if (open.empty()) return root;
        break;
      case XmlItem::start: {
        Node::Ptr node(new Node(to_utf8(item.value)));
        bool names_ok = is_writable_name(node->name(), encoding);
        int32_t order = 0;
        for (const auto& a : item.attributes) {
          const std::string name = to_utf8(a.first);
          names_ok = names_ok && is_writable_name(name, encoding);
          node->attributes().insert(Attribute(name, a.second, order++));
        }
        if (!names_ok) {
          refused = true;
          return root;
        }
        if (open.empty()) {
          root = node;
        } else {
          open.back()->children().push_back(node);
        }
        open.push_back(node.get());
        break;
      }
      default:
        break;  // comments and processing instructions
    }
  }
  return root;
}

// Merges an overlay's element into the document: an element found at the
// same path takes the overlay's attributes and text; any other is added.
void merge_node(Document& document, const Node::Ptr& overlay, const std::string& parent_path) {
  const std::string path = parent_path.empty() ? overlay->name() : parent_path + "/" + overlay->name();
  Node::Ptr target;
  if (!overlay->name().empty() && overlay->name().back() != '.') target = document.node(path);
  if (!target) {
    Node::Ptr parent = parent_path.empty() ? Node::Ptr() : document.node(parent_path);
    if (parent) {
      parent->children().push_back(overlay);
    } else {
      document.roots().push_back(overlay);
    }
    return;
  }
  for (const Attribute& a : overlay->attributes()) {
    const auto found = target->attributes().find(a);
    if (found != target->attributes().end()) {
      found->set_value(a.value());
    } else {
      target->attributes().insert(Attribute(a.name(), a.value(), static_cast<int32_t>(target->attributes().size())));
    }
  }
  if (!overlay->text().empty()) target->set_text(overlay->text());
  for (const Node::Ptr& child : overlay->children()) merge_node(document, child, path);
}

}  // namespace

bool Document::load(const std::string& file_name) {
  roots_.clear();
  if (file_name.empty()) return false;
  XmlFileItems items;
  if (!items.open(slash_path(file_name))) return false;
  encoding_ = items.utf8() ? 1 : 0;
  bool refused = false;
  while (Node::Ptr root = read_element(items, encoding_, refused)) {
    roots_.push_back(root);
    if (refused) break;
  }
  const bool parsed = !items.failed() && !refused;

  std::vector<std::string> list;
  {
    std::lock_guard<std::mutex> guard(overlay_lock);
    const auto found = overlays().find(slash_path(file_name));
    if (found != overlays().end()) list = found->second;
  }
  for (const std::string& name : list) {
    XmlFileItems overlay;
    if (name.empty() || !overlay.open(slash_path(name))) continue;
    bool overlay_refused = false;
    while (Node::Ptr root = read_element(overlay, encoding_, overlay_refused)) {
      merge_node(*this, root, std::string());
      if (overlay_refused) break;
    }
  }
  // A file that did not parse keeps the elements completed before the error
  // and reports failure.
  return parsed;
}

}  // namespace xml
}  // namespace fw
}  // namespace corva
