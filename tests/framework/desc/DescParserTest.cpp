/*
 * Feeds descriptor text to a parser that records its commands and errors, and compares these with
 * expected strings. Most tests write a small file to a temporary folder, load it with a Recorder
 * and look at what ExecuteCommand and Error collected; others call the value readers directly on
 * elements built by hand. Defines live in the parser's map as owned pointers, so they carry over
 * from one command or read to the next, and so does the count of expanded elements. For this
 * reason tests start a new Recorder wherever earlier input must not matter. The later tests cover
 * the bounds on nesting depth and on expansion.
 */
#include "framework/desc/DescParser.h"
#include "framework/util/StringUtil.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

using namespace Pax;

namespace {

// Records every command as written back by ElementToString, with its line;
// "Define name value" stores a define, "Fail" fails.
class Recorder : public DescParserW {
 public:
  std::vector<std::string> commands;
  std::vector<std::string> errors;

  // Keeps each message in order and then lets the base class handle it, so a test can check both
  // the whole list and the parser's mError.
  bool Error(const std::wstring& message) override {
    errors.push_back(WStringToString(message));
    return DescParserW::Error(message);
  }

  // A false return stops the load, and the failing command is not recorded because the push comes
  // last. The counts of commands in the bound tests rely on this.
  bool ExecuteCommand(ListDataElement* params) override {
    const auto& items = params->mElementVector;
    std::wstring word = WStringToUpper(ElementToString(items[0]));
    if (word == L"FAIL") return Error(L"Failed");
    // A Define of another shape, such as one with a list as its name, stores nothing but is still
    // recorded like an ordinary command. Names are stored in upper case, which lets "word" find
    // what "Define Word" stored.
    if (word == L"DEFINE" && items.size() == 3 && !items[1]->mIsList) {
      std::wstring name = WStringToUpper(static_cast<SingleDataElementW*>(items[1])->mString);
      auto old = mDefineMap.find(name);
      // The map holds plain pointers, so the old value must be deleted before its entry goes. This
      // happens before the new value is worked out, so the new value cannot refer to the old one.
      if (old != mDefineMap.end()) {
        delete old->second;
        mDefineMap.erase(old);
      }
      DataElement* value;
      if (items[2]->mIsList) {
        auto* list = new ListDataElement;
        // Names inside the list are replaced now, not when the define is read. On failure the
        // partly filled list belongs to no one else and is freed here.
        if (!ExpandDefines(static_cast<ListDataElement*>(items[2]), list)) {
          delete list;
          return false;
        }
        value = list;
      } else if (DataElement* existing = LookUpDefine(static_cast<SingleDataElementW*>(items[2])->mString)) {
        // A word that names a define takes a copy of that define's value, so Alias ends up holding
        // the text of Word and not its name. With a copy, each map entry can be deleted on its
        // own.
        value = existing->Clone();
      } else {
        value = items[2]->Clone();
      }
      mDefineMap[name] = value;
    }
    commands.push_back(std::to_string(mCurrentLineNum) + ":" + WStringToString(ElementToString(params)));
    return true;
  }
};

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : " | ") + s;
  return out;
}

}  // namespace

