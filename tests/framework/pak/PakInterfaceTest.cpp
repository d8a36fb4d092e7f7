/*
 * Tests the archive layer from packing to reading. Entries are encoded in memory, written to a
 * temporary folder, added to a PakInterface and read back through its stdio-like calls, with plain
 * files on disk as the second source. Many tests make a PakInterface of their own; the wrapper and
 * stream buffer tests use the process-wide one, so an archive they add is not tied to a local
 * object. Tests that look up plain files by relative name enter their folder first through
 * InFolder, since the working folder belongs to the whole process.
 */
#include "framework/pak/PakIFStreamBuf.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/PakWriter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace pak_interface_test_cases {

using namespace paklib;

namespace {

// Data is copied as a byte range, so NUL and 0xFF bytes inside the string are kept.
PakWriterEntry entry(const std::string& name, const std::string& data, uint64_t time = 0) {
  PakWriterEntry e;
  e.name = name;
  e.data.assign(data.begin(), data.end());
  e.file_time = time;
  return e;
}

// EXPECT is used here because the fatal ASSERT macros return without a value and cannot stand in a
// function that returns one. After a failure the caller goes on with whatever bytes there are.
std::vector<uint8_t> encode(const std::vector<PakWriterEntry>& entries) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(encode_pak(entries, bytes, &error)) << error;
  return bytes;
}

// A name that does not open gives "<missing>", so a table can list expected failures beside
// expected contents; an empty entry gives "" instead. The 7-byte buffer makes longer data take
// several reads: 256 bytes need 36 full blocks, one of 4 bytes and a last call returning 0.
std::string read_all(PakInterface& pak, const std::string& name, const char* mode = "rb") {
  PakFile* f = pak.FOpen(name, mode);
  if (!f) return "<missing>";
  std::string out;
  char buffer[7];
  size_t n;
  while ((n = pak.FRead(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  pak.FClose(f);
  return out;
}

// Keeps the working folder of a test and restores it afterwards.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) {
    char buffer[4096];
    // The old folder must be read before chdir changes it. If getcwd fails, "." is kept and the
    // destructor's chdir stays where it is.
    mOld = getcwd(buffer, sizeof buffer) ? buffer : ".";
    EXPECT_EQ(chdir(folder.c_str()), 0);
  }
  // The "!" makes use of the result, since a plain cast to void does not quiet GCC for functions
  // marked warn_unused_result. An InFolder declared after its TempFolder is destroyed first, so
  // the process has left the folder by the time the TempFolder goes.
  ~InFolder() { (void)!chdir(mOld.c_str()); }

 private:
  std::string mOld;
};

}  // namespace

TEST(PakArchive, ToolPacksFolderAndArchiveOpens) {
  TempFolder dir;
  dir.write("content/data/a.txt", "alpha");
  dir.write("content/data/sub/b.bin", std::string("\0\1\2\xff", 4));
  dir.write("content/top.xml", "<x/>");
  // The test runs the real command line program, which must already be built under the folder that
  // CORVA_TEST_BINARY_DIR names.
  std::string tool = std::string(CORVA_TEST_BINARY_DIR) + "/bin/pak";
  std::string command = tool + " pack " + dir.file("content") + " " + dir.file("main.pak");
  ASSERT_EQ(std::system(command.c_str()), 0);

  // Stored masked: the magic does not appear in the clear.
  std::string raw = dir.read("main.pak");
  // Fatal, because bytes 0 and 3 are read next. Eight bytes are the magic and the version.
  ASSERT_GE(raw.size(), 8u);
  // The magic 0xBAC04AC0 is stored low byte first, so byte 0 comes from 0xC0 and byte 3 from 0xBA.
  // With the mask 0xF7 they appear in the file as 0x37 and 0x4D.
  EXPECT_EQ(static_cast<uint8_t>(raw[0]), 0xC0 ^ pak_mask);
  EXPECT_EQ(static_cast<uint8_t>(raw[3]), 0xBA ^ pak_mask);
  EXPECT_EQ(raw.find("alpha"), std::string::npos);

  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(dir.file("main.pak")));
  EXPECT_EQ(read_all(pak, "data/a.txt"), "alpha");
  EXPECT_EQ(read_all(pak, "DATA\\SUB\\B.BIN"), std::string("\0\1\2\xff", 4));
  EXPECT_EQ(read_all(pak, "top.xml"), "<x/>");
  EXPECT_TRUE(pak.EntryExists("data\\sub\\b.bin"));
  // Entry names start below the packed folder, so "content" is not part of them.
  EXPECT_FALSE(pak.EntryExists("content\\top.xml"));

  // The tool lists and unpacks what it packed.
  std::string list = tool + " list " + dir.file("main.pak") + " > " + dir.file("list.txt");
  ASSERT_EQ(std::system(list.c_str()), 0);
  EXPECT_NE(dir.read("list.txt").find("data\\sub\\b.bin"), std::string::npos);
  std::string extract = tool + " extract " + dir.file("main.pak") + " " + dir.file("out");
  ASSERT_EQ(std::system(extract.c_str()), 0);
  EXPECT_EQ(dir.read("out/data/sub/b.bin"), std::string("\0\1\2\xff", 4));
}

