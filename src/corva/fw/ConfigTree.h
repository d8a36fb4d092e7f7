#pragma once
// A read-only flat map of an XML file's attributes under flattened keys:
// the attribute path without the top element's name ("app/@dt"); the top
// element's own attributes keep its name ("language/@lang"). Elements whose
// names end in "." are numbered with at least five digits ("level.00002").

#include <map>
#include <string>

namespace corva {
namespace fw {

namespace xml {
class XmlItemSource;
}

class ConfigTree {
 public:
  ConfigTree() = default;
  explicit ConfigTree(const std::string& file_name);

  // Clears the tree and reads the file; false when it cannot be opened or
  // does not parse (the keys read before the error stay).
  bool load(const std::string& file_name);
  // Reads items into the (cleared) tree; false at a syntax error.
  bool read(xml::XmlItemSource& items);

  std::string get(const std::string& key, const std::string& default_value = std::string()) const;
  // Throws std::domain_error "Cannot convert value to Int" for a present key
  // that is not an int.
  int get_int(const std::string& key, int default_value) const;
  bool has(const std::string& key) const { return values_.count(key) != 0; }
  // Attribute name -> value of every key "<element_key>/@<name>".
  void attributes(const std::string& element_key, std::map<std::string, std::string>& out) const;

  bool loaded() const { return loaded_; }
  const std::map<std::string, std::string>& values() const { return values_; }

 private:
  std::map<std::string, std::string> values_;
  bool loaded_ = false;
};

}  // namespace fw
}  // namespace corva
