#pragma once
// The text of one settings attribute with its conversions to and from numbers
// and booleans. A conversion that cannot be made is reported and thrown as
// std::domain_error; the text stays as it was.

#include <string>

namespace corva {
namespace fw {

class ConfigAttribute {
 public:
  ConfigAttribute() = default;
  ConfigAttribute(const std::string& text) : text_(text) {}  // NOLINT: implicit by design

  const char* c_str() const { return text_.c_str(); }
  const std::string& text() const { return text_; }

  void assign_text(const char* text) { text_ = text ? text : ""; }
  void assign_text(const std::string& text) { text_ = text; }
  void assign_bool(bool value) { text_ = value ? "true" : "false"; }

  ConfigAttribute& operator=(int value);
  ConfigAttribute& operator=(unsigned int value);
  ConfigAttribute& operator=(float value);

  // True for exactly "true" or "1".
  explicit operator bool() const { return text_ == "true" || text_ == "1"; }
  explicit operator int() const;
  explicit operator unsigned int() const;
  explicit operator float() const;

  // The same conversions without a report or a throw: false, with the value
  // unchanged, when the text does not convert.
  bool to_int(int& value) const;
  bool to_float(float& value) const;

 private:
  std::string text_;
};

// The text of a float with 9 significant digits ("%.9g"): 0.032f gives
// "0.0320000015", 50 gives "50".
std::string float_to_text(float value);

}  // namespace fw
}  // namespace corva
