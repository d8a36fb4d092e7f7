/*
 * Converts strings between UTF-8 and wchar_t through to_narrow and to_wide, and tests text for
 * being blank.
 */
#include "corva/Strings.h"

#include <cwchar>

#include "corva/File.h"

namespace corva {

std::string narrow(const std::wstring& text) {
  std::string out;
  // A negative result counts as failure; clearing drops any partial output, so the caller gets the
  // same empty string as for empty input.
  if (to_narrow(text.data(), static_cast<int>(text.size()), out) < 0) out.clear();
  return out;
}

std::string narrow(const wchar_t* text) { return text ? narrow(std::wstring(text)) : std::string(); }

std::wstring widen(const std::string& text) {
  std::wstring out;
  if (to_wide(text.data(), static_cast<int>(text.size()), out) < 0) out.clear();
  return out;
}

std::wstring widen(const char* text) { return text ? widen(std::string(text)) : std::wstring(); }

bool is_blank_text(const std::wstring& text) {
  for (const wchar_t c : text) {
    // Listed by hand, so the C locale has no say; 0x200B, the zero-width space, counts as blank
    // too.
    const bool space = c == L' ' || (c >= L'\t' && c <= L'\r') || c == 0xA0 || c == 0x1680 ||
                       (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000;
    if (!space) return false;
  }
  return true;
}

}  // namespace corva
