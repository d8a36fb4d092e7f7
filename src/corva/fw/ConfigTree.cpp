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
  // One entry per open element, the first for the document itself: where the
  // element's step begins in `path`, and the counts of its numbered children
  // (names ending in "."), which end with the element.
  struct Open {
    size_t length;
    std::map<std::string, int> counters;
  };
  std::vector<Open> open(1, Open{0, {}});
  std::string top;   // the top element's step, numbered
  std::string path;  // the numbered steps below the top element
  xml::XmlItem item;
  while (items.next(item)) {
    if (item.kind == xml::XmlItem::start) {
      const std::string name = to_utf8(item.value);
      std::string step = name;
      if (!name.empty() && name.back() == '.') {
        std::map<std::string, int>& counters = open.back().counters;
        // Only elements with attributes are counted; one without takes the
        // number of the last counted element of its name, if any.
        if (!item.attributes.empty()) {
          step += format_index(++counters[name]);
        } else {
          const auto counter = counters.find(name);
          if (counter != counters.end()) step += format_index(counter->second);
        }
      }
      open.push_back(Open{path.size(), {}});
      const size_t depth = open.size() - 1;
      if (depth == 1) {
        top = step;
      } else {
        if (depth > 2) path += '/';
        path += step;
      }
      if (item.attributes.empty()) continue;
      auto attributes = item.attributes;
      std::stable_sort(attributes.begin(), attributes.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      const std::string prefix = (depth == 1 ? top : path) + "/@";
      for (const auto& a : attributes) values_[prefix + to_utf8(a.first)] = to_utf8(a.second);
    } else if (item.kind == xml::XmlItem::end && open.size() > 1) {
      path.resize(open.back().length);
      open.pop_back();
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