TEST(DescriptorParser, FilesToCommandsAndErrors) {
  // The commands are joined with " | ". A line break does not end a command, only a semicolon or
  // the end of the file does, so "A 1\r\nB 2" is a single command. A # starts a comment only at
  // the start of a line or of a command; after other words it is a word itself. Commands that ran
  // before an error stay recorded.
  struct Case {
    const char* input;
    bool ok;
    const char* commands;
    const char* error;
  } cases[] = {
      {"Cmd a b", true, "1:(Cmd, a, b)", ""},
      {"Cmd a,b ,, c", true, "1:(Cmd, a, b, c)", ""},
      {"First a\n   b\n\tc\nSecond", true, "1:(First, a, b, c, Second)", ""},
      {"\n\nOne x; Two y", true, "3:(One, x) | 3:(Two, y)", ""},
      {"Say 'a;b' \"c;d\"", true, "1:(Say, 'a;b', \"c;d\")", ""},
      {"# comment\nA 1\n  # inside\n  2\nB # not a comment", true, "2:(A, 1, 2, B, #, not, a, comment)", ""},
      {"A 1; # comment after a semicolon\nB 2", true, "1:(A, 1) | 2:(B, 2)", ""},
      {"L (1 2) ((a) b)", true, "1:(L, (1, 2), ((a), b))", ""},
      {"L x (y)z", true, "1:(L, x, (y), z)", ""},
      {"Q 'it''s' \"say \"\"hi\"\"\" 'ab'cd", true, "1:(Q, 'it''s', \"say \"\"hi\"\"\", 'ab'cd)", ""},
      {"E \\( a\\,b", true, "1:(E, (, a,b)", ""},
      {"E 'a\\'b'", true, "1:(E, 'a'b')", ""},
      {"Bad word(x)", false, "", "Unexpected List Start"},
      {"Bad (x", false, "", "Unterminated List"},
      {"Bad x)", false, "", "Unexpected List End"},
      {"Bad 'open", false, "", "Unterminated Single Quotes"},
      {"Bad \"open", false, "", "Unterminated Double Quotes"},
      {"(x) y", false, "", "Missing Command"},
      {"A 1; Fail; B 2", false, "1:(A, 1)", "Failed"},
      {"", true, "", ""},
      {"  \n # only a comment\n", true, "", ""},
      {"A 1\r\nB 2\r\n", true, "1:(A, 1, B, 2)", ""},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    dir.write("d.txt", c.input);
    Recorder parser;
    EXPECT_EQ(parser.LoadDescriptorFile(dir.file("d.txt")), c.ok) << c.input;
    EXPECT_EQ(join(parser.commands), c.commands) << c.input;
    EXPECT_EQ(WStringToString(parser.mError), c.error) << c.input;
    // The position is reset after a load whether it succeeded or failed.
    EXPECT_EQ(parser.mCurrentLineNum, 0);
    EXPECT_TRUE(parser.mCurrentLine.empty());
  }
  // A file that cannot be opened gives false without any call to Error, unlike a file with bad
  // content.
  Recorder parser;
  EXPECT_FALSE(parser.LoadDescriptorFile(dir.file("missing.txt")));
  EXPECT_TRUE(parser.errors.empty());
}

TEST(DescriptorParser, SixteenBitFiles) {
  TempFolder dir;
  for (bool big : {false, true}) {
    std::u16string text = u"Cmd \u0414 'x'\r\nNext 1";
    std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
    // The byte order mark comes first: FE FF when the high byte leads, FF FE when the low byte
    // does.
    for (char16_t u : text) {
      char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
      // The bytes go in as a pair of characters, not as a C string, because the high byte of plain
      // letters is zero and would end the string. U+0414 becomes 04 14 or 14 04, and both must
      // come back as D0 94 in UTF-8.
      if (big) bytes += {hi, lo};
      else bytes += {lo, hi};
    }
    dir.write("w.txt", bytes);
    Recorder parser;
    ASSERT_TRUE(parser.LoadDescriptorFile(dir.file("w.txt")));
    EXPECT_EQ(join(parser.commands), "1:(Cmd, \xD0\x94, 'x', Next, 1)") << big;
  }
  // Without a mark every byte is one character.
  dir.write("b.txt", "Cmd \xC3\xA9");
  // The bytes C3 and A9 are read as the characters U+00C3 and U+00A9, each of which takes two
  // bytes when written as UTF-8.
  Recorder parser;
  ASSERT_TRUE(parser.LoadDescriptorFile(dir.file("b.txt")));
  EXPECT_EQ(join(parser.commands), "1:(Cmd, \xC3\x83\xC2\xA9)");
}

