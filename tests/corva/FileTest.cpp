/*
 * Tests the File class and the helpers around it against real files: text and binary reading,
 * seeking, saving by replacement, path handling, folder trees, the search for a place to open a
 * file, and conversion between UTF-8 and wide text. Each test works in folders it gets from
 * fresh_folder, prepares them with plain system calls or write_file, runs the library call and
 * then reads the disk back independently. Symbolic links and folders placed where a file is
 * expected serve as obstacles, so many checks are about what was left untouched. The last test
 * starts a registered helper as a separate process, because it needs its own executable folder,
 * current folder and environment.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>
#include <ctime>

#include "TestSupport.h"
#include "corva/File.h"
#include "corva/Log.h"
#include "corva/Strings.h"

using corva::OpenMode;
using corva_test::fresh_folder;
using corva_test::read_file;
using corva_test::write_file;

namespace {

// Reads to the end in pieces of the given size. The size matters: small pieces make line ends fall
// across two reads. A result of zero or less stops the loop, so an error just ends the text early.
std::string read_all(corva::File& file, int chunk) {
  std::string text;
  std::vector<char> buffer(static_cast<std::size_t>(chunk));
  for (;;) {
    int n = file.read(buffer.data(), chunk);
    if (n <= 0) return text;
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

bool is_link(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself, where stat would describe its target. A missing path gives
  // false.
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

TEST(File, MissingFileForReadingLogsAWarning) {
  corva_test::LogMark mark;
  corva::File file;
  EXPECT_FALSE(file.open("data/a.bin", OpenMode::in | OpenMode::binary));
  // After a failed open the mode is 0 and the object behaves as closed: reading gives 0 bytes and
  // close() reports false.
  EXPECT_EQ(file.mode, 0);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(mark.text(), "[corva.io] warning: 'data/a.bin' open failed: No such file or directory\n");
  char buffer[4];
  EXPECT_EQ(file.read(buffer, 4), 0);
  EXPECT_FALSE(file.close());
}

TEST(File, AFolderIsNoFile) {
  const std::string folder = fresh_folder("folder-as-file");
  // The int casts give all entries of the braced list one type, without which the loop cannot
  // deduce it. Reading modes are included because the system's open() accepts a folder for
  // reading.
  for (int mode : {OpenMode::in | OpenMode::binary, int(OpenMode::in), OpenMode::out | OpenMode::trunc,
                   OpenMode::in | OpenMode::out}) {
    corva_test::LogMark mark;
    corva::File file;
    EXPECT_FALSE(file.open(folder.c_str(), mode)) << mode;
    EXPECT_EQ(file.mode, 0) << mode;
    EXPECT_NE(mark.text().find("' open failed: Is a directory\n"), std::string::npos) << mark.text();
  }
}

TEST(File, UnsupportedModesFailSilently) {
  std::string path = fresh_folder("modes") + "f.txt";
  corva_test::LogMark mark;
  // No mode at all, app or trunc without out, and in combined with either are refused before
  // anything happens: no log entry, and no file created.
  for (int mode : {0, int(OpenMode::app), int(OpenMode::trunc), int(OpenMode::in | OpenMode::trunc),
                   int(OpenMode::in | OpenMode::app)}) {
    corva::File file;
    EXPECT_FALSE(file.open(path.c_str(), mode)) << mode;
  }
  EXPECT_EQ(mark.text(), "");
  EXPECT_FALSE(corva::file_exists(path));
}

TEST(File, TextModeReads) {
  // In the first case a read of 5 takes "a", CR, LF, "b", CR and the LF is still to come. The
  // result is "a\nb" with the last CR held back; the next read then delivers "\nz". If no LF
  // follows, as in "a\rX" read by 2, the CR is an ordinary character and stays.
  struct Case {
    const char* label;
    std::string bytes;
    // With a size of 1 a read can start on the CR of a pair. It must then deliver "\n" rather than
    // 0 bytes, since read_all would take 0 for the end.
    int chunk;
    std::string first;    // the first read
    // Byte 0x1a ends the text, so "cd" and "ef" after it are not seen. In the literals that byte
    // is closed off by a second string, because c, d, e and f would otherwise be read as more hex
    // digits.
    std::string all;      // everything, read in chunks of the same size
  } cases[] = {
      {"CR LF across the buffer end", std::string("a\r\nb\r\nz"), 5, "a\nb", "a\nb\nz"},
      {"CR LF inside", "a\r\nb", 16, "a\nb", "a\nb"},
      {"lone CR", "a\rb", 16, "a\rb", "a\rb"},
      {"lone CR at the end of the file", "ab\r", 3, "ab\r", "ab\r"},
      {"CR at the buffer end, no LF next", "a\rX", 2, "a\r", "a\rX"},
      {"one byte at a time", "a\r\nb\r\n", 1, "a", "a\nb\n"},
      {"end-of-file byte", std::string("ab\x1a" "cd", 5), 16, "ab", "ab"},
      {"end-of-file byte in a later read", std::string("abcd\x1a" "ef", 7), 2, "ab", "abcd"},
  };
  for (const auto& c : cases) {
    std::string path = fresh_folder("text") + "t.txt";
    write_file(path, c.bytes);
    corva::File file;
    ASSERT_TRUE(file.open(path, OpenMode::in)) << c.label;
    std::vector<char> buffer(static_cast<std::size_t>(c.chunk));
    int n = file.read(buffer.data(), c.chunk);
    EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(n)), c.first) << c.label;
    // Rewinding must also undo the state left by the first read, such as a reached end-of-file
    // byte; otherwise the full read below would come back short.
    EXPECT_EQ(file.seek(0, 0), 0);
    EXPECT_EQ(read_all(file, c.chunk), c.all) << c.label;

    corva::File binary;
    ASSERT_TRUE(binary.open(path, OpenMode::in | OpenMode::binary));
    // The same bytes in binary mode come back unchanged, with each CR and the 0x1a byte in place.
    EXPECT_EQ(read_all(binary, c.chunk), c.bytes) << c.label << " (binary)";
  }
}

TEST(File, DiskLengthCountsLineEndsInTextMode) {
  std::string path = fresh_folder("len") + "f";
  write_file(path, "x");
  const char text[] = "a\nb";
  corva::File binary, textual;
  ASSERT_TRUE(binary.open(path, OpenMode::in | OpenMode::binary));
  ASSERT_TRUE(textual.open(path, OpenMode::in));
  EXPECT_EQ(binary.disk_length(text, text + 3), 3);
  // The range is half open and holds three characters. In text mode the "\n" counts as two bytes,
  // CR and LF, so the length is 1 + 2 + 1 = 4.
  EXPECT_EQ(textual.disk_length(text, text + 3), 4);
}

TEST(File, WriteModesAndSeek) {
  std::string path = fresh_folder("write") + "w.bin";
  {
    corva::File file;
    ASSERT_TRUE(file.open(path, OpenMode::out | OpenMode::trunc | OpenMode::binary));
    EXPECT_EQ(file.write("hello world", 11), 11);
    EXPECT_EQ(file.size(), 11);
    EXPECT_TRUE(file.flush());
  }
  {
    // The out bit alone keeps the contents and writes from the start.
    corva::File file;
    // The file holds "hello world" from the block above. Neither trunc nor app is given, so one
    // written byte replaces the "h" and the other ten stay.
    ASSERT_TRUE(file.open(path, OpenMode::out));
    EXPECT_EQ(file.write("J", 1), 1);
  }
  EXPECT_EQ(read_file(path), "Jello world");
  {
    corva::File file;
    ASSERT_TRUE(file.open(path, OpenMode::out | OpenMode::app));
    // Moves to the start on purpose: with app the write must still land at the end.
    file.seek(0, 0);
    EXPECT_EQ(file.write("!", 1), 1);  // appended whatever the position
  }
  EXPECT_EQ(read_file(path), "Jello world!");
  {
    corva::File file;
    ASSERT_TRUE(file.open(path, OpenMode::in | OpenMode::out | OpenMode::ate | OpenMode::binary));
    // An offset of 0 from the current position moves nothing and reports where the file stands.
    // The ate bit put it at the end, 12 for "Jello world!".
    EXPECT_EQ(file.seek(0, 1), 12);
    struct Case {
      // The cases run in order and build on each other. From the end, -13 would be 12 - 13 = -1
      // and fails, while -2 gives 10. One step on from there is 11, origin 3 does not exist, and
      // 11 - 20 is negative again.
      long long offset;
      int origin;
      long long result;
    } cases[] = {{-1, 0, -1}, {3, 0, 3}, {-13, 2, -1}, {-2, 2, 10}, {1, 1, 11}, {0, 3, -1}, {-20, 1, -1}};
    for (const auto& c : cases) {
      long long before = file.seek(0, 1);
      long long result = file.seek(c.offset, c.origin);
      EXPECT_EQ(result, c.result) << c.offset << "," << c.origin;
      if (c.result < 0) {
        // A refused seek must leave the position alone, or the later cases and the read below
        // would start from the wrong place.
        EXPECT_EQ(file.seek(0, 1), before);
      }
    }
    char byte = 0;
    // The last successful seek left the position at 11, so the one byte remaining is the "!".
    EXPECT_EQ(file.read(&byte, 1), 1);
    EXPECT_EQ(byte, '!');
  }
  {
    corva::File file;
    ASSERT_TRUE(file.open(path, OpenMode::in | OpenMode::out | OpenMode::trunc));
    EXPECT_EQ(file.size(), 0);
  }
}

TEST(File, WritingNeverFollowsASymbolicLink) {
  std::string folder = fresh_folder("links");
  write_file(folder + "victim", "keep me");
  ASSERT_EQ(::symlink((folder + "victim").c_str(), (folder + "link").c_str()), 0);
  // All four ways of opening for writing must refuse the link. With trunc, following it would
  // already have emptied the target before any write.
  for (int mode : {OpenMode::out | OpenMode::trunc, int(OpenMode::out), OpenMode::out | OpenMode::app,
                   OpenMode::in | OpenMode::out}) {
    corva::File file;
    EXPECT_FALSE(file.open((folder + "link").c_str(), mode)) << mode;
  }
  EXPECT_EQ(read_file(folder + "victim"), "keep me");
  // Reading through a link is allowed.
  corva::File reader;
  ASSERT_TRUE(reader.open((folder + "link").c_str(), OpenMode::in));
  EXPECT_EQ(read_all(reader, 64), "keep me");
}

TEST(File, SaveReplacingKeepsTheOldFileUntilTheNewOneIsWhole) {
  std::string folder = fresh_folder("replace");
  std::string path = folder + "settings.xml";
  write_file(path, "old");
  // Sets permissions that the save has to carry over to the new file; the check below compares
  // them with 0600.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  ASSERT_TRUE(corva::save_file_replacing(path, "new contents"));
  EXPECT_EQ(read_file(path), "new contents");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the old file's permissions are kept";

  // A save into a missing folder fails and leaves nothing behind.
  EXPECT_FALSE(corva::save_file_replacing(folder + "missing/settings.xml", "x"));
  EXPECT_FALSE(corva::save_file_replacing("", "x"));
  // A path that names a folder cannot be replaced: the folder stays as it was.
  ASSERT_EQ(::mkdir((folder + "sub").c_str(), 0700), 0);
  // With a file inside, the folder is not empty, and the check afterwards shows that the refused
  // save did not touch its contents.
  write_file(folder + "sub/inside", "kept");
  EXPECT_FALSE(corva::save_file_replacing(folder + "sub", "x"));
  EXPECT_EQ(read_file(folder + "sub/inside"), "kept");
  DIR* dir = ::opendir(folder.c_str());
  ASSERT_NE(dir, nullptr);
  // Counts the names that do not begin with a dot, which leaves out the "." and ".." entries.
  int count = 0;
  while (dirent* e = ::readdir(dir)) count += e->d_name[0] != '.';
  ::closedir(dir);
  EXPECT_EQ(count, 2) << "only settings.xml and sub: no temporary file is left behind";
}

// A save stopped before its rename leaves "<name>.tmp.XXXXXX"; the next save
// of that file removes such leftovers an hour old and nothing else: not a
// fresh one (a save that may still be writing), not another file's, not a
// name of another shape, not a folder.
TEST(File, ASaveRemovesTemporariesLeftByAStoppedSave) {
  const std::string folder = fresh_folder("leftovers");
  const std::string path = folder + "settings.xml";
  // The part after ".tmp." must be exactly six letters or digits: "short" has five, "abcdefg"
  // seven, and "a-b_cd" has other characters. "Folder" fits the shape but is a folder. The age
  // limit is inclusive, so 3600 seconds is removed and 3000 is kept.
  const struct {
    const char* name;
    bool folder;
    long age;  // seconds
    bool removed;
  } cases[] = {
      {"settings.xml.tmp.Xq3v9a", false, 2 * 3600, true},
      {"settings.xml.tmp.ABCDEF", false, 3600, true},
      {"settings.xml.tmp.Zz0zz1", false, 3000, false},
      {"settings.xml.tmp.short", false, 2 * 3600, false},
      {"settings.xml.tmp.a-b_cd", false, 2 * 3600, false},
      {"settings.xml.tmp.abcdefg", false, 2 * 3600, false},
      {"other.xml.tmp.Xq3v9a", false, 2 * 3600, false},
      {"settings.xml.bad", false, 2 * 3600, false},
      {"settings.xml.tmp.Folder", true, 2 * 3600, false},
  };
  for (const auto& c : cases) {
    const std::string file = folder + c.name;
    if (c.folder) ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
    else write_file(file, "<root");
    // The times are set back after the file is written, because writing would make it fresh again.
    // Both access and modification time get the same value.
    const struct timespec times[2] = {{::time(nullptr) - c.age, 0}, {::time(nullptr) - c.age, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }
  ASSERT_TRUE(corva::save_file_replacing(path, "<root/>"));
  EXPECT_EQ(read_file(path), "<root/>");
  for (const auto& c : cases) {
    struct stat st {};
    // lstat fails once the name is gone, so "not zero" means removed.
    EXPECT_EQ(::lstat((folder + c.name).c_str(), &st) != 0, c.removed) << c.name;
  }
}

TEST(File, AttachedDescriptorIsNotClosed) {
  std::string path = fresh_folder("attach") + "a";
  write_file(path, "abc");
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    corva::File file;
    // A descriptor of -1 is refused and leaves the object unused, so the attach after it can
    // succeed.
    EXPECT_FALSE(file.attach(-1, OpenMode::in));
    ASSERT_TRUE(file.attach(fd, OpenMode::in | OpenMode::binary));
    // While the object holds a descriptor, both attach and open are refused, and the first one
    // stays in use, as the read below shows.
    EXPECT_FALSE(file.attach(fd, OpenMode::in));
    EXPECT_FALSE(file.open(path, OpenMode::in));
    EXPECT_EQ(read_all(file, 8), "abc");
    EXPECT_TRUE(file.close());
  }
  // lseek fails on a closed descriptor. Getting 0 shows that neither close() nor the destructor
  // closed what belongs to the caller.
  EXPECT_EQ(::lseek(fd, 0, SEEK_SET), 0);  // still open
  ::close(fd);
}

TEST(Paths, SplitPath) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
  } cases[] = {
      {"games\\app.exe", "games", "app", ".exe"},
      {"a/b\\c.d.e", "a/b", "c.d", ".e"},
      {"name", "", "name", ""},
      {".log", "", "", ".log"},
      {"dir/", "dir", "", ""},
      {"a.b/c", "a.b", "c", ""},
      {"/abs/x.txt", "/abs", "x", ".txt"},
  };
  for (const auto& c : cases) {
    // Both slashes separate folders, and the last one is dropped from the result. The extension
    // starts at the last dot of the final part and keeps that dot: "c.d.e" gives "c.d" and ".e",
    // while the dot in "a.b/c" belongs to the folder.
    corva::SplitPath split = corva::split_path(std::string(c.path));
    EXPECT_EQ(split.folder, c.folder) << c.path;
    EXPECT_EQ(split.name, c.name) << c.path;
    EXPECT_EQ(split.extension, c.extension) << c.path;
  }
  EXPECT_EQ(corva::module_file_name(".log"), "test_core.log");
  // The ending is added to the stem as it stands, even when it has two dots.
  EXPECT_EQ(corva::module_file_name(".log.ini"), "test_core.log.ini");
}

TEST(Paths, PathBufferNeverCuts) {
  corva::PathBuffer buffer;
  std::string long_piece(300, 'p');
  buffer.append(long_piece).append("/x.txt");
  EXPECT_EQ(buffer.length(), 306);
  // The slash is at index 300, right after the 300 letters, so the position behind it is 301.
  // Erasing from there keeps the slash.
  EXPECT_EQ(buffer.after_last_of("/\\"), 301);
  buffer.erase(buffer.after_last_of("/\\"));
  EXPECT_EQ(buffer.str(), long_piece + "/");
  // Without a separator the result is 0, so erasing from it would clear the whole text.
  EXPECT_EQ(corva::PathBuffer("abc").after_last_of("/"), 0);

  // A file deeper than 260 characters is created under its full name.
  std::string folder = fresh_folder("deep");
  // Each round adds 90 letters and a slash, so four rounds add 364 characters. The single names
  // stay well below the usual limit of 255 for one name; just the full path is long.
  for (int i = 0; i < 4; ++i) folder += std::string(90, char('a' + i)) + "/";
  ASSERT_GT(folder.size(), 360u);
  ASSERT_TRUE(corva::create_directories(folder));
  corva::File file;
  ASSERT_TRUE(corva::open_file_in_known_folders(file, (folder + "save.dat").c_str(), OpenMode::out | OpenMode::trunc))
      << "folder missing";
  file.close();
  EXPECT_TRUE(corva::file_exists(folder + "save.dat"));
}

TEST(Paths, CreateDirectories) {
  std::string base = fresh_folder("dirs");
  struct Case {
    std::string path;
    // Folders that must exist after the call, relative to base. The third case goes through p/q,
    // made by the second, so existing folders count as success.
    std::vector<std::string> folders;
    // The piece after the last separator is taken for a file name and must not be created. A path
    // ending in a slash has no such piece, hence the empty string.
    std::string not_a_folder;
  } cases[] = {
      {base + "x\\y\\file.txt", {"x", "x/y"}, "x/y/file.txt"},
      {base + "p/q/", {"p", "p/q"}, ""},
      {base + "p/q/r/./s/f", {"p/q/r", "p/q/r/s"}, "p/q/r/s/f"},
      {base + "m//n/f", {"m", "m/n"}, "m/n/f"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(corva::create_directories(c.path)) << c.path;
    for (const auto& f : c.folders) {
      struct stat st {};
      ASSERT_EQ(::stat((base + f).c_str(), &st), 0) << f;
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << f;
      // New folders are open to their owner alone.
      EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
    }
    if (!c.not_a_folder.empty()) {
      EXPECT_FALSE(corva::file_exists(base + c.not_a_folder)) << c.not_a_folder;
    }
  }
  // A bare name has no folder part, so there is nothing to create and the call succeeds.
  EXPECT_TRUE(corva::create_directories("file-without-folder"));
  EXPECT_FALSE(corva::file_exists("file-without-folder"));
  // A file in the way of a folder.
  write_file(base + "blocker", "");
  // An ordinary file stands where a folder is needed, so the call has to report failure.
  EXPECT_FALSE(corva::create_directories(base + "blocker/sub/f"));
}

TEST(Paths, RemoveTree) {
  std::string base = fresh_folder("tree");
  std::string outside = fresh_folder("outside");
  write_file(outside + "precious", "data");
  corva::create_directories(base + "t/sub/deeper/");
  write_file(base + "t/readonly", "r");
  ::chmod((base + "t/readonly").c_str(), 0444);
  write_file(base + "t/sub/deeper/f", "f");
  // Two links lead out of the tree, one to a folder and one to a file. Removing the tree must
  // delete the links themselves and never go through them.
  ASSERT_EQ(::symlink(outside.c_str(), (base + "t/sub/link-to-outside").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "precious").c_str(), (base + "t/file-link").c_str()), 0);

  EXPECT_TRUE(corva::remove_tree(base + "t/"));
  EXPECT_FALSE(corva::file_exists(base + "t"));
  EXPECT_EQ(read_file(outside + "precious"), "data");

  // Refused: empty, the root, a link to a folder, a file.
  ASSERT_EQ(::symlink(outside.c_str(), (base + "link").c_str()), 0);
  write_file(base + "plain", "p");
  // Paths made of nothing but separators name the root, and a backslash counts as a separator here
  // too.
  for (const char* path : {"", "/", "///", "\\"}) EXPECT_FALSE(corva::remove_tree(path)) << path;
  EXPECT_FALSE(corva::remove_tree(base + "link"));
  // With a slash at the end the system resolves the link and sees the folder behind it. The slash
  // has to be dealt with before the link check, or the contents of outside would be at risk.
  EXPECT_FALSE(corva::remove_tree(base + "link/"));
  EXPECT_FALSE(corva::remove_tree(base + "plain"));
  EXPECT_TRUE(is_link(base + "link"));
  EXPECT_EQ(read_file(outside + "precious"), "data");
  EXPECT_FALSE(corva::remove_tree(base + "missing"));
}

TEST(Paths, FileUtilities) {
  std::string base = fresh_folder("util");
  write_file(base + "a", "A");
  write_file(base + "b", "B");
  EXPECT_TRUE(corva::file_exists(base + "a"));
  EXPECT_TRUE(corva::file_exists(base));
  EXPECT_FALSE(corva::file_exists(base + "none"));
  EXPECT_FALSE(corva::move_file((base + "a").c_str(), (base + "b").c_str()));  // never replaces
  EXPECT_EQ(read_file(base + "b"), "B");
  // Neither "new" nor "new/folder" exists yet; the move creates the folders on the way to its
  // target.
  EXPECT_TRUE(corva::move_file((base + "a").c_str(), (base + "new/folder/a").c_str()));
  EXPECT_EQ(read_file(base + "new/folder/a"), "A");
  uint64_t time = corva::file_write_time((base + "b").c_str());
  // After 2020-01-01 in 100-nanosecond units since 1601.
  EXPECT_GT(time, 132223104000000000ull);
  // Zero is the answer for a file that is not there, so a caller can tell it from a real time.
  EXPECT_EQ(corva::file_write_time((base + "none").c_str()), 0u);
  EXPECT_TRUE(corva::delete_file(base + "b"));
  EXPECT_FALSE(corva::delete_file(base + "b"));
  EXPECT_FALSE(corva::delete_file(base + "new"));  // a folder is no file
}

TEST(Paths, Base36UniqueNumbers) {
  struct Case {
    // Digits run from 0 to 9 and then a to z. 100 is 2 * 36 + 28, and 28 is the letter s, hence
    // "2s".
    unsigned number;
    const char* text;
  } cases[] = {{0, "0"}, {1, "1"}, {9, "9"}, {10, "a"}, {35, "z"}, {36, "10"}, {100, "2s"}};
  for (const auto& c : cases) EXPECT_EQ(corva::base36(c.number), c.text);
}

TEST(SearchAndOpen, WritingKeepsThePreviousFile) {
  std::string folder = fresh_folder("prev");
  // Each round moves the present file to the backup name before writing. The third round therefore
  // overwrites the backup "first" with "second", so one older version is kept, not a growing
  // series.
  for (const char* text : {"first", "second", "third"}) {
    corva::File file;
    ASSERT_TRUE(corva::open_file_in_known_folders(file, (folder + "game.log").c_str(), OpenMode::out | OpenMode::trunc));
    file.write(text, static_cast<int>(std::strlen(text)));
  }
  EXPECT_EQ(read_file(folder + "game.log"), "third");
  EXPECT_EQ(read_file(folder + "game.prev.log"), "second");
  // Moving the old file aside worked, so no numbered name was needed.
  EXPECT_FALSE(corva::file_exists(folder + "game_1.log"));
}

TEST(SearchAndOpen, UnwritableNameFallsBackToNumberedNames) {
  std::string folder = fresh_folder("unique");
  std::string elsewhere = fresh_folder("elsewhere");
  write_file(elsewhere + "target", "untouched");
  // game.log is a link that cannot be moved aside (the backup name is a
  // folder in use), and links are never opened for writing.
  ASSERT_EQ(::symlink((elsewhere + "target").c_str(), (folder + "game.log").c_str()), 0);
  // A folder with something in it cannot be replaced by a rename, so the backup step fails and
  // game.log stays a link.
  corva::create_directories(folder + "game.prev.log/x/");
  // The first numbered name is a link as well and is refused in the same way, which pushes the
  // search on to game_2.log.
  ASSERT_EQ(::symlink((elsewhere + "target").c_str(), (folder + "game_1.log").c_str()), 0);
  corva_test::LogMark mark;
  corva::File file;
  ASSERT_TRUE(corva::open_file_in_known_folders(file, (folder + "game.log").c_str(), OpenMode::out | OpenMode::trunc));
  file.write("new", 3);
  file.close();
  EXPECT_EQ(read_file(folder + "game_2.log"), "new");
  EXPECT_EQ(read_file(elsewhere + "target"), "untouched");
  EXPECT_NE(mark.text().find("[] can't create unique file, trying again\n"), std::string::npos);

  // The helper alone: the numbers run 1 … 9, then a.
  std::string many = fresh_folder("many");
  // Folders block s_1.x to s_9.x. For one-digit numbers to_string gives the same text as the
  // library's own numbering, so the next name tried is s_a.x.
  for (unsigned n = 1; n <= 9; ++n) corva::create_directories(many + "s_" + std::to_string(n) + ".x/");
  corva::File f;
  ASSERT_TRUE(corva::open_unique_file(f, many.c_str(), "s_", ".x", OpenMode::out | OpenMode::trunc));
  f.close();
  EXPECT_EQ(read_file(many + "s_a.x"), "");
  EXPECT_TRUE(corva::file_exists(many + "s_a.x"));
  // An existing numbered file is opened again (the search stops at the
  // first name that opens).
  corva::File again;
  ASSERT_TRUE(corva::open_unique_file(again, many.c_str(), "s_", ".x", OpenMode::out | OpenMode::trunc));
  again.close();
  EXPECT_FALSE(corva::file_exists(many + "s_b.x"));
}

TEST(SearchAndOpen, ReadingLooksOnlyInTheNamedOrExecutableFolder) {
  std::string folder = fresh_folder("read");
  write_file(folder + "x.ini", "[x]");
  // The current folder now holds an x.ini, so a search that looked there would find it and the
  // test would notice.
  ASSERT_EQ(::chdir(folder.c_str()), 0);
  corva::File bare;
  bool found = corva::open_file_in_known_folders(bare, "x.ini", OpenMode::in);
  // The current folder belongs to the whole process and is set back at once, before the result is
  // judged, so that later tests do not inherit it.
  ASSERT_EQ(::chdir(corva_test::work_folder().c_str()), 0);
  EXPECT_FALSE(found) << "a bare name is looked up in the executable's folder only";

  corva::File named;
  ASSERT_TRUE(corva::open_file_in_known_folders(named, (folder + "x.ini").c_str(), OpenMode::in));
  EXPECT_EQ(read_all(named, 16), "[x]");
  // The object already holds an open file, so a second open through the search is refused although
  // the file exists.
  EXPECT_FALSE(corva::open_file_in_known_folders(named, (folder + "x.ini").c_str(), OpenMode::in));  // already open
  corva::File missing;
  EXPECT_FALSE(corva::open_file_in_known_folders(missing, (folder + "none.ini").c_str(), OpenMode::in));
  // The numbered names are a fallback for writing; a failed read must not create one.
  EXPECT_FALSE(corva::file_exists(folder + "none_1.ini"));
}

TEST(Text, NarrowAndWiden) {
  struct Case {
    std::string narrow;
    std::wstring wide;
  } cases[] = {
      {"plain", L"plain"},
      {"\xd0\x98\xd0\xb3\xd1\x80\xd0\xbe\xd0\xba", L"\u0418\u0433\u0440\u043e\u043a"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", L"caf\u00e9 \u20ac \U0001F600"},
      {"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(corva::widen(c.narrow), c.wide) << c.narrow;
    EXPECT_EQ(corva::narrow(c.wide), c.narrow) << c.narrow;
  }
  // Byte 0xff is never valid in UTF-8. It turns into one replacement character, and the text after
  // it goes on as usual.
  EXPECT_EQ(corva::widen("a\xff" "b"), L"a\uFFFDb");
  std::wstring out = L"kept";
  // Empty input gives -1 and leaves the output as it was, rather than clearing it.
  EXPECT_EQ(corva::to_wide("", 0, out), -1);
  EXPECT_EQ(out, L"kept");
  std::string narrow_out;
  // The result counts bytes, not characters: two for the accented letter and one for "x" make 3.
  EXPECT_EQ(corva::to_narrow(L"\u00e9x", 2, narrow_out), 3);
  EXPECT_EQ(narrow_out, "\xc3\xa9x");
}

namespace {
// Registered while globals are set up, before main runs, so the name is already known when the
// test program is started again as a helper. The test checks the flag first.
const bool search_helper = corva_test::register_helper("write-save-through-search", [] {
  corva::File file;
  // Exit code 3 marks a failed open; the test expects 0.
  if (!corva::open_file_in_known_folders(file, "save.dat", OpenMode::out | OpenMode::trunc)) std::exit(3);
  file.write("new", 3);
});

// Hidden files count too; "." and ".." alone are left out. A folder that cannot be opened gives
// -1, so a missing folder does not pass for an empty one.
int entries_of(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return -1;
  int count = 0;
  while (dirent* e = ::readdir(dir)) count += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
  ::closedir(dir);
  return count;
}
}  // namespace

TEST(SearchAndOpen, WritesFallBackToTheUsersFolderOrTheCurrentOneNeverTheTemporaryOne) {
  ASSERT_TRUE(search_helper);
  struct Case {
    const char* label;
    bool data_home;       // an application-data folder exists
    const char* written;  // where the file lands, in the case's folder
  } cases[] = {
      {"the application-data folder, in a folder named after the stem", true, "data/save/save.dat"},
      {"without one, the current folder", false, "save.dat"},
  };
  for (const auto& c : cases) {
    const std::string folder = fresh_folder("fallback");
    const std::string bin = folder + "bin/";
    // Nothing called save can be written beside the executable: the name, its
    // backup and every numbered name are folders.
    for (const char* blocker : {"save.dat", "save.prev.dat"}) corva::create_directories(bin + blocker + "/");
    // In base 36 the hundred numbers run from save_1.dat to save_2s.dat. If the search went on
    // past 100, the file would land beside the executable and the check of its place would fail.
    for (unsigned n = 1; n <= 100; ++n) corva::create_directories(bin + "save_" + corva::base36(n) + ".dat/");
    // The temporary folder is created just below, but the data folder is merely named. The search
    // has to create both data and data/save by itself.
    const std::string temp = folder + "tmp", data = folder + "data";
    corva::create_directories(temp + "/");
    // Points the temporary folder into this case's own folder, so a file written there by mistake
    // would show up in the count below.
    corva_test::EnvChanges env = {{"TMPDIR", temp.c_str()}};
    if (c.data_home) {
      env.push_back({"XDG_DATA_HOME", data.c_str()});
    } else {
      env.push_back({"XDG_DATA_HOME", nullptr});
      // HOME is handled along with XDG_DATA_HOME, because by the XDG convention the data folder
      // otherwise defaults to a place under it.
      env.push_back({"HOME", nullptr});
    }
    // The helper runs with bin as the folder of its executable and the case's folder as its
    // current one, so the two places can be told apart.
    ASSERT_EQ(corva_test::run_helper_from(bin, folder, "write-save-through-search", env), 0) << c.label;
    EXPECT_EQ(read_file(folder + c.written), "new") << c.label;
    EXPECT_EQ(entries_of(temp), 0) << c.label << ": nothing in the temporary folder";
    // The blocking folder must still be there and still be empty; a missing one would give -1.
    EXPECT_EQ(entries_of(bin + "save.dat"), 0) << c.label;
  }
}
