/*
 * Converts settings text to and from numbers. Both integer conversions share parse_decimal, which
 * returns sign and magnitude apart so that each can apply its own range. The int and float
 * operators wrap to_int and to_float and raise where those return false.
 */
#include "corva/fw/ConfigAttribute.h"

#include "corva/fw/Raise.h"

#include <boost/lexical_cast.hpp>

#include <cstdint>
#include <cstdio>

namespace corva {
namespace fw {
namespace {

// Optional sign and at least one digit, nothing else. `magnitude` saturates
// above 2^32 so the callers can range-check it.
bool parse_decimal(const std::string& text, bool& negative, uint64_t& magnitude) {
  // Empty text and a lone sign both fail at the check after the sign; blanks fail as non-digits.
  size_t i = 0;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    // Past 2^33 further digits are still checked but no longer added, so the value cannot overflow
    // 64 bits and stays too large for either caller's range.
    if (magnitude <= (uint64_t{1} << 33)) magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

}  // namespace

std::string float_to_text(float value) {
  char buffer[64];
  // Nine significant digits are enough for any finite float to read back as the same value.
  std::snprintf(buffer, sizeof buffer, "%.*g", 9, static_cast<double>(value));
  return buffer;
}

ConfigAttribute& ConfigAttribute::operator=(int value) {
  text_ = std::to_string(value);
  return *this;
}

ConfigAttribute& ConfigAttribute::operator=(unsigned int value) {
  text_ = std::to_string(value);
  return *this;
}

ConfigAttribute& ConfigAttribute::operator=(float value) {
  text_ = float_to_text(value);
  return *this;
}

bool ConfigAttribute::to_int(int& value) const {
  bool negative = false;
  uint64_t magnitude = 0;
  // The negative range reaches one further: "-2147483648" converts, "2147483648" does not.
  if (!parse_decimal(text_, negative, magnitude) ||
      magnitude > (negative ? uint64_t{2147483648u} : uint64_t{2147483647u}))
    return false;
  // Negated in 64 bits, because the magnitude 2147483648 does not fit an int.
  value = negative ? static_cast<int>(-static_cast<int64_t>(magnitude)) : static_cast<int>(magnitude);
  return true;
}

bool ConfigAttribute::to_float(float& value) const {
  // Read into a local so that the caller's value stays untouched on failure.
  float read = 0;
  if (!boost::conversion::try_lexical_convert(text_, read)) return false;
  value = read;
  return true;
}

ConfigAttribute::operator int() const {
  int value = 0;
  if (to_int(value)) return value;
  CORVA_FW_RAISE(domain_error, "corva::fw::ConfigAttribute::operator int", "Cannot convert value to Int");
}

ConfigAttribute::operator unsigned int() const {
  bool negative = false;
  uint64_t magnitude = 0;
  if (parse_decimal(text_, negative, magnitude) && magnitude <= 0xFFFFFFFFu) {
    const uint32_t value = static_cast<uint32_t>(magnitude);
    // A minus sign wraps modulo 2^32 and is not refused: "-1" gives 4294967295.
    return negative ? 0u - value : value;
  }
  CORVA_FW_RAISE(domain_error, "corva::fw::ConfigAttribute::operator unsigned int",
                 "Cannot convert value to UInt");
}

ConfigAttribute::operator float() const {
  float value = 0;
  if (to_float(value)) return value;
  CORVA_FW_RAISE(domain_error, "corva::fw::ConfigAttribute::operator float", "Cannot convert value to float");
}

}  // namespace fw
}  // namespace corva