TEST(DescriptorParser, DefinesAndConversions) {
  TempFolder dir;
  dir.write("defs.txt",
            "Define Nums (1 0x10 -12);\n"
            "Define Reals (1.5 -0.25 3);\n"
            "Define Word 'two words';\n"
            "Define Alias Word;\n"
            "Define Outer (Nums 5 'q');\n");
  Recorder parser;
  ASSERT_TRUE(parser.LoadDescriptorFile(dir.file("defs.txt"))) << WStringToString(parser.mError);

  // A deque does not move its elements when it grows at the end, so the pointers handed out by
  // single() stay valid. A vector would break them.
  std::deque<SingleDataElementW> pool;
  auto single = [&](const wchar_t* text) {
    pool.emplace_back(text);
    return &pool.back();
  };
  std::wstring s;
  EXPECT_TRUE(parser.ValueToString(single(L"'a b'"), s));
  EXPECT_EQ(s, L"a b");
  EXPECT_TRUE(parser.ValueToString(single(L"word"), s));  // a define
  EXPECT_EQ(s, L"two words");
  EXPECT_TRUE(parser.ValueToString(single(L"alias"), s));
  EXPECT_EQ(s, L"two words");
  EXPECT_TRUE(parser.ValueToString(single(L"plain"), s));  // no define: the word itself
  EXPECT_EQ(s, L"plain");
  EXPECT_TRUE(parser.ValueToString(single(L"\"say \"\"hi\"\"\""), s));
  EXPECT_EQ(s, L"say \"hi\"\"");  // a run of n quotes keeps n - 1
  EXPECT_FALSE(parser.ValueToString(single(L"nums"), s));  // a list value
  ListDataElement empty_list;
  EXPECT_FALSE(parser.ValueToString(&empty_list, s));

  std::vector<int> ints;
  EXPECT_TRUE(parser.ValueToIntList(single(L"NUMS"), ints));
  EXPECT_EQ(ints, (std::vector<int>{1, 16, -12}));
  std::vector<double> reals;
  EXPECT_TRUE(parser.ValueToDoubleList(single(L"reals"), reals));
  EXPECT_EQ(reals, (std::vector<double>{1.5, -0.25, 3}));
  // 1.5 is not an integer, so the whole read fails, and the three values left in ints by the
  // earlier read must be gone.
  EXPECT_FALSE(parser.ValueToIntList(single(L"reals"), ints));
  EXPECT_TRUE(ints.empty());

  // A list value used inside another list stays one nested element.
  ListDataElement outer;
  ASSERT_TRUE(parser.ValueToList(single(L"outer"), &outer));
  // Nums was replaced by its list when Outer was defined, and 'q' has lost its quotes.
  EXPECT_EQ(parser.ElementToString(&outer), L"((1, 0x10, -12), 5, q)");
  std::vector<std::wstring> texts;
  EXPECT_FALSE(parser.ValueToStringList(single(L"outer"), texts));
  EXPECT_TRUE(texts.empty());

  // Lists written in place are expanded.
  ListDataElement written;
  ASSERT_TRUE(parser.ParseValues(L"(word '7' 8 +1)", &written, false));
  // The parentheses make one list element inside written, so the values are reached through
  // element 0.
  ASSERT_EQ(written.mElementVector.size(), 1u);
  EXPECT_TRUE(parser.ValueToStringList(written.mElementVector[0], texts));
  // A define's value is taken as stored, a quoted text in place is unquoted.
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"'two words'", L"7", L"8", L"+1"}));
  EXPECT_FALSE(parser.ValueToIntList(written.mElementVector[0], ints));  // "two words", "+1"

  // Undefined names.
  parser.mError.clear();
  // The error text is cleared before each group of checks so that an old message cannot satisfy a
  // later one.
  ListDataElement unknown;
  ASSERT_TRUE(parser.ParseValues(L"(nothing)", &unknown, false));
  EXPECT_FALSE(parser.ValueToStringList(unknown.mElementVector[0], texts));
  EXPECT_EQ(parser.mError, L"Unable to Dereference \"nothing\"");
  parser.mError.clear();
  // Reading a list needs a define of that name, whereas ValueToString falls back to the word
  // itself.
  EXPECT_FALSE(parser.ValueToStringList(single(L"Missing"), texts));
  EXPECT_EQ(parser.mError, L"Unable to Dereference \"Missing\"");
  parser.mError.clear();
  // ValueToList fails without a message, both for an unknown name and for a define whose value is
  // not a list.
  EXPECT_FALSE(parser.ValueToList(single(L"Missing"), &outer));
  EXPECT_FALSE(parser.ValueToList(single(L"word"), &outer));
  EXPECT_TRUE(parser.mError.empty());

  // Redefining replaces the value.
  ASSERT_TRUE(parser.ParseLine(L"Define Word other"));
  EXPECT_TRUE(parser.ValueToString(single(L"word"), s));
  EXPECT_EQ(s, L"other");
}