TEST(PakArchive, EveryByteValueSurvivesTheMask) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  TempFolder dir;
  // The time has bits in both 32-bit halves, so losing or swapping one of the two stored words
  // would show.
  dir.write_bytes("a.pak", encode({entry("bytes.bin", all, 0x01D0000012345678ull)}));
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(dir.file("a.pak")));
  EXPECT_EQ(read_all(pak, "bytes.bin"), all);

  std::vector<PakWriterEntry> back;
  std::string error;
  ASSERT_TRUE(read_pak_file(dir.file("a.pak"), back, &error)) << error;
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].file_time, 0x01D0000012345678ull);
}

// Look-up ignores case, kind and number of separators, folders cancelled by "..", and a leading
// working folder. "data/Images/../Fonts//a.txt" thus reaches DATA\FONTS\A.TXT. "/nowhere/a.txt"
// and "../a.txt" must stay missing and not fall back to the top-level A.TXT, although their last
// part is the same.
TEST(PakArchive, NameSpellingsFindTheEntry) {
  TempFolder dir;
  dir.write_bytes("a.pak", encode({entry("DATA\\FONTS\\A.TXT", "fonts"), entry("A.TXT", "top")}));
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(dir.file("a.pak")));
  char buffer[4096];
  std::string cwd = getcwd(buffer, sizeof buffer);
  // The working folder in front of a name has to be recognised in upper case too, even where the
  // disk itself tells cases apart.
  std::string cwd_upper = upper_case_copy(cwd);

  struct Case {
    std::string name;
    std::string expect;
  } cases[] = {
      {"data/Images/../Fonts//a.txt", "fonts"},
      {"DATA\\FONTS\\A.TXT", "fonts"},
      {"data\\fonts\\a.txt", "fonts"},
      {"data///fonts\\\\a.txt", "fonts"},
      {cwd + "\\data\\fonts\\a.txt", "fonts"},
      {cwd + "/data/fonts/a.txt", "fonts"},
      {cwd_upper + "\\DATA\\FONTS\\A.TXT", "fonts"},
      {"Images/../a.txt", "top"},
      {"a.txt", "top"},
      {"/nowhere/a.txt", "<missing>"},
      {"../a.txt", "<missing>"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_all(pak, c.name), c.expect) << c.name;
}

// A ".." removes the folder before it: in "a/b/../../c" the first drops b, the second drops a, and
// C is left. With nothing before it, ".." stays, as does a leading ".". In "a\..b" the dots are
// part of a longer name and remove nothing.
TEST(PakNames, Normalisation) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"data/Images/../Fonts//a.txt", "DATA\\FONTS\\A.TXT"},
      {"Images/../a.txt", "A.TXT"},
      {"./a.txt", ".\\A.TXT"},
      {"../a.txt", "..\\A.TXT"},
      {"/abs/x", "\\ABS\\X"},
      {"a/b/../../c", "C"},
      {"a\\..b", "A\\..B"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(normalize_pak_name(c.in, out)) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
  EXPECT_EQ(strip_extension("IMAGES\\FOO.PNG"), "IMAGES\\FOO");
  // Only a dot in the last part of the path begins an extension; here the dot belongs to the
  // folder A.B.
  EXPECT_EQ(strip_extension("A.B\\C"), "A.B\\C");
}

// A record keeps the name length in one byte, so 255 is the longest name that fits. Longer names
// must fail outright, since a shortened one could match another entry.
TEST(PakNames, NamesLongerThanARecordAreRefusedNotCut) {
  std::string name255(255, 'a');
  std::string name300(300, 'a');
  std::string out;
  EXPECT_TRUE(normalize_pak_name(name255, out));
  EXPECT_FALSE(normalize_pak_name(name300, out));
  EXPECT_TRUE(out.empty());

  // The tool refuses to store such a name.
  std::vector<uint8_t> bytes;
  std::string error;
  // In one byte the length 256 would be stored as 0.
  EXPECT_FALSE(encode_pak({entry(std::string(256, 'b'), "x")}, bytes, &error));
  EXPECT_NE(error.find("255"), std::string::npos);
  // The two names are equal once case is ignored, so a look-up could not tell them apart and the
  // packer refuses the pair.
  EXPECT_FALSE(encode_pak({entry("a.txt", "1"), entry("A.TXT", "2")}, bytes, &error));

  // A long name never reaches the entry whose name is its first 255 bytes.
  TempFolder dir;
  dir.write_bytes("a.pak", encode({entry(name255, "short")}));
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(dir.file("a.pak")));
  EXPECT_EQ(read_all(pak, name255), "short");
  // This name has 259 bytes and its first 255 are exactly the stored name, so any cutting would
  // make it match.
  EXPECT_FALSE(pak.EntryExists(name255 + "bbbb"));
  EXPECT_EQ(pak.FOpen(name255 + "bbbb", "rb"), nullptr);
}

