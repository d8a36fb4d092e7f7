/*
 * Pins down the text and path helpers, mostly with tables of inputs and expected results that run
 * through one function each. The parsers report success through their return value and write the
 * number to an output argument, which is preset so that a missing write shows. The path tests then
 * work on real folders below a temporary one, including a change of the process's working folder
 * that has to be undone. The application data folder is a setting that stays in place between
 * calls.
 */
#include "framework/util/StringUtil.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Pax;

TEST(FrameworkStrings, IntegerParsing) {
  // Hex digits are taken as a 32-bit pattern, so 0xFFFFFFFF reads as -1, while a decimal number
  // has to fit int32_t: 2147483648 is refused. A lone minus sign counts as zero. The sign replaces
  // the leading 0 of a hex number, so -x10 is -16 but -0x10 is refused.
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"0x1F", true, 31},
      {"0X1f", true, 31},
      {"-12", true, -12},
      {"0", true, 0},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"0xFFFFFFFF", true, -1},
      {"0x7fffffff", true, 2147483647},
      {"-", true, 0},
      {"-x10", true, -16},
      {"1x2", false, 0},
      {"12a", false, 0},
      {"", false, 0},
      {"+5", false, 0},
      {" 5", false, 0},
      {"--5", false, 0},
      {"-0x10", false, 0},
      {"1.5", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"0x100000000", false, 0},
  };
  for (const Case& c : cases) {
    // 77 is no expected value in the table, so a failed parse passes only if it really writes 0.
    int32_t out = 77;
    EXPECT_EQ(StringToInt(c.text, out), c.ok) << c.text;
    EXPECT_EQ(out, c.value) << c.text;
    out = 77;
    // The wide parser must agree with the narrow one on the same table.
    EXPECT_EQ(WStringToInt(StringToWString(c.text), out), c.ok) << c.text;
    EXPECT_EQ(out, c.value) << c.text;
  }
}