TEST(DescriptorParser, StripQuotesAndListCopies) {
  // Within a quoted part, a run of n of the same quote keeps n - 1, and quotes of the other kind
  // are kept. In 'it''s' the runs of 1, 2 and 1 leave 0, 1 and 0 quotes, giving it's. A bare '' is
  // a run of two and so leaves one quote.
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"'abc'", L"abc"},     {L"'it''s'", L"it's"},   {L"\"a\"\"\"b\"", L"a\"\"b"},
      {L"'say \"x\"'", L"say \"x\""}, {L"plain", L"plain"}, {L"'ab'cd", L"abcd"},
      {L"''", L"'"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripQuotes(c.in), c.out) << c.in;

  Recorder parser;
  ListDataElement a;
  ASSERT_TRUE(parser.ParseValues(L"1 (2 3)", &a, false));
  ListDataElement b(a);
  ListDataElement c;
  c = a;
  // Assigning a list to itself must keep its elements; freeing them before copying would lose
  // them.
  c = c;
  a = ListDataElement();  // frees a's elements; b and c hold their own copies
  EXPECT_EQ(parser.ElementToString(&b), L"(1, (2, 3))");
  EXPECT_EQ(parser.ElementToString(&c), L"(1, (2, 3))");
  std::unique_ptr<DataElement> clone(b.Clone());
  EXPECT_EQ(parser.ElementToString(clone.get()), L"(1, (2, 3))");
}

TEST(DescriptorParser, EveryCutOfAFileEndsCleanly) {
  const std::string file =
      "# font\nDefine Chars ('a' \"b\" (1, 2));\nLayer 'x\\'y' (Chars\n  0x10 -1.5);\nLast word";
  TempFolder dir;
  // The cuts run from the empty file to the whole one and fall inside quotes, lists, escapes and
  // comments. Either result is accepted, but a failed load must have reported an error.
  for (size_t cut = 0; cut <= file.size(); ++cut) {
    dir.write("cut.txt", file.substr(0, cut));
    Recorder parser;
    bool ok = parser.LoadDescriptorFile(dir.file("cut.txt"));
    if (!ok) {
      EXPECT_FALSE(parser.errors.empty()) << cut;
    }
  }
  Recorder parser;
  dir.write("whole.txt", file);
  EXPECT_TRUE(parser.LoadDescriptorFile(dir.file("whole.txt"))) << WStringToString(parser.mError);
  // Define, Layer and Last; the last one has no semicolon and is run by the end of the file.
  EXPECT_EQ(parser.commands.size(), 3u);
}

