#include "corva/Strings.h"

#include <cwchar>

#include "corva/File.h"

namespace corva {

std::string narrow(const std::wstring& text) {
  std::string out;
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

}  // namespace corva