// The order of the AddPakFile calls decides: the archive added last hides an equal name in an
// earlier one, whatever the case, while names held by a single archive stay reachable.
TEST(PakArchive, LaterArchiveWins) {
  TempFolder dir;
  dir.write_bytes("one.pak", encode({entry("same.txt", "first"), entry("only1.txt", "1")}));
  dir.write_bytes("two.pak", encode({entry("SAME.TXT", "second"), entry("only2.txt", "2")}));
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(dir.file("one.pak")));
  ASSERT_TRUE(pak.AddPakFile(dir.file("two.pak")));
  EXPECT_EQ(read_all(pak, "same.txt"), "second");
  EXPECT_EQ(read_all(pak, "only1.txt"), "1");
  EXPECT_EQ(read_all(pak, "only2.txt"), "2");
}

TEST(PakArchive, WrongHeadersAndDamageAreRefused) {
  std::vector<uint8_t> good = encode({entry("a.txt", "hello"), entry("b\\c.txt", "world!")});
  // Returns a changed copy, so no case builds on another. Each byte is masked as it is stored,
  // because "good" is already encoded.
  auto with_u32 = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i)) ^ pak_mask;
    return b;
  };
  // Directory record 1: flags at 8, length at 9, name 10..14, size at 15.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"wrong magic", with_u32(0, 0xBAC04AC1u)},
      {"version 1", with_u32(4, 1)},
      {"size past the end", with_u32(15, 1000)},
      {"size near 4 GB", with_u32(15, 0xFFFFFFF0u)},
      {"only four bytes", std::vector<uint8_t>(good.begin(), good.begin() + 4)},
  };
  TempFolder dir;
  // The size near 4 GB is a case of its own because a 32-bit sum would wrap: 0xFFFFFFF0 + 0x20
  // gives 0x10, which seems to fit in the file.
  for (const Case& c : cases) {
    dir.write_bytes("bad.pak", c.bytes);
    PakInterface pak;
    EXPECT_FALSE(pak.AddPakFile(dir.file("bad.pak"))) << c.what;
    EXPECT_FALSE(pak.EntryExists("a.txt")) << c.what;
  }
  // Every archive cut short fails and adds nothing.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    dir.write_bytes("cut.pak", std::vector<uint8_t>(good.begin(), good.begin() + cut));
    PakInterface pak;
    EXPECT_FALSE(pak.AddPakFile(dir.file("cut.pak"))) << cut;
    // The whole archive has 8 + 19 + 21 + 1 + 11 = 60 bytes. From cut 27 on the record of a.txt is
    // complete, yet it must not become visible, so entries may be published only once the entire
    // archive has been checked.
    EXPECT_FALSE(pak.EntryExists("a.txt")) << cut;
  }
  // A name length running past the end.
  std::vector<uint8_t> header(good.begin(), good.begin() + 8);
  header.push_back(0 ^ pak_mask);
  header.push_back(200 ^ pak_mask);
  header.push_back('x' ^ pak_mask);
  dir.write_bytes("name.pak", header);
  PakInterface pak;
  EXPECT_FALSE(pak.AddPakFile(dir.file("name.pak")));
  EXPECT_FALSE(pak.AddPakFile(dir.file("missing.pak")));

  // An archive whose first flags byte ends the directory loads with no entries.
  dir.write_bytes("empty.pak", encode({}));
  // The same object that has just refused two files still accepts a good one. This archive is 9
  // bytes long: the header and the ending flags byte.
  EXPECT_TRUE(pak.AddPakFile(dir.file("empty.pak")));
}

