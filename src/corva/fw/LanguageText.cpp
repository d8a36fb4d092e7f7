/*
 * Looks up, edits and saves localized texts kept as a pugixml tree inside reader_. Lookups and
 * edits first split the path into an element path and, after the last "/@", an attribute name,
 * then work on the node that reader_ selects. set and remove change the tree, tell the listeners
 * and mark the document dirty, without which write_to writes nothing. While saving is on, a loaded
 * document also tries to keep its file open through handle_. The static functions work on one
 * process-wide list, which close_all ends for good.
 */
#include "corva/fw/LanguageText.h"

#include "corva/Lookups.h"

#include "corva/fw/Encoding.h"
#include "corva/fw/FileIO.h"
#include "corva/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>

namespace corva {
namespace fw {
namespace {

LanguageText::List* open_list = nullptr;
bool list_closed = false;
bool create_missing_texts = false;

// Splits an attribute path at its last "/@"; false for an element path.
bool split_attribute_path(const std::string& path, std::string& element, std::string& name) {
  // "root/menu/@play" gives the element "root/menu" and the name "play". A path without "/@"
  // leaves both outputs untouched.
  const size_t at = path.rfind("/@");
  if (at == std::string::npos) return false;
  element = path.substr(0, at);
  name = path.substr(at + 2);
  return true;
}

// Child elements and comments before the text are passed over. Without any text child the result
// is a null node, whose value() is "", so callers can read it unchecked.
pugi::xml_node first_text_child(pugi::xml_node element) {
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) return c;
  return pugi::xml_node();
}

// Blanks inside the text stay: "  New game \n" becomes "New game". A text of blanks only becomes
// empty, because begin runs up to end.
std::wstring trimmed(const std::wstring& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::iswspace(static_cast<wint_t>(text[begin]))) ++begin;
  while (end > begin && std::iswspace(static_cast<wint_t>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

LanguageText::LanguageText() : reader_(new xml::PugiXmlNodeReader) {}

LanguageText::~LanguageText() { release_file(); }

void LanguageText::hold_file() {
  release_file();
  // A file that cannot be opened, such as one not yet created, leaves handle_ at -1, and the
  // document works on without a held file.
  handle_ = ::open(slash_path(file_name_).c_str(), O_RDONLY | O_CLOEXEC);
}

void LanguageText::release_file() {
  if (handle_ >= 0) ::close(handle_);
  // The reset makes a second call harmless and keeps a closed descriptor from being closed again.
  handle_ = -1;
}

void LanguageText::load(const std::string& file_name) {
  release_file();
  // A new reader takes the place of the old one only when the file parsed.
  boost::shared_ptr<xml::PugiXmlNodeReader> reader(new xml::PugiXmlNodeReader);
  reader->load(file_name);
  reader_ = reader;
  dirty_ = false;
  file_name_ = file_name;
  if (!saving_off_) hold_file();
}

bool LanguageText::exist(const std::string& path) const {
  if (!reader_) return false;
  std::string element_path, name;
  if (split_attribute_path(path, element_path, name)) {
    const pugi::xml_node element = reader_->select(element_path);
    return element && element.attribute(name.c_str());
  }
  return static_cast<bool>(reader_->select(path));
}

std::wstring LanguageText::get(const std::string& path) {
  // The text's presence before a missing one is made (when that is asked).
  if (lookups_recorded()) record_lookup(LookupKind::text, path, exist(path));
  if (reader_) {
    std::string element_path, name;
    if (split_attribute_path(path, element_path, name)) {
      std::wstring value;
      if (reader_->attribute(element_path, name, value)) return value;
      if (create_missing_texts) {
        set(path, std::wstring());
        if (reader_->attribute(element_path, name, value)) return value;
      }
    } else {
      pugi::xml_node element = reader_->select(path);
      // Element text is trimmed here, while an attribute value is returned just as the reader
      // gives it. An element that exists without text yields an empty string, not the path.
      if (element) return trimmed(from_utf8(first_text_child(element).value()));
      if (create_missing_texts) {
        set(path, std::wstring());
        element = reader_->select(path);
        if (element) return trimmed(from_utf8(first_text_child(element).value()));
      }
    }
  }
  // Showing the path itself makes a missing text visible on screen and gives callers something to
  // display.
  return from_utf8(path);
}

void LanguageText::set(const std::string& path, const std::wstring& value) {
  if (path.empty()) return;
  dirty_ = true;
  if (!reader_) reader_.reset(new xml::PugiXmlNodeReader);
  std::string element_path, name;
  const bool is_attribute = split_attribute_path(path, element_path, name);
  if (is_attribute && !exist(path)) {
    if (name.empty()) return;
    // A new attribute with no value gets its own name as its text: creating "root/menu/@play" from
    // an empty value stores "play". Listeners are told this written text, not the empty one they
    // would otherwise see.
    const std::wstring written = value.empty() ? from_utf8(name) : value;
    if (!reader_->set_attribute(element_path, name, written)) return;
    for (LanguageTextListener* l : listeners_) l->on_set(path, written);
    return;
  }
  if (is_attribute) {
    pugi::xml_node element = reader_->select(element_path);
    // exist() was true for this path, so the element is there. Removing and appending moves the
    // attribute behind the element's other attributes.
    element.remove_attribute(name.c_str());
    element.append_attribute(name.c_str()).set_value(to_utf8(value).c_str());
  } else {
    pugi::xml_node element = reader_->select(path);
    if (!element) element = reader_->create_path(path);
    if (!element) return;
    pugi::xml_node text = first_text_child(element);
    // Only the first text node is replaced, so child elements and later text nodes keep their
    // place.
    if (!text) text = element.append_child(pugi::node_pcdata);
    text.set_value(to_utf8(value).c_str());
  }
  // The loop runs over listeners_ itself, so a listener must not add or remove listeners from
  // within its callback.
  for (LanguageTextListener* l : listeners_) l->on_set(path, value);
}

void LanguageText::remove(const std::string& path) {
  if (!reader_) return;
  std::string element_path, name;
  if (split_attribute_path(path, element_path, name)) {
    pugi::xml_node element = reader_->select(element_path);
    if (!element || !element.attribute(name.c_str())) return;
    element.remove_attribute(name.c_str());
  } else {
    pugi::xml_node element = reader_->select(path);
    // The document node has no parent and therefore cannot be removed.
    if (!element || !element.parent()) return;
    element.parent().remove_child(element);
  }
  for (LanguageTextListener* l : listeners_) l->on_remove(path);
  dirty_ = true;
}

bool LanguageText::write_to(const std::string& file_name) {
  // A document whose file did not exist when it was loaded is written too,
  // so texts created meanwhile are kept.
  if (saving_off_ || !dirty_ || file_name.empty() || !reader_) return true;
  // The held descriptor is given up for the write and taken again afterwards, even when the write
  // failed. hold_file reopens file_name_, also when save_as wrote to another name.
  release_file();
  const bool ok = reader_->save(file_name);
  if (!ok) corva::error_channel.line() << "Cannot save texts to " << file_name;
  hold_file();
  return ok;
}

bool LanguageText::save() { return write_to(file_name_); }

bool LanguageText::save_as(const std::string& file_name) { return write_to(file_name); }

void LanguageText::set_save_enabled(bool enabled) {
  saving_off_ = !enabled;
  if (saving_off_) {
    release_file();
  } else if (handle_ < 0 && !file_name_.empty()) {
    hold_file();
  }
}

// The pointer is not owned: a listener must be removed before it is destroyed. One added twice is
// called twice and needs two removals.
void LanguageText::add_listener(LanguageTextListener* listener) { listeners_.push_back(listener); }

void LanguageText::remove_listener(LanguageTextListener* listener) {
  const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
  if (found != listeners_.end()) listeners_.erase(found);
}

LanguageText::List* LanguageText::list() {
  // The list is made on first use but never again after close_all, so every caller has to expect
  // null.
  if (!open_list && !list_closed) open_list = new List;
  return open_list;
}

LanguageText::Ptr LanguageText::open(const std::string& file_name) {
  Ptr document(new LanguageText);
  document->load(file_name);  // a file that does not parse is not listed
  // After close_all the document is still opened and returned, but the calls for all documents no
  // longer reach it.
  if (List* l = list()) l->push_back(document);
  return document;
}

void LanguageText::close(const Ptr& document) {
  List* l = list();
  if (!l) return;
  // Documents are matched by pointer, not by file name. Dropping the entry destroys the document
  // only if nobody else holds it.
  const auto found = std::find(l->begin(), l->end(), document);
  if (found != l->end()) l->erase(found);
}

void LanguageText::save_all() {
  if (List* l = list())
    for (const Ptr& d : *l) d->save();
}

void LanguageText::set_save_enabled_all(bool enabled) {
  if (List* l = list())
    for (const Ptr& d : *l) d->set_save_enabled(enabled);
}

void LanguageText::close_all() {
  // Set before the deletion, so that list() cannot make a new list from here on.
  list_closed = true;
  delete open_list;
  open_list = nullptr;
}

void LanguageText::set_create_missing(bool create) { create_missing_texts = create; }

bool LanguageText::create_missing() { return create_missing_texts; }

}  // namespace fw
}  // namespace corva