namespace {

// A list of `depth` levels, itself included, with "x" in the innermost one.
// Built by hand so that it can be deeper than any parsed list.
std::unique_ptr<ListDataElement> nested_list(int depth) {
  // The root counts as the first level, so the loop adds depth - 1 lists: a depth of 3 gives
  // (((x))). Each list owns the elements pushed into it, and the returned root frees them all.
  auto root = std::make_unique<ListDataElement>();
  ListDataElement* inner = root.get();
  for (int level = 1; level < depth; ++level) {
    auto* next = new ListDataElement;
    inner->mElementVector.push_back(next);
    inner = next;
  }
  inner->mElementVector.push_back(new SingleDataElementW(L"x"));
  return root;
}

std::string parens(int depth, const std::string& inside) {
  return std::string(depth, '(') + inside + std::string(depth, ')');
}

}  // namespace

TEST(DescriptorParser, ListNestingIsBounded) {
  const int limit = DescParserW::kMaxListDepth;
  // Pins the value because the expansion test further down uses depths of 200, 56 and 57, picked
  // to meet this limit exactly and to pass it by one.
  ASSERT_EQ(limit, 256);
  struct Case {
    int depth;
    bool ok;
  } cases[] = {{limit, true}, {limit + 1, false}, {60000, false}};
  TempFolder dir;
  for (const Case& c : cases) {
    // The commands on either side show that a list nested too deeply stops the load there: First
    // is kept and After is never run.
    dir.write("deep.txt", "First 1; Deep " + parens(c.depth, "x") + "; After 2");
    Recorder parser;
    EXPECT_EQ(parser.LoadDescriptorFile(dir.file("deep.txt")), c.ok) << c.depth;
    if (c.ok) {
      ASSERT_EQ(parser.commands.size(), 3u);
      EXPECT_EQ(parser.commands[1], "1:(Deep, " + parens(c.depth, "x") + ")");
    } else {
      EXPECT_EQ(join(parser.commands), "1:(First, 1)") << c.depth;
      EXPECT_EQ(WStringToString(parser.mError), "List Nested Too Deeply") << c.depth;
    }
  }
}

TEST(DescriptorParser, DefinesCannotGrowPastTheNestingBound) {
  // Each define wraps the one before it in one more list.
  const int limit = DescParserW::kMaxListDepth;
  std::string file = "Define D1 (1);\n";
  for (int i = 2; i <= limit + 5; ++i)
    file += "Define D" + std::to_string(i) + " (D" + std::to_string(i - 1) + ");\n";
  TempFolder dir;
  dir.write("chain.txt", file);
  Recorder parser;
  EXPECT_FALSE(parser.LoadDescriptorFile(dir.file("chain.txt")));
  EXPECT_EQ(WStringToString(parser.mError), "List Nested Too Deeply");
  EXPECT_EQ(parser.commands.size(), static_cast<size_t>(limit));
  EXPECT_EQ(parser.commands.back(),
            std::to_string(limit) + ":(Define, D" + std::to_string(limit) + ", (D" + std::to_string(limit - 1) + "))");

  // Expanding a list that holds a define: the levels of both add up.
  parser.mDefineMap[L"DEEP"] = nested_list(200).release();
  // 56 written levels plus the 200 of the define make 256 and pass; 57 make 257 and fail.
  for (int outer : {56, 57}) {
    ListDataElement written;
    ASSERT_TRUE(parser.ParseValues(StringToWString(parens(outer, "deep")), &written, false));
    ListDataElement expanded;
    parser.mError.clear();
    bool ok = parser.ExpandDefines(static_cast<ListDataElement*>(written.mElementVector[0]), &expanded);
    EXPECT_EQ(ok, outer + 200 <= limit) << outer;
    if (ok) {
      EXPECT_EQ(parser.ElementToString(&expanded), StringToWString(parens(outer + 200, "x")));
    } else {
      EXPECT_EQ(WStringToString(parser.mError), "List Nested Too Deeply");
    }
  }
}