TEST(PakFileReads, EndOfEntryBehaviour) {
  TempFolder dir;
  dir.write_bytes("a.pak", encode({entry("crlf.txt", "a\r\nb"), entry("ten.bin", "0123456789"),
                                   entry("odd.bin", std::string("\x41\x00\x0d\x00\x42", 5)),
                                   entry("empty.txt", "")}));
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(dir.file("a.pak")));

  // FGetC skips the carriage return.
  PakFile* f = pak.FOpen("crlf.txt", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pak.FGetC(f), 'a');
  EXPECT_EQ(pak.FGetC(f), '\n');
  EXPECT_EQ(pak.FGetC(f), 'b');
  EXPECT_EQ(pak.FGetC(f), -1);
  // The failed read leaves the position at the end, which is where UnGetC then steps back from.
  EXPECT_NE(pak.FEof(f), 0);
  // UnGetC steps back one byte; the byte already there comes again.
  EXPECT_EQ(pak.UnGetC('z', f), 'z');
  EXPECT_EQ(pak.FGetC(f), 'b');
  pak.FClose(f);

  // FGetS keeps the line feed and returns null at the end.
  f = pak.FOpen("crlf.txt", "r");
  char line[64];
  ASSERT_NE(pak.FGetS(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "a\n");
  // The last line has no line feed, so it ends with the data and still counts as a line; null
  // comes on the next call.
  ASSERT_NE(pak.FGetS(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "b");
  EXPECT_EQ(pak.FGetS(line, sizeof line, f), nullptr);
  pak.FClose(f);

  // FGetS stops after length - 1 bytes.
  f = pak.FOpen("ten.bin", "rb");
  ASSERT_NE(pak.FGetS(line, 4, f), nullptr);
  EXPECT_STREQ(line, "012");
  ASSERT_NE(pak.FGetS(line, 1, f), nullptr);  // room for the terminator only
  EXPECT_STREQ(line, "");
  // Three bytes were taken by the first call and none by the second, which had no room for data.
  EXPECT_EQ(pak.FTell(f), 3);
  pak.FClose(f);

  // FRead returns every byte, carriage returns included.
  EXPECT_EQ(read_all(pak, "crlf.txt"), "a\r\nb");

  // Seeks clamp into the entry.
  f = pak.FOpen("ten.bin", "rb");
  struct Seek {
    int32_t offset;
    int origin;
    int32_t expect;
  } seeks[] = {
      {20, SEEK_SET, 10}, {-1, SEEK_END, 9}, {-5, SEEK_CUR, 4}, {-100, SEEK_CUR, 0},
      {3, SEEK_SET, 3},   {100, 7, 3},       {5, SEEK_END, 10}, {-20, SEEK_END, 0},
  };
  // All rows share one handle, so a SEEK_CUR row starts where the row before ended: 9 - 5 = 4,
  // then 4 - 100 is held at 0. The origin 7 is none of the three known ones; it leaves the
  // position at 3 and FSeek still returns 0.
  for (const Seek& s : seeks) {
    EXPECT_EQ(pak.FSeek(f, s.offset, s.origin), 0);
    EXPECT_EQ(pak.FTell(f), s.expect) << s.offset << " " << s.origin;
  }
  pak.FSeek(f, -1, SEEK_END);
  // The end is judged by position. Once '9' has been read FEof is already non-zero, whereas feof
  // in C needs a read that fails first.
  EXPECT_EQ(pak.FEof(f), 0);
  EXPECT_EQ(pak.FGetC(f), '9');
  EXPECT_NE(pak.FEof(f), 0);

  // Whole elements only; the partial element is consumed.
  char buffer[16] = {};
  pak.FSeek(f, 0, SEEK_SET);
  // Twelve bytes are asked for and ten are left. Two whole elements are counted, but the remaining
  // two bytes are copied and passed over as well.
  EXPECT_EQ(pak.FRead(buffer, 4, 3, f), 2u);
  EXPECT_EQ(pak.FTell(f), 10);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  EXPECT_EQ(pak.FRead(buffer, 4, 3, f), 0u);
  EXPECT_EQ(pak.FRead(buffer, 0, 3, f), 0u);
  // Element size x count beyond any address space reads what is left.
  pak.FSeek(f, 6, SEEK_SET);
  // The product is 2^N + 8 for an N-bit size_t and does not fit. The answer must come from the
  // four bytes left, which make two elements of two bytes.
  EXPECT_EQ(pak.FRead(buffer, 2, SIZE_MAX / 2 + 5, f), 2u);
  EXPECT_EQ(pak.FTell(f), 10);
  pak.FSeek(f, 6, SEEK_SET);
  // Four bytes are left, far less than one element, so the count is 0.
  EXPECT_EQ(pak.FRead(buffer, SIZE_MAX, 3, f), 0u);
  pak.FClose(f);

  // 16-bit units: 0x000D skipped, a lone last byte ends the data.
  f = pak.FOpen("odd.bin", "rb");
  // The bytes are 41 00, 0D 00 and a single 42. The first pair is returned; the next call skips
  // 000D, finds half a unit, consumes it and returns 0xFFFF, which leaves the position at 5.
  EXPECT_EQ(pak.FGetWC(f), 0x0041);
  EXPECT_EQ(pak.FGetWC(f), 0xFFFF);
  EXPECT_EQ(pak.FTell(f), 5);
  pak.FClose(f);

  f = pak.FOpen("empty.txt", "rb");
  // An empty entry opens like any other and is at its end from the start; null is kept for names
  // that are not found.
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pak.FGetC(f), -1);
  EXPECT_EQ(pak.FGetS(line, sizeof line, f), nullptr);
  EXPECT_NE(pak.FEof(f), 0);
  pak.FClose(f);
}

