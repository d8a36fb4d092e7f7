/*
 * Checks a table that replaces keys in a text with their values. Each narrow row fills a fresh
 * table, applies it to an input and compares the result, while the wide test keeps one table and
 * applies it to wide and narrow text alike.
 */
#include <gtest/gtest.h>

#include "corva/Substitutions.h"

TEST(Substitutions, NarrowTablesApplyInKeyOrder) {
  struct Entry {
    const char* key;
    const char* text;
  };
  struct Case {
    const char* label;
    std::vector<Entry> entries;
    const char* input;
    const char* output;
  } cases[] = {
      {"later keys see inserted text", {{"%a%", "x%b%"}, {"%b%", "y"}}, "%a%", "xy"},
      {"earlier keys do not", {{"%a%", "A"}, {"%b%", "%a%"}}, "%b%", "%a%"},
      {"every occurrence", {{"%state%", "down"}}, "s_%state%_%state%.ogg", "s_down_down.ogg"},
      {"replacing an entry", {{"%k%", "1"}, {"%k%", "2"}}, "%k%", "2"},
      {"text holding its own key ends", {{"%a%", "[%a%]"}}, "%a% %a%", "[%a%] [%a%]"},
      {"key grown by its text ends", {{"ab", "aab"}}, "ab", "aab"},
      {"empty key is ignored", {{"", "x"}, {"%b%", "y"}}, "a%b%", "ay"},
      {"no placeholder", {{"%a%", "x"}}, "plain", "plain"},
      {"UTF-8 text", {{"%name%", "\xd0\x98\xd0\xb3\xd0\xbe\xd1\x80\xd1\x8c"}}, "Hi %name%!", "Hi \xd0\x98\xd0\xb3\xd0\xbe\xd1\x80\xd1\x8c!"},
  };
  for (const auto& c : cases) {
    // A new table for each row, so that one row's keys cannot act on the next row's input.
    corva::Substitutions table;
    for (const auto& e : c.entries) table.set(e.key, e.text);
    std::string text = c.input;
    // The text is edited in place. With %a% = x%b% and %b% = y, %a% becomes x%b% and then xy; with
    // %b% = %a%, the inserted %a% stays, because that key has had its turn.
    table.apply(text);
    EXPECT_EQ(text, c.output) << c.label;
  }
}

TEST(Substitutions, WideTables) {
  corva::Substitutions table;
  table.set(L"%points%", -15);
  table.set(L"%left%", 7);
  table.set(L"%name%", std::wstring(L"\u0418\u0433\u043e\u0440\u044c"));
  std::wstring text = L"Score: %points%, left %left%, %name%";
  table.apply(text);
  EXPECT_EQ(text, L"Score: -15, left 7, \u0418\u0433\u043e\u0440\u044c");
  // The same entries apply to narrow text.
  std::string narrow = "%points%/%name%";
  table.apply(narrow);
  EXPECT_EQ(narrow, "-15/\xd0\x98\xd0\xb3\xd0\xbe\xd1\x80\xd1\x8c");
  // The inserted text is not searched again for its own key, or the replacement would never end.
  table.set(L"%self%", L"%self%%self%");
  std::wstring self = L"%self%";
  table.apply(self);
  EXPECT_EQ(self, L"%self%%self%");
}
