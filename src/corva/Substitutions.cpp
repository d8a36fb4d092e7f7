/*
 * Holds the same entries in a narrow and a wide map: each set fills both, so apply can work on
 * either string type without converting it. Text inserted for an earlier key is still searched for
 * later ones: with %a% giving %b% and %b% giving x, %a% ends as x.
 */
#include "corva/Substitutions.h"

#include <locale>
#include <sstream>

#include "corva/Strings.h"

namespace corva {
namespace {

template <class String, class Map>
void apply_entries(const Map& entries, String& text) {
  for (const auto& entry : entries) {
    const String& key = entry.first;
    if (key.empty()) continue;  // would match everywhere
    typename String::size_type at = text.find(key);
    while (at != String::npos) {
      text.replace(at, key.size(), entry.second);
      at = text.find(key, at + entry.second.size());
    }
  }
}

}  // namespace

// The std::string selects the other overload; passing a pointer would call this one again.
void Substitutions::set(const char* key, const char* text) { set(key, std::string(text ? text : "")); }

void Substitutions::set(const char* key, const std::string& text) {
  const std::string k = key ? key : "";
  narrow_[k] = text;
  wide_[widen(k)] = widen(text);
}

void Substitutions::set(const wchar_t* key, const wchar_t* text) { set(key, std::wstring(text ? text : L"")); }

void Substitutions::set(const wchar_t* key, const std::wstring& text) {
  const std::wstring k = key ? key : L"";
  wide_[k] = text;
  narrow_[narrow(k)] = narrow(text);
}

void Substitutions::set(const wchar_t* key, int value) {
  std::wostringstream text;
  // The global locale could group digits and turn 1000 into 1,000.
  text.imbue(std::locale::classic());
  text << value;
  set(key, text.str());
}

void Substitutions::apply(std::string& text) const { apply_entries(narrow_, text); }

void Substitutions::apply(std::wstring& text) const { apply_entries(wide_, text); }

}  // namespace corva