TEST(PakFileReads, WritingNeverTouchesTheArchive) {
  TempFolder dir;
  dir.write_bytes("a.pak", encode({entry("save.txt", "archived")}));
  std::string before = dir.read("a.pak");
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(dir.file("a.pak")));
  // Relative names now refer to the temporary folder, so the file made by "wb" lands beside the
  // archive.
  InFolder in(dir.path());

  // A mode that can write looks past the archive, so the archived save.txt does not count here.
  EXPECT_EQ(pak.FOpen("save.txt", "r+"), nullptr);  // no such plain file
  PakFile* f = pak.FOpen("save.txt", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pak.FRead(nullptr, 1, 0, f), 0u);
  pak.FClose(f);
  EXPECT_EQ(dir.read("save.txt"), "");
  EXPECT_EQ(dir.read("a.pak"), before);
  // An empty save.txt now lies on disk too. Reading still gives the archived text, so for read
  // modes the archive comes before the disk; the upper-case mode letters are accepted as well.
  EXPECT_EQ(read_all(pak, "save.txt", "RT"), "archived");
}

TEST(PakFileReads, PlainFilesWhateverTheLetterCase) {
  TempFolder dir;
  dir.write("Data/Mixed/File.TXT", "line1\r\nline2\n");
  PakInterface pak;
  InFolder in(dir.path());

  EXPECT_TRUE(pak.FileExists("data\\mixed\\file.txt"));
  // A folder counts as existing here, although FOpen below refuses to open it.
  EXPECT_TRUE(pak.FileExists("DATA/MIXED"));
  EXPECT_FALSE(pak.FileExists("data/mixed/other.txt"));
  // No archive has been added, and EntryExists does not look at the disk.
  EXPECT_FALSE(pak.EntryExists("Data/Mixed/File.TXT"));
  EXPECT_EQ(read_all(pak, "data\\mixed\\file.txt", "rb"), "line1\r\nline2\n");
  // Block reads give every byte in text mode too, as from an archive.
  EXPECT_EQ(read_all(pak, "data/mixed/file.txt", "r"), "line1\r\nline2\n");
  // Line reads in text mode take CR LF as LF.
  PakFile* f = pak.FOpen("DATA/MIXED/FILE.TXT", "rt");
  ASSERT_NE(f, nullptr);
  char line[64];
  ASSERT_NE(pak.FGetS(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "line1\n");
  // The position counts bytes on disk: "line1\r\n" is 7 bytes, although the line returned has 6
  // characters.
  EXPECT_EQ(pak.FTell(f), 7);
  pak.FClose(f);
  EXPECT_EQ(pak.FOpen("nothing.txt", "rb"), nullptr);
  EXPECT_EQ(pak.FOpen("data/mixed", "rb"), nullptr);  // a folder
}

TEST(PakFind, ArchiveThenDiskListsEachFolderOnce) {
  TempFolder dir;
  dir.write_bytes("a.pak", encode({entry("DATA\\A.TXT", "a"), entry("DATA\\SUB\\B.TXT", "bb"),
                                   entry("DATA\\SUB\\C.TXT", "c"), entry("OTHER\\D.TXT", "d")}));
  dir.write("data/disk.png", "p");
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(dir.file("a.pak")));
  InFolder in(dir.path());

  PakFindData data;
  std::vector<std::pair<std::string, uint32_t>> found;
  PakFind* find = pak.FindFirstFile("data/*", &data);
  ASSERT_NE(find, nullptr);
  // FindFirstFile has already filled in the first match, so the body must run before FindNextFile
  // overwrites it.
  do {
    found.emplace_back(data.file_name, data.file_attributes);
    if (data.file_name == "A.TXT") {
      EXPECT_EQ(data.file_size_low, 1u);
    }
  } while (pak.FindNextFile(find, &data));
  EXPECT_TRUE(pak.FindClose(find));
  // Archive matches come first, with attributes 0 for files, then those on disk. SUB holds two
  // entries but is listed once, and OTHER lies outside the pattern's folder.
  std::vector<std::pair<std::string, uint32_t>> expect = {
      {"A.TXT", 0}, {"SUB", FILE_ATTRIBUTE_DIRECTORY}, {"disk.png", FILE_ATTRIBUTE_NORMAL}};
  EXPECT_EQ(found, expect);

  // The tail of the pattern is a substring test; the name keeps the prefix.
  found.clear();
  find = pak.FindFirstFile("DATA\\SUB\\*.TXT", &data);
  ASSERT_NE(find, nullptr);
  do {
    found.emplace_back(data.file_name, data.file_attributes);
  } while (pak.FindNextFile(find, &data));
  pak.FindClose(find);
  expect = {{"B.TXT", 0}, {"C.TXT", 0}};
  EXPECT_EQ(found, expect);

  find = pak.FindFirstFile("DATA\\S*", &data);
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(data.file_name, "SUB");
  EXPECT_FALSE(pak.FindNextFile(find, &data));
  pak.FindClose(find);

  // Without "*" only the disk is searched.
  EXPECT_EQ(pak.FindFirstFile("DATA\\A.TXT", &data), nullptr);
  find = pak.FindFirstFile("DATA\\DISK.PNG", &data);
  ASSERT_NE(find, nullptr);
  // A match on disk is reported with the spelling it has there, not the one in the pattern.
  EXPECT_EQ(data.file_name, "disk.png");
  pak.FindClose(find);
  EXPECT_EQ(pak.FindFirstFile("nothing/*", &data), nullptr);
}

