// Wide texts written as UTF-8: runs of ASCII between characters of two, three
// and four bytes, and values that have no UTF-8 form.

#include "corva/fw/Encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace utf8_encoding_test_cases {

TEST(Utf8Encoding, MixedTextsAppendTheirBytes) {
  const struct {
    std::wstring text;
    std::string bytes;
  } cases[] = {
      {L"", ""},
      {L"plain ascii text of some length", "plain ascii text of some length"},
      {L"\u00E9", "\xC3\xA9"},
      {L"caf\u00E9 cr\u00E8me", "caf\xC3\xA9 cr\xC3\xA8me"},
      {L"\u0416abc\u20AC", "\xD0\x96" "abc\xE2\x82\xAC"},
      {L"x\U0001F600y", "x\xF0\x9F\x98\x80y"},
      {L"\u007F\u0080\u07FF\u0800\uFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      // Lone surrogates and values past U+10FFFF become U+FFFD.
      {std::wstring(L"a") + wchar_t(0xD800) + L"b" + wchar_t(0x110000), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {std::wstring(1, wchar_t(-1)) + L"z", "\xEF\xBF\xBDz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(corva::fw::to_utf8(c.text), c.bytes);
    // Appended after text already there.
    std::string out = "head:";
    corva::fw::append_utf8(out, c.text);
    EXPECT_EQ(out, "head:" + c.bytes);
  }
}

}  // namespace utf8_encoding_test_cases
