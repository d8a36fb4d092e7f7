// Wide text as the UTF-16 units the window layer takes.
#pragma once

#include <cstdint>
#include <string>

namespace Pax {

inline std::u16string wide_to_u16(const std::wstring& text) {
  std::u16string out;
  for (wchar_t c : text) {
    const uint32_t cp = static_cast<uint32_t>(c);
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

}  // namespace Pax