// The extension is dropped on both sides and the rest must match in full. "images/foo.png" finds
// FOO.JPG, while "images/fo.png" finds nothing, although FO begins both stored names.
TEST(PakFind, BaseNameLookUp) {
  TempFolder dir;
  dir.write_bytes("a.pak", encode({entry("IMAGES\\FOO.JPG", "j"), entry("IMAGES\\FOOD.PNG", "p")}));
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(dir.file("a.pak")));
  EXPECT_TRUE(pak.EntryBaseNameExists("images/foo.png"));
  EXPECT_TRUE(pak.EntryBaseNameExists("images/foo"));
  EXPECT_TRUE(pak.EntryBaseNameExists("images/food.gif"));
  EXPECT_FALSE(pak.EntryBaseNameExists("images/fo.png"));
  EXPECT_FALSE(pak.EntryBaseNameExists("images/zzz.png"));
}

TEST(PakGlobal, WrappersUseTheProcessInterface) {
  PakInterface* global = GetPakInterface();
  ASSERT_NE(global, nullptr);
  {
    PakInterface second;  // a later interface stays unpublished
    EXPECT_EQ(GetPakInterface(), global);
  }
  // Destroying the second interface must not clear or replace the published one.
  EXPECT_EQ(GetPakInterface(), global);

  TempFolder dir;
  dir.write_bytes("g.pak", encode({entry("global_only\\x.txt", "xy\r\nz")}));
  // Nothing here removes the archive from the process-wide interface again, so its entry names
  // should not clash with those other tests look up.
  ASSERT_TRUE(global->AddPakFile(dir.file("g.pak")));
  EXPECT_TRUE(PakFileExists("global_only/x.txt"));
  PakFile* f = PakOpen("global_only/x.txt", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(PakGetC(f), 'x');
  char line[16];
  ASSERT_NE(PakGetLine(line, sizeof line, f), nullptr);
  // 'x' is already consumed, so the line starts at "y"; its carriage return is dropped.
  EXPECT_STREQ(line, "y\n");
  EXPECT_EQ(PakSeek(f, 0, SEEK_END), 0);
  // The carriage return counts in positions: x, y, CR, LF and z make 5.
  EXPECT_EQ(PakTell(f), 5);
  EXPECT_NE(PakEof(f), 0);
  EXPECT_EQ(PakClose(f), 0);
}

TEST(PakStream, StreamBufferReadsWholeBlocksAndSeeks) {
  TempFolder dir;
  dir.write_bytes("s.pak", encode({entry("ten.bin", "0123456789")}));
  ASSERT_TRUE(GetPakInterface()->AddPakFile(dir.file("s.pak")));

  corva::fw::PakIFStreamBuf buf;
  buf.open("no/such/file.bin");
  EXPECT_FALSE(buf.is_open());
  char block[4];
  // Without an open entry a read gives 0 bytes.
  EXPECT_EQ(buf.sgetn(block, 4), 0);

  buf.open("ten.bin");
  ASSERT_TRUE(buf.is_open());
  EXPECT_EQ(buf.sgetn(block, 4), 4);
  EXPECT_EQ(std::string(block, 4), "0123");
  EXPECT_EQ(buf.sgetn(block, 4), 4);
  EXPECT_EQ(buf.sgetn(block, 4), 0);  // the last two bytes are consumed
  // Although the last call reported 0, the position has moved past the two leftover bytes to 10.
  EXPECT_EQ(buf.pubseekoff(0, std::ios_base::cur), 10);
  EXPECT_EQ(buf.pubseekoff(0, std::ios_base::end), 10);
  EXPECT_EQ(buf.pubseekoff(-3, std::ios_base::end), 7);
  EXPECT_EQ(buf.pubseekoff(15, std::ios_base::beg), 10);
  // Seeking by offset works from all three origins, but an absolute position is answered with -1,
  // the value the standard library uses for a failed seek.
  EXPECT_EQ(buf.pubseekpos(2), -1);
  buf.close();
  EXPECT_FALSE(buf.is_open());
}

TEST(PakWriterTool, ExtractRefusesNamesThatLeaveTheFolder) {
  TempFolder dir;
  // The second name goes down one folder and up two, so it ends above the target. The third starts
  // at a root and the fourth has an empty part between its separators.
  for (const char* name : {"..\\evil.txt", "a\\..\\..\\evil.txt", "\\abs.txt", "a\\\\b"}) {
    std::string error;
    EXPECT_FALSE(extract_entries({entry(name, "x")}, dir.file("out"), &error)) << name;
  }
  std::string error;
  EXPECT_TRUE(extract_entries({entry("ok\\fine.txt", "x")}, dir.file("out"), &error)) << error;
  EXPECT_EQ(dir.read("out/ok/fine.txt"), "x");
}

TEST(PakWriterTool, PackingFollowsLinksButRefusesLoops) {
  TempFolder dir;
  dir.write("content/a/x.txt", "x");
  ASSERT_EQ(symlink(dir.file("content/a").c_str(), dir.file("content/b").c_str()), 0);
  std::vector<PakWriterEntry> entries;
  std::string error;
  ASSERT_TRUE(collect_folder(dir.file("content"), entries, &error)) << error;
  // The linked folder is walked like a real one, so the single file is collected under both names.
  // The checks below also rely on a coming before b.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "a\\x.txt");
  EXPECT_EQ(entries[1].name, "b\\x.txt");

  // A link back to a folder being walked would be walked without end.
  ASSERT_EQ(symlink(dir.file("content").c_str(), dir.file("content/a/up").c_str()), 0);
  // The walk would go content, a, up and be in content again. It must fail with an error, whereas
  // the link b above was fine because it does not lead to a folder still being walked.
  EXPECT_FALSE(collect_folder(dir.file("content"), entries, &error));
  EXPECT_NE(error.find("links back"), std::string::npos) << error;
}

namespace {

// An archive laid out byte by byte from the format, without the packer:
// magic, version, one record per entry {flags, name length, name, size,
// file time low word first}, the ending flags byte, then the data back to
// back; every byte XOR-ed with the mask 0xF7.
struct HandEntry {
  // The length is written as one byte, so a name here may have at most 255 bytes.
  std::string name;
  std::string data;
  uint64_t time;
};

// Because this shares no code with encode_pak, a layout mistake made alike in packer and reader
// would still be noticed.
std::vector<uint8_t> hand_built_pak(const std::vector<HandEntry>& entries) {
  std::vector<uint8_t> plain;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) plain.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  u32(0xBAC04AC0u);
  u32(0);
  for (const HandEntry& e : entries) {
    plain.push_back(0x00);
    plain.push_back(static_cast<uint8_t>(e.name.size()));
    plain.insert(plain.end(), e.name.begin(), e.name.end());
    u32(static_cast<uint32_t>(e.data.size()));
    u32(static_cast<uint32_t>(e.time));
    u32(static_cast<uint32_t>(e.time >> 32));
  }
  // The flags byte 0x80 stands where the next record would begin and ends the directory.
  plain.push_back(0x80);
  // Data follows in record order without gaps, so an entry starts where the sizes of those before
  // it add up to.
  for (const HandEntry& e : entries) plain.insert(plain.end(), e.data.begin(), e.data.end());
  // Masking comes last and covers header, directory and data alike.
  for (uint8_t& b : plain) b ^= 0xF7;
  return plain;
}

// UTF-16LE with a byte-order mark.
std::string utf16le(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  // Units are written low byte first, so U+0D05 becomes 05 0D. A surrogate pair passes through as
  // its two units.
  for (char16_t u : text) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

}  // namespace

TEST(PakArchive, ArchiveBuiltByteByByteFromTheFormat) {
  const std::vector<HandEntry> entries = {
      {"DATA\\Fonts\\a.txt", "first\r\nline", 0x01D2345678ABCDEFull},
      {"b.bin", std::string("\x00\x0D\xFF\x80", 4), 0x0000000100000002ull},
      {"empty.txt", "", 0},
      {"Last.DAT", "tail", 7},
  };
  std::vector<uint8_t> bytes = hand_built_pak(entries);
  // A record takes 2 bytes for flags and length, the name, and 12 for size and time.
  // "DATA\Fonts\a.txt" has 16 characters, hence 30 bytes. The total is 122.
  ASSERT_EQ(bytes.size(), 8u + (2 + 16 + 12) + (2 + 5 + 12) + (2 + 9 + 12) + (2 + 8 + 12) + 1 + 11 + 4 + 0 + 4);
  EXPECT_EQ(bytes[0], 0xC0 ^ 0xF7);
  EXPECT_EQ(bytes[3], 0xBA ^ 0xF7);

  TempFolder dir;
  dir.write_bytes("hand.pak", bytes);
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(dir.file("hand.pak")));
  EXPECT_EQ(read_all(pak, "data/fonts/A.TXT"), "first\r\nline");
  EXPECT_EQ(read_all(pak, "B.BIN"), std::string("\x00\x0D\xFF\x80", 4));
  EXPECT_EQ(read_all(pak, "empty.txt"), "");
  EXPECT_EQ(read_all(pak, "last.dat"), "tail");
  EXPECT_TRUE(pak.EntryExists("LAST.DAT"));

  // Sizes and times as the records hold them.
  for (const HandEntry& e : entries) {
    PakFindData data;
    // Only a pattern with "*" searches archives, so the last letter is replaced by one: "b.bin"
    // becomes "b.bi*", which matches that entry alone.
    PakFind* find = pak.FindFirstFile(e.name.substr(0, e.name.size() - 1) + "*", &data);
    ASSERT_NE(find, nullptr) << e.name;
    EXPECT_EQ(data.file_size_low, e.data.size()) << e.name;
    EXPECT_EQ(data.last_write_time, e.time) << e.name;
    pak.FindClose(find);
  }

  // The packer writes the same bytes and reads them back.
  std::vector<PakWriterEntry> packed;
  for (const HandEntry& e : entries) packed.push_back(entry(e.name, e.data, e.time));
  // Equal bytes mean that the packer keeps the spelling of names, such as "Last.DAT", and the
  // order of the entries.
  EXPECT_EQ(encode(packed), bytes);
  std::vector<PakWriterEntry> back;
  std::string error;
  ASSERT_TRUE(read_pak_file(dir.file("hand.pak"), back, &error)) << error;
  ASSERT_EQ(back.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(back[i].name, entries[i].name);
    EXPECT_EQ(std::string(back[i].data.begin(), back[i].data.end()), entries[i].data);
    EXPECT_EQ(back[i].file_time, entries[i].time);
  }
}