TEST(DescriptorParser, HandBuiltDeepListsNeitherRecurseNorCrash) {
  // With one nested call per level, a list this deep could exhaust the stack, so writing and
  // freeing it have to work in a loop. Expanding it is refused by the depth bound instead.
  const int depth = 100000;
  std::unique_ptr<ListDataElement> deep = nested_list(depth);
  Recorder parser;
  EXPECT_EQ(parser.ElementToString(deep.get()), StringToWString(parens(depth, "x")));
  ListDataElement out;
  EXPECT_FALSE(parser.ExpandDefines(deep.get(), &out));
  EXPECT_EQ(WStringToString(parser.mError), "List Nested Too Deeply");
  deep.reset();  // freeing does not recurse either
}

TEST(DescriptorParser, DefinesThatDoubleStopAtTheElementBound) {
  // D0 is (1); each further define holds the one before twice. Expanding D(k)
  // copies D(k-1) twice, which holds 3 * 2^(k-1) - 1 elements; the command
  // whose copies take the total past the bound is the one that fails.
  std::string file = "Define D0 (1);\n";
  for (int i = 1; i < 400; ++i)
    file += "Define D" + std::to_string(i) + " (D" + std::to_string(i - 1) + ", D" + std::to_string(i - 1) + ");\n";
  // Here previous is the size of the define being copied: 2 for D0, then 5, then 11. Two copies
  // each bring the running total to 4, 14 and 36, since the parser adds up across commands. The
  // loop ends with failing as the number of the first define to pass the bound.
  size_t failing = 1, total = 0;
  for (size_t previous = 2;; previous = 2 * previous + 1, ++failing) {
    total += 2 * previous;
    if (total > DescParserW::kMaxExpandedElements) break;
  }
  TempFolder dir;
  dir.write("doubling.txt", file);
  Recorder parser;
  EXPECT_FALSE(parser.LoadDescriptorFile(dir.file("doubling.txt")));
  EXPECT_EQ(join(parser.errors), "Defines Expand Too Large");
  EXPECT_EQ(parser.commands.size(), failing);  // D0 to D(failing - 1)
}

TEST(DescriptorParser, ReadingALongDefineCountsAgainstTheBound) {
  // A define of 1000 values holds 1001 elements; every read costs that many.
  auto* values = new ListDataElement;
  for (int i = 0; i < 1000; ++i) values->mElementVector.push_back(new SingleDataElementW(L"7"));
  // Whole reads that fit within the bound; the division drops the remainder, so one more read must
  // go over.
  const size_t reads = DescParserW::kMaxExpandedElements / 1001;
  struct Case {
    const char* name;
    std::function<bool(DescParserW&, const SingleDataElementW&)> read;
  } cases[] = {
      {"string list", [](DescParserW& p, const SingleDataElementW& n) {
         std::vector<std::wstring> out;
         return p.ValueToStringList(&n, out) && out.size() == 1000;
       }},
      {"int list", [](DescParserW& p, const SingleDataElementW& n) {
         std::vector<int> out;
         return p.ValueToIntList(&n, out) && out.size() == 1000;
       }},
      {"list", [](DescParserW& p, const SingleDataElementW& n) {
         ListDataElement out;
         return p.ValueToList(&n, &out) && out.mElementVector.size() == 1000;
       }},
  };
  for (const Case& c : cases) {
    // The count of expanded elements builds up in the parser, so each kind of read needs a new
    // one.
    Recorder parser;
    // The map gets its own copy, as values is used again for the next case and deleted at the end.
    parser.mDefineMap[L"W"] = values->Clone();
    const SingleDataElementW name(L"w");
    // The loop allows one read more than should fit. If the bound were not enforced, done would
    // reach reads + 1 and the check below would fail.
    size_t done = 0;
    while (done <= reads && c.read(parser, name)) ++done;
    EXPECT_EQ(done, reads) << c.name;
    EXPECT_EQ(join(parser.errors), "Defines Expand Too Large") << c.name;
  }
  delete values;
}
