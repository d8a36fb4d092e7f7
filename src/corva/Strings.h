#pragma once
// Narrow (UTF-8) and wide (wchar_t) text conversions.

#include <string>

namespace corva {

std::string narrow(const std::wstring& text);
std::string narrow(const wchar_t* text);
std::wstring widen(const std::string& text);
std::wstring widen(const char* text);
// True when the text holds nothing but white space (or nothing at all).
bool is_blank_text(const std::wstring& text);

}  // namespace corva
