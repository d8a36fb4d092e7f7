#include "corva/fw/ConfigStore.h"

#include "corva/fw/ConfigValues.h"
#include "corva/fw/Encoding.h"
#include "corva/fw/FileIO.h"
#include "corva/fw/xml/Document.h"
#include "corva/fw/xml/XmlItems.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace corva {
namespace fw {
const char* const app_config_file = "config/config.cfg.xml";
const char* const user_config_file = "config/config_user.cfg.xml";

namespace {

std::unique_ptr<ConfigStore>& application_store() {
  static std::unique_ptr<ConfigStore> store;
  return store;
}

}  // namespace

void split_config_key(const std::string& key, std::string& section, std::string& name) {
  const size_t at = key.rfind('@');
  if (at == std::string::npos) {
    section = key;
    name = key;
    return;
  }
  name = key.substr(at + 1);
  section = key.substr(0, at == 0 ? 0 : at - 1);
}

ConfigStore& ConfigStore::application() {
  std::unique_ptr<ConfigStore>& store = application_store();
  if (!store) store.reset(new ConfigStore);
  return *store;
}

ConfigStore& ConfigStore::user() {
  static ConfigStore store;
  return store;
}

void ConfigStore::release_application() { application_store().reset(); }

void ConfigStore::register_value(BasicConfigValue* value) { values_.push_back(value); }

bool ConfigStore::sync_values() {
  unusable_.clear();
  bool added = false;
  for (BasicConfigValue* value : values_)
    if (value->sync()) added = true;
  return added;
}

bool ConfigStore::load(const std::string& file_name) {
  sections_.clear();
  xml::XmlFileItems items;
  if (!items.open(file_name)) return false;
  return read(items);
}

namespace {

// A name the settings file (always windows-1251) can hold and give back.
bool settings_name(const std::string& name) { return xml::is_writable_name(name, 0); }

// The elements of the settings file below its top element: one per step of
// the section names, with the entries of the section that ends there.
struct SectionElement {
  const ConfigStore::Section* entries = nullptr;
  std::map<std::string, SectionElement> children;
};

void write_section_element(const std::string& name, const SectionElement& element, int depth, std::string& out) {
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  const std::string element_name = encode_utf8(name, single_byte_charset);
  // The pull parser keeps only the last attribute of a name repeated in one
  // element, so a key name that comes again starts one more element of the
  // same name: reading joins them into the section in the same order.
  std::vector<std::vector<const ConfigStore::Entry*>> groups(1);
  if (element.entries) {
    std::set<std::string> names;
    for (const ConfigStore::Entry& e : *element.entries) {
      if (!names.insert(e.first).second) {
        groups.emplace_back();
        names = {e.first};
      }
      groups.back().push_back(&e);
    }
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    out += indent + "<" + element_name;
    for (const ConfigStore::Entry* e : groups[g]) {
      out += "\r\n" + indent + "  " + encode_utf8(e->first, single_byte_charset) + "=\"" +
             xml::escape_utf8(e->second.text(), 0) + "\"";
    }
    if (g > 0 || element.children.empty()) {
      out += "/>\r\n";
      continue;
    }
    out += ">\r\n";
    for (const auto& child : element.children) write_section_element(child.first, child.second, depth + 1, out);
    out += indent + "</" + element_name + ">\r\n";
  }
}

}  // namespace

bool ConfigStore::read(xml::XmlItemSource& items) {
  sections_.clear();
  // Per open element: where its step begins in `path`, and whether its
  // section can be written back. An element whose name cannot be is left
  // out with everything inside it; so is an attribute of such a name.
  struct Open {
    size_t length;
    bool writable;
  };
  std::vector<Open> open;
  std::string top;   // the top element's name
  std::string path;  // the steps below the top element
  xml::XmlItem item;
  while (items.next(item)) {
    if (item.kind == xml::XmlItem::start) {
      const std::string name = to_utf8(item.value);
      // The top element's name is not part of the sections inside it.
      const bool writable = settings_name(name) && (open.size() < 2 || open.back().writable);
      open.push_back(Open{path.size(), writable});
      const size_t depth = open.size();
      if (depth == 1) {
        top = name;
      } else {
        if (depth > 2) path += '/';
        path += name;
      }
      if (item.attributes.empty() || !writable) continue;
      auto attributes = item.attributes;
      std::stable_sort(attributes.begin(), attributes.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      const std::string& section = depth == 1 ? top : path;
      Section* entries = nullptr;
      for (const auto& a : attributes) {
        const std::string key = to_utf8(a.first);
        if (!settings_name(key)) continue;
        if (!entries) entries = &sections_[section];
        entries->emplace_back(key, ConfigAttribute(to_utf8(a.second)));
      }
    } else if (item.kind == xml::XmlItem::end && !open.empty()) {
      path.resize(open.back().length);
      open.pop_back();
    }
  }
  return !items.failed();
}

bool ConfigStore::writable() const {
  for (const auto& section : sections_) {
    const std::vector<std::string> steps = split_at_slashes(section.first);
    // The file's own top element is one level more.
    if (static_cast<int>(steps.size()) >= xml::max_depth) return false;
    for (const std::string& step : steps)
      if (!settings_name(step)) return false;
    for (const Entry& e : section.second)
      if (!settings_name(e.first)) return false;
  }
  return true;
}

std::string ConfigStore::to_bytes() const {
  // A section name with slashes is written as elements inside one another,
  // as the file is read.
  SectionElement top;
  for (const auto& section : sections_) {
    SectionElement* element = &top;
    for (const std::string& step : split_at_slashes(section.first)) element = &element->children[step];
    element->entries = &section.second;
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root>\r\n";
  for (const auto& child : top.children) write_section_element(child.first, child.second, 1, out);
  out += "</root>\r\n";
  return out;
}

bool ConfigStore::save(const std::string& file_name) const {
  return writable() && save_file_replacing(file_name, to_bytes());
}

const ConfigStore::Entry* ConfigStore::find(const std::string& key, bool& found) const {
  std::string section, name;
  split_config_key(key, section, name);
  found = false;
  const auto s = sections_.find(section);
  if (s == sections_.end()) return nullptr;
  for (const Entry& e : s->second) {
    if (e.first == name) {
      found = true;
      return &e;
    }
  }
  return nullptr;
}

ConfigStore::Entry* ConfigStore::find_entry(const std::string& key) {
  bool found = false;
  return const_cast<Entry*>(find(key, found));
}

bool ConfigStore::has(const std::string& key) const {
  bool found = false;
  find(key, found);
  return found;
}

bool ConfigStore::get_bool(const std::string& key, bool default_value) const {
  bool found = false;
  const Entry* e = find(key, found);
  return found ? static_cast<bool>(e->second) : default_value;
}

int ConfigStore::get_int(const std::string& key, int default_value) const {
  bool found = false;
  const Entry* e = find(key, found);
  return found ? static_cast<int>(e->second) : default_value;
}

float ConfigStore::get_float(const std::string& key, float default_value) const {
  bool found = false;
  const Entry* e = find(key, found);
  return found ? static_cast<float>(e->second) : default_value;
}

void ConfigStore::write_entry(const std::string& key, const std::string& existing_text,
                              const std::string& new_text) {
  if (Entry* e = find_entry(key)) {
    e->second.assign_text(existing_text);
  } else {
    set_text(key, new_text);
  }
}

void ConfigStore::set_bool(const std::string& key, bool value) {
  write_entry(key, value ? "1" : "0", value ? "true" : "false");
}

void ConfigStore::set_int(const std::string& key, int value) {
  ConfigAttribute text;
  text = value;
  write_entry(key, text.text(), text.text());
}

void ConfigStore::set_float(const std::string& key, float value) {
  ConfigAttribute text;
  text = value;
  write_entry(key, text.text(), text.text());
}

void ConfigStore::set_text(const std::string& key, const std::string& text) {
  std::string section, name;
  split_config_key(key, section, name);
  sections_[section].emplace_back(name, ConfigAttribute(text));
}

}  // namespace fw
}  // namespace corva