TEST(FrameworkStrings, RealParsing) {
  // A plain decimal with an optional minus sign is accepted, even without a digit before the
  // point. Exponents, a plus sign, a second point and a decimal comma fail and give 0.
  struct Case {
    const wchar_t* text;
    bool ok;
    double value;
  } cases[] = {
      {L"3.25", true, 3.25}, {L"-.5", true, -0.5}, {L"1.5", true, 1.5}, {L"-0.25", true, -0.25},
      {L"42", true, 42},     {L"1e3", false, 0},   {L"1.2.3", false, 0}, {L"", false, 0},
      {L"+1", false, 0},     {L"1,5", false, 0},
  };
  for (const Case& c : cases) {
    double out = 77;
    EXPECT_EQ(WStringToDouble(c.text, out), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(out, c.value);
  }
}

TEST(FrameworkStrings, TextHelpers) {
  EXPECT_EQ(Trim(" \t a b \n"), "a b");
  EXPECT_EQ(Trim("  "), "");
  // Bytes above ASCII stay as they are: 0xC9 is not turned into 0xE9.
  EXPECT_EQ(StringToLower("AbC\xC9"), "abc\xC9");
  EXPECT_EQ(WStringToUpper(L"abc"), L"ABC");
  // The two conversions are not inverses. Widening maps the byte 0xE9 straight to U+00E9, while
  // narrowing writes UTF-8, so the same character comes back as the two bytes C3 A9.
  EXPECT_EQ(StringToWString("a\xE9"), std::wstring(L"a\u00E9"));
  EXPECT_EQ(WStringToString(L"a\u00E9\u0414"), "a\xC3\xA9\xD0\x94");
  // 0xD800 is half of a surrogate pair and no character by itself, so nothing is written for it.
  EXPECT_EQ(WStringToString(std::wstring(1, static_cast<wchar_t>(0xD800))), "");
  // A digit, a sign or either kind of quote can start a literal; a space or a point can not.
  for (const wchar_t* yes : {L"1", L"-a", L"+", L"'x", L"\"x"}) EXPECT_TRUE(StartsLiteral(yes)) << yes;
  for (const wchar_t* no : {L"", L"a", L" 1", L"."}) EXPECT_FALSE(StartsLiteral(no)) << no;

  // Commas go in front of each full group of three digits from the right, so 100000 has one and
  // 1234567 has two. A negative value gives no text.
  struct Group {
    int32_t value;
    const wchar_t* text;
  } groups[] = {{0, L"0"},         {999, L"999"},        {1000, L"1,000"},
                {1234567, L"1,234,567"}, {100000, L"100,000"}, {2147483647, L"2,147,483,647"},
                {-1, L""}};
  for (const Group& g : groups) EXPECT_EQ(GroupDigits(g.value), g.text) << g.value;
}

TEST(FrameworkStrings, FormattingLongTexts) {
  EXPECT_EQ(FormatString("%d-%s", 5, "x"), "5-x");
  // The lengths lie just around 160 and go up to 1.5 million, so a result cut off at a fixed
  // buffer size would fail the comparison.
  for (size_t length : {size_t(159), size_t(160), size_t(161), size_t(5000), size_t(1500000)}) {
    std::string long_text(length, 'z');
    EXPECT_EQ(FormatString("<%s>", long_text.c_str()), "<" + long_text + ">") << length;
    std::wstring wide(length, L'w');
    EXPECT_EQ(FormatWideString(L"<%ls>", wide.c_str()), L"<" + wide + L">") << length;
  }
}

TEST(FrameworkStrings, EntityDecoding) {
  // An entity that is unknown or names no valid character shrinks to a bare ampersand, and its
  // name and semicolon are dropped: x&foo;y becomes x&y. An ampersand without a semicolon is plain
  // text. Names are case-sensitive. 1114112 is 0x110000, one past the last Unicode code point, and
  // 0xD800 is a surrogate. Decoding makes a single pass, so &amp;lt; ends as &lt; and not as a
  // less-than sign.
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"a &lt; b &amp;&amp; c", L"a < b && c"},
      {L"a & b", L"a & b"},
      {L"x&foo;y", L"x&y"},
      {L"&gt;&quot;&apos;&nbsp;&cr;", L">\"' \n"},
      // Numeric character references, as pugixml writes control characters.
      {L"&#65;", L"A"},
      {L"a&#10;b&#13;", L"a\nb\r"},
      {L"&#x41;&#X6a;", L"Aj"},
      {L"&#1077;", L"\u0435"},
      {L"&#0;", L"&"},
      {L"&#xD800;", L"&"},
      {L"&#1114112;", L"&"},
      {L"&#x;", L"&"},
      {L"&#6a;", L"&"},
      {L"&LT;", L"&"},
      {L"&amp;lt;", L"&lt;"},
      {L"&;", L"&"},
      {L"end&", L"end&"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeXmlEntities(c.in), c.out) << c.in;
}

TEST(FrameworkPaths, FileNamesAndFolders) {
  // Both kinds of slash separate folders, whichever comes last. The extension starts at the last
  // dot of the file name itself, so z.tar.gz loses just .gz and the dot in a.b/c is ignored.
  struct Name {
    const char* path;
    bool no_ext;
    const char* out;
  } names[] = {
      {"a/b.c/d.txt", false, "d.txt"}, {"a/b.c/d.txt", true, "d"}, {"a.b/c", true, "c"},
      {"dir\\file.png", true, "file"},  {"plain", false, "plain"},  {"x/y\\z.tar.gz", true, "z.tar"},
      {"dir/", false, ""},
  };
  for (const Name& n : names) EXPECT_EQ(GetFileName(n.path, n.no_ext), n.out) << n.path;
  // The second argument decides whether the separator stays at the end of the folder.
  EXPECT_EQ(GetFileDirectory("dir\\file", false), "dir");
  EXPECT_EQ(GetFileDirectory("dir\\file", true), "dir\\");
  EXPECT_EQ(GetFileDirectory("a/b\\c", false), "a/b");
  EXPECT_EQ(GetFileDirectory("file", true), "");
  EXPECT_EQ(RemoveTrailingSlash("a/"), "a");
  EXPECT_EQ(RemoveTrailingSlash("a\\"), "a");
  EXPECT_EQ(RemoveTrailingSlash("a"), "a");
  std::string p = "Data\\Images\\A.PNG";
  // The path is changed in place: backslashes become slashes and letters become lower case.
  NormalizeFilePath(p);
  EXPECT_EQ(p, "data/images/a.png");
}

