#pragma once
// A table of placeholders ("%points%", "%state%" …) with their texts, applied
// to narrow or wide strings. Entries are applied in the order of their keys;
// the text inserted for a key is not searched again for that key, so an
// entry whose text holds its own key still ends.

#include <map>
#include <string>

namespace corva {

class Substitutions {
 public:
  void set(const char* key, const char* text);
  void set(const char* key, const std::string& text);
  void set(const wchar_t* key, const wchar_t* text);
  void set(const wchar_t* key, const std::wstring& text);
  // The number in decimal.
  void set(const wchar_t* key, int value);

  void apply(std::string& text) const;
  void apply(std::wstring& text) const;

 private:
  // One table per width, kept equal (narrow text is UTF-8).
  std::map<std::string, std::string> narrow_;
  std::map<std::wstring, std::wstring> wide_;
};

}  // namespace corva
