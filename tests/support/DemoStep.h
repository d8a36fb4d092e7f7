#pragma once
// Edits the frame step a recording stores with its settings.

#include <cstdint>
#include <string>

namespace test_support {

// The recording with the text of its stored "app/@dt" replaced; empty when
// it stores none.
inline std::string with_recorded_dt(const std::string& demo, const std::string& text) {
  const std::string key = std::string("\x07\0\0\0app/@dt", 11);
  const size_t at = demo.find(key);
  if (at == std::string::npos) return std::string();
  const size_t value_at = at + key.size();
  const uint32_t length = uint8_t(demo[value_at]) | uint32_t(uint8_t(demo[value_at + 1])) << 8;
  std::string length_word(4, '\0');
  length_word[0] = char(text.size());
  return demo.substr(0, value_at) + length_word + text + demo.substr(value_at + 4 + length);
}

}  // namespace test_support