// A parser opens its file in mode "r" and reads blocks: it must get the same
// bytes from disk as from an archive. In UTF-16 the units U+0D05 and U+000A
// are the bytes 05 0D 0A 00, whose 0D 0A is no line end.
TEST(PakFileReads, DiskAndArchiveGiveTheSameBytesInTextMode) {
  const std::string texts[] = {
      utf16le(u"<a>\u0D05\n\u0DFF\r\n</a>"),
      "<a>\r\nb\r\r\n</a>\r",
      std::string("\x0D\x0A\x00\x0D", 4),
  };
  TempFolder dir;
  for (const std::string& text : texts) {
    dir.write("disk.xml", text);
    // Packed by hand, so that the packer has no part in the comparison.
    dir.write_bytes("p.pak", hand_built_pak({{"PACKED.XML", text, 0}}));
    PakInterface pak;
    ASSERT_TRUE(pak.AddPakFile(dir.file("p.pak")));
    for (const char* mode : {"r", "rt", "rb"}) {
      // Turning 0D 0A into 0A would drop one byte and shift the rest of a UTF-16 text by half a
      // unit.
      EXPECT_EQ(read_all(pak, dir.file("disk.xml"), mode), text) << mode;
      EXPECT_EQ(read_all(pak, "packed.xml", mode), text) << mode;
    }
  }
}

