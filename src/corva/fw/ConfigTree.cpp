#include "corva/fw/ConfigTree.h"

#include "corva/fw/ConfigAttribute.h"
#include "corva/fw/ConfigValues.h"
#include "corva/fw/Encoding.h"
#include "corva/fw/FileIO.h"
#include "corva/fw/xml/XmlItems.h"

#include <algorithm>
#include <vector>

namespace corva {
namespace fw {
namespace {

std::string drop_through_first_slash(const std::string& key) {
  const size_t slash = key.find('/');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

}  // namespace

ConfigTree::ConfigTree(const std::string& file_name) { load(file_name); }

bool ConfigTree::load(const std::string& file_name) {
  values_.clear();
  loaded_ = false;
  xml::XmlFileItems items;
  if (!items.open(file_name)) return false;
  loaded_ = read(items);
  return loaded_;
}

bool ConfigTree::read(xml::XmlItemSource& items) {
  values_.clear();
  std::map<std::string, int> counters;
  xml::XmlItem item;
  while (items.next(item)) {
    if (item.kind == xml::XmlItem::start && !item.attributes.empty()) {
      const std::string raw = to_utf8(item.section) + "/" + to_utf8(item.value);
      if (!raw.empty() && raw.back() == '.') ++counters[raw];
      const std::vector<std::string> names = split_at_slashes(raw);
      std::string numbered, plain;
      for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
          numbered += '/';
          plain += '/';
        }
        numbered += names[i];
        plain += names[i];
        const auto counter = counters.find(plain);
        if (counter != counters.end()) numbered += format_index(counter->second);
      }
      auto attributes = item.attributes;
      std::stable_sort(attributes.begin(), attributes.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& a : attributes)
        values_[drop_through_first_slash(numbered + "/@" + to_utf8(a.first))] = to_utf8(a.second);
    } else if (item.kind == xml::XmlItem::end) {
      const std::string closing = to_utf8(item.section);
      for (auto it = counters.begin(); it != counters.end();) {
        const size_t at = it->first.find(closing);
        if (at != std::string::npos && at + closing.size() < it->first.size()) {
          it = counters.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  return !items.failed();
}

std::string ConfigTree::get(const std::string& key, const std::string& default_value) const {
  const auto found = values_.find(key);
  return found == values_.end() ? default_value : found->second;
}

int ConfigTree::get_int(const std::string& key, int default_value) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return default_value;
  return static_cast<int>(ConfigAttribute(found->second));
}

void ConfigTree::attributes(const std::string& element_key, std::map<std::string, std::string>& out) const {
  out.clear();
  const std::string prefix = element_key + "/@";
  for (auto it = values_.lower_bound(prefix); it != values_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it) {
    out[it->first.substr(prefix.size())] = it->second;
  }
}

}  // namespace fw
}  // namespace corva
