#include "corva/fw/ConfigStore.h"

#include "corva/fw/ConfigValues.h"
#include "corva/fw/Encoding.h"
#include "corva/fw/FileIO.h"
#include "corva/fw/xml/Document.h"
#include "corva/fw/xml/XmlItems.h"

#include <algorithm>
#include <memory>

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

bool ConfigStore::read(xml::XmlItemSource& items) {
  sections_.clear();
  xml::XmlItem item;
  while (items.next(item)) {
    if (item.kind != xml::XmlItem::start || item.attributes.empty()) continue;
    std::string section = to_utf8(item.section) + "/" + to_utf8(item.value);
    section = section.substr(section.find('/') + 1);
    auto attributes = item.attributes;
    std::stable_sort(attributes.begin(), attributes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Section& entries = sections_[section];
    for (const auto& a : attributes) entries.emplace_back(to_utf8(a.first), ConfigAttribute(to_utf8(a.second)));
  }
  return !items.failed();
}

std::string ConfigStore::to_bytes() const {
  std::string out = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root>\r\n";
  for (const auto& section : sections_) {
    out += "  <" + encode_utf8(section.first, single_byte_charset);
    for (const Entry& e : section.second) {
      out += "\r\n    " + encode_utf8(e.first, single_byte_charset) + "=\"" + xml::escape_utf8(e.second.text(), 0) + "\"";
    }
    out += "/>\r\n";
  }
  out += "</root>\r\n";
  return out;
}

bool ConfigStore::save(const std::string& file_name) const { return save_file_replacing(file_name, to_bytes()); }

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