// A name holding a NUL byte would be cut there by the system and find the
// file named by its first part: it opens, exists and finds nothing, on disk,
// in an archive and through the process-wide wrappers.
TEST(PakNames, NamesWithANulByteFindNothing) {
  TempFolder dir;
  dir.write("a.a3d", "disk");
  dir.write("a.a3d_0.wav", "variant");
  dir.write_bytes("n.pak", encode({entry("IN.TXT", "entry")}));
  InFolder in(dir.path());
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile("n.pak"));
  // Built from a count and a character because the literal "\0" would give an empty string.
  const std::string nul(1, '\0');
  const std::string names[] = {"a.a3d" + nul,          "a.a3d" + nul + "_0.wav", "a.a3d_0.wav" + nul + "x",
                               "in.txt" + nul,         "IN.TXT" + nul + ".bak",  nul + "a.a3d",
                               dir.path() + "/a.a3d" + nul};
  for (const std::string& name : names) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_FALSE(pak.FileExists(name));
    EXPECT_FALSE(pak.EntryExists(name));
    EXPECT_EQ(read_all(pak, name), "<missing>");
    EXPECT_EQ(read_all(pak, name, "r+b"), "<missing>");
    PakFindData data;
    // Cut at the NUL, the pattern for "a.a3d" would lose its "*" and name the file on disk
    // exactly.
    PakFind* find = pak.FindFirstFile(name + "*", &data);
    EXPECT_EQ(find, nullptr);
    if (find) pak.FindClose(find);
  }
  // The same names without the NUL byte are found.
  EXPECT_TRUE(pak.FileExists("a.a3d"));
  EXPECT_EQ(read_all(pak, "in.txt"), "entry");
}

}  // namespace pak_interface_test_cases