TEST(FrameworkPaths, ResolvePath) {
  // An absolute path ignores the base. Otherwise the parts are joined and .. removes the part
  // before it. Climbing stops at a root, so ../../../x from /home/u is /x, but a relative base
  // keeps what it can't cancel: ../up with ../../x gives ../../x, since only "up" can be removed.
  // A double slash starts again at the root, so a//b becomes /b.
  struct Case {
    const char* path;
    const char* base;
    const char* out;
  } cases[] = {
      {"../x.txt", "E:\\games\\app\\", "E:\\games\\x.txt"},
      {"sub/./f", "data", "data/sub/f"},
      {"D:\\y", "C:\\anything", "D:\\y"},
      {"/abs/file", "base", "/abs/file"},
      {"a/b", "/home/u", "/home/u/a/b"},
      {"../../x", "/home/u", "/x"},
      {"../../../x", "/home/u", "/x"},
      {"../x", "a", "x"},
      {"../x", "../up", "../x"},
      {"../../x", "../up", "../../x"},
      {"x", "", "x"},
      {"a\\b", "base", "base\\a\\b"},
      {"a//b", "base", "/b"},
      {"../../../f", "C:\\a\\", "C:\\f"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolvePath(c.path, c.base), c.out) << c.path << " | " << c.base;
  EXPECT_EQ(GetFullPath("f.txt"), GetWorkingDirectory() + "/f.txt");
}

TEST(FrameworkPaths, WorkingFolderHasNoLengthLimit) {
  TempFolder dir;
  std::string deep = dir.path();
  // Twelve levels of a slash and 40 letters add 492 characters, well past the 255 checked below.
  for (int i = 0; i < 12; ++i) deep += "/" + std::string(40, static_cast<char>('a' + i));
  MakeDirectories(deep);
  ASSERT_TRUE(FileExists(deep));
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  std::string cwd = GetWorkingDirectory();
  // The old folder is restored before the results are checked, so a failed check can't leave the
  // process in the deep folder.
  ASSERT_EQ(chdir(old), 0);
  EXPECT_GT(cwd.size(), 255u);
  EXPECT_EQ(cwd, deep);
}

TEST(FrameworkPaths, FoldersAndTheAppDataFolder) {
  TempFolder dir;
  // Both separators are used in one path, and the missing parents are created too.
  MakeDirectories(dir.file("x\\y/z"));
  EXPECT_TRUE(FileExists(dir.file("x/y/z")));
  dir.write("x/y/z/f.txt", "f");
  dir.write("x/top.txt", "t");
  // The last part may hold a wildcard; it matches if some file in the folder fits, here top.txt.
  EXPECT_TRUE(FileExists(dir.file("x/*.txt")));
  EXPECT_FALSE(FileExists(dir.file("x/*.png")));

  // A symbolic link inside the tree is removed, its target kept.
  dir.write("outside/keep.txt", "k");
  ASSERT_EQ(symlink(dir.file("outside").c_str(), dir.file("x/link").c_str()), 0);
  EXPECT_TRUE(DeleteFolderTree(dir.file("x")));
  EXPECT_FALSE(FileExists(dir.file("x")));
  EXPECT_EQ(dir.read("outside/keep.txt"), "k");
  // The root and the bare name are refused, and a folder that doesn't exist also reports false.
  EXPECT_FALSE(DeleteFolderTree("/"));
  EXPECT_FALSE(DeleteFolderTree("a"));
  EXPECT_FALSE(DeleteFolderTree(dir.file("missing")));

  // A missing slash is added at the end, and one that is already there is not doubled.
  SetAppDataFolder("/data/app");
  EXPECT_EQ(GetAppDataFolder(), "/data/app/");
  SetAppDataFolder("/data/app/");
  EXPECT_EQ(GetAppDataFolder(), "/data/app/");
  SetAppDataFolder("");
  EXPECT_EQ(GetAppDataFolder(), "");
}

TEST(FrameworkStrings, DirectXErrorNames) {
  // The code is above INT32_MAX as an unsigned number, hence the cast. Codes without a name come
  // back as eight hex digits.
  EXPECT_EQ(GetDirectXErrorText(static_cast<int32_t>(0x88760868u)), "D3DERR_DEVICELOST");
  EXPECT_EQ(GetDirectXErrorText(0), "S_OK");
  EXPECT_EQ(GetDirectXErrorText(0x1234), "0x00001234");
}
