// File stream buffers and file object streams.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "IoTestSupport.h"
#include "corva/RefPtrIo.h"
#include "corva/io/FStream.h"
#include "tests/support/EndedProcess.h"
#include "tests/support/FileSizeLimit.h"

namespace file_stream_test_cases {

using namespace io_test;
using corva::io::FileBuf;
using corva::io::IFStream;
using corva::io::OFStream;
using corva::io::Stream;

namespace {

constexpr int in_binary = 1 | 32;
constexpr int out_binary = 2 | 16 | 32;
constexpr int mask13 = Stream::bad | Stream::fail | Stream::skipped;

// The names of the entries of a folder.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class ThrowingLeaf : public Leaf {
 public:
  void save(corva::io::OStream& stream) const override {
    Leaf::save(stream);
    throw std::runtime_error("save failed");
  }
};

}  // namespace

TEST(FileBuf, UnbufferedWritesTheSameBytes) {
  const std::string folder = fresh_folder("unbuffered");
  const std::string text = "one character at a time\n";
  for (bool unbuffered : {false, true}) {
    const std::string path = folder + (unbuffered ? "u.bin" : "b.bin");
    FileBuf buffer;
    if (unbuffered) buffer.pubsetbuf(nullptr, 0);
    ASSERT_TRUE(buffer.open(path.c_str(), out_binary));
    EXPECT_EQ(buffer.sputn(text.data(), text.size()), static_cast<std::streamsize>(text.size()));
    ASSERT_TRUE(buffer.close());
    EXPECT_EQ(read_file(path), text);

    FileBuf reader;
    if (unbuffered) reader.pubsetbuf(nullptr, 0);
    ASSERT_TRUE(reader.open(path.c_str(), in_binary));
    std::string back(text.size(), '\0');
    EXPECT_EQ(reader.sgetn(&back[0], back.size()), static_cast<std::streamsize>(text.size()));
    EXPECT_EQ(back, text);
  }
}

TEST(FileBuf, FirstOverflowWritesAFullPage) {
  const std::string path = fresh_folder("page") + "page.bin";
  FileBuf buffer;
  ASSERT_TRUE(buffer.open(path.c_str(), out_binary));
  const std::string block(4095, 'x');
  buffer.sputn(block.data(), block.size());
  EXPECT_EQ(read_file(path).size(), 0u);
  buffer.sputc('y');  // the place kept for the overflow character
  EXPECT_EQ(read_file(path).size(), 4096u);
}

TEST(FileBuf, EightCharactersCanBePutBackBeforeTheBuffer) {
  const std::string path = fresh_folder("putback") + "p.bin";
  write_file(path, "abcdef");
  FileBuf buffer;
  ASSERT_TRUE(buffer.open(path.c_str(), in_binary));
  EXPECT_EQ(buffer.sgetc(), 'a');
  for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer.sputbackc(char('0' + i)), '0' + i) << i;
  EXPECT_EQ(buffer.sputbackc('9'), std::char_traits<char>::eof());
  for (int i = 7; i >= 0; --i) EXPECT_EQ(buffer.sbumpc(), '0' + i);
  EXPECT_EQ(buffer.sbumpc(), 'a');
  // The file's own bytes were not touched.
  EXPECT_EQ(read_file(path), "abcdef");
}

TEST(FileBuf, TellWhileReadingIsTheLogicalPosition) {
  const std::string path = fresh_folder("tell") + "t.bin";
  write_file(path, "0123456789");
  FileBuf buffer;
  ASSERT_TRUE(buffer.open(path.c_str(), in_binary));
  buffer.sbumpc();
  buffer.sbumpc();
  buffer.sbumpc();
  EXPECT_EQ(buffer.pubseekoff(0, std::ios::cur, std::ios::in), std::streampos(3));
  EXPECT_EQ(buffer.sbumpc(), '3');
  EXPECT_EQ(buffer.pubseekoff(2, std::ios::cur, std::ios::in), std::streampos(6));
  EXPECT_EQ(buffer.sbumpc(), '6');
  EXPECT_EQ(buffer.pubseekpos(std::streampos(1), std::ios::in), std::streampos(1));
  EXPECT_EQ(buffer.sbumpc(), '1');
  EXPECT_EQ(buffer.pubseekoff(0, std::ios::end, std::ios::in), std::streampos(10));
  EXPECT_EQ(buffer.sbumpc(), std::char_traits<char>::eof());
}

TEST(FileBuf, TextModeFilesTakeNoOffsetsAndCountLineEndsTwice) {
  const std::string path = fresh_folder("text") + "t.txt";
  write_file(path, "a\r\nb\r\nc");
  FileBuf buffer;
  ASSERT_TRUE(buffer.open(path.c_str(), 1));
  EXPECT_EQ(buffer.sbumpc(), 'a');
  EXPECT_EQ(buffer.sbumpc(), '\n');
  EXPECT_EQ(buffer.pubseekoff(0, std::ios::cur, std::ios::in), std::streampos(3));
  EXPECT_EQ(buffer.pubseekoff(1, std::ios::cur, std::ios::in), std::streampos(std::streamoff(-1)));
}

TEST(FileStreams, MissingFileWithMaskRaisesWithNameAndSystemText) {
  const std::string path = fresh_folder("missing") + "nothing.dat";
  IFStream stream;
  try {
    stream.open(path.c_str(), 1, mask13);
    FAIL() << "no failure raised";
  } catch (const corva::io::Failure& failure) {
    const std::string text = failure.what();
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find(std::strerror(ENOENT)), std::string::npos) << text;
  }
  EXPECT_TRUE(stream.failed());

  IFStream quiet;
  quiet.open(path.c_str(), 1, 0);
  EXPECT_TRUE(quiet.failed());
}

// A short read is an "i/o error" naming the file, also for a stream whose
// earlier open failed with the system's words.
TEST(FileStreams, LaterFailuresNameTheFile) {
  const std::string folder = fresh_folder("short");
  const std::string path = folder + "short.dat";
  write_file(path, Bytes().text("corva::io::Stream").u32(2).u8(1));
  for (bool failed_before : {false, true}) {
    SCOPED_TRACE(failed_before ? "after a failed open" : "first open");
    IFStream stream;
    if (failed_before) {
      stream.open((folder + "missing.dat").c_str(), 1, 0);
      ASSERT_TRUE(stream.failed());
    }
    stream.open(path.c_str(), 1, mask13);
    std::uint32_t value = 0;
    try {
      stream.read_4(value);
      FAIL() << "no failure raised";
    } catch (const corva::io::Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), "i/o error ('" + path + "')");
    }
  }
}

// A write the system refuses (a full disk; here a file-size limit) fails
// with the system's words and the file's name, wherever it happens: inside
// the stream, when its buffer is full, or at the close.
TEST(FileStreams, RefusedWritesNameTheSystemsReason) {
  const std::string folder = fresh_folder("refused");
  const std::string too_large = std::strerror(EFBIG);
  const struct {
    const char* name;
    std::size_t bytes;  // written after the header
  } cases[] = {{"inside the stream", 3 * 4096}, {"at the close", 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "save.dat";
    std::string text;
    {
      test_support::FileSizeLimit full(64);
      try {
        OFStream out(path.c_str(), 18, mask13);
        for (std::size_t i = 0; i < c.bytes; ++i) out.write_1(static_cast<std::uint8_t>(i));
        out.close();
      } catch (const corva::io::Failure& failure) {
        text = failure.what();
      }
    }
    EXPECT_EQ(text, too_large + " ('" + path + "')");
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST(FileStreams, OutputTruncatesAnExistingFileToTheHeader) {
  const std::string path = fresh_folder("trunc") + "save.dat";
  write_file(path, std::string(100, 'z'));
  for (int mode : {18, 2}) {  // a plain out mode truncates as well
    {
      OFStream stream;
      stream.open(path.c_str(), mode, mask13);
      EXPECT_EQ(stream.header_size, 21);
    }
    EXPECT_EQ(read_file(path), Bytes().text("corva::io::Stream").u32(2).data()) << mode;
    write_file(path, std::string(100, 'z'));
  }
}

TEST(FileStreams, ReopeningClosesTheFirstFile) {
  const std::string folder = fresh_folder("reopen");
  OFStream stream;
  stream.open((folder + "a.dat").c_str(), 18, mask13);
  stream.write_4(std::uint32_t(5));
  stream.open((folder + "b.dat").c_str(), 18, mask13);
  EXPECT_EQ(read_file(folder + "a.dat"), Bytes().text("corva::io::Stream").u32(2).u32(5).data());
  EXPECT_TRUE(stream.close());
  EXPECT_EQ(read_file(folder + "b.dat").size(), 21u);
}

TEST(FileStreams, ObjectGraphRoundTripsThroughAFile) {
  const std::string path = fresh_folder("graph") + "graph.dat";
  Node node;
  node.text = "\xD0\x98\xD0\xB3\xD1\x80\xD0\xBE\xD0\xBA";  // non-ASCII survives
  node.other = &node;
  node.first = corva::RefPtr<Leaf>(new Leaf(31));
  node.second = node.first;
  {
    OFStream out(path.c_str(), 18, mask13);
    out.write_object(&node, corva::type_name<Node>());
    ASSERT_TRUE(out.close());
  }
  IFStream in(path.c_str(), 1, mask13);
  EXPECT_EQ(in.header_size, 21);
  std::unique_ptr<Node> back(corva::io::read_object_as<Node>(in));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text, node.text);
  EXPECT_EQ(back->other, back.get());
  EXPECT_EQ(back->first.get(), back->second.get());
  EXPECT_EQ(back->first->value, 31);
  EXPECT_EQ(in.rdstate(), 0);
  in.close();
  EXPECT_FALSE(in.is_open());
}

TEST(FileStreams, LegacyFileIsReadFromItsFirstByte) {
  const std::string path = fresh_folder("legacy") + "old.dat";
  write_file(path, Bytes().u32(0xFFFFFF01).u32(2).u32(0).str("class io_test::Leaf").u32(66));
  IFStream in(path.c_str(), 1, mask13);
  EXPECT_EQ(in.header_size, 0);
  std::unique_ptr<Leaf> leaf(corva::io::read_object_as<Leaf>(in));
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->value, 66);
}

TEST(FileStreams, StreamsWithoutHeaderRoundTrip) {
  const std::string path = fresh_folder("noheader") + "plain.dat";
  Leaf leaf(12);
  {
    OFStream out(path.c_str(), 18, mask13, false);
    out.write_object(&leaf, corva::type_name<Leaf>());
  }
  EXPECT_EQ(read_file(path).substr(0, 4), Bytes().u32(0xFFFFFF01).data());
  IFStream in(path.c_str(), 1, mask13, false);
  std::unique_ptr<Leaf> back(corva::io::read_object_as<Leaf>(in));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->value, 12);
}

// A save goes to a file beside the old one, which is replaced only by a
// successful close; until then, and after any failure, the old file stays.
TEST(FileStreams, ASaveReplacesTheOldFileOnlyWhenItSucceeds) {
  const std::string old_bytes = "the player's old save";
  const std::string block(5000, 'q');
  const std::string saved = Bytes().text("corva::io::Stream").u32(2).u32(77).raw(block).data();
  struct Case {
    const char* name;
    void (*finish)(OFStream& stream);  // ends the save in its own way
    bool replaced;
  } cases[] = {
      {"closed", [](OFStream& stream) { EXPECT_TRUE(stream.close()); }, true},
      {"destroyed without a close", [](OFStream&) {}, true},
      {"failed, then closed",
       [](OFStream& stream) {
         stream.setstate(Stream::fail);
         EXPECT_FALSE(stream.close());
       },
       false},
      {"failed, then destroyed", [](OFStream& stream) { stream.setstate(Stream::bad | Stream::fail); }, false},
  };
  for (const auto& c : cases) {
    const std::string folder = fresh_folder("replace");
    const std::string path = folder + "user.dat";
    write_file(path, old_bytes);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    {
      OFStream stream(path.c_str(), 18, 0);
      ASSERT_FALSE(stream.failed()) << c.name;
      stream.write_4(std::uint32_t(77));
      stream.write(block.data(), block.size());
      // More than a buffer's worth has gone to disk, and the old file is whole.
      EXPECT_EQ(read_file(path), old_bytes) << c.name;
      c.finish(stream);
    }
    EXPECT_EQ(read_file(path), c.replaced ? saved : old_bytes) << c.name;
    EXPECT_EQ(entries(folder), std::vector<std::string>{"user.dat"}) << c.name;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << c.name;
  }
}

TEST(FileStreams, ASaveAbandonedByAnExceptionKeepsTheOldFile) {
  const std::string folder = fresh_folder("thrown");
  const std::string path = folder + "game.dat";
  write_file(path, "old game");
  ThrowingLeaf leaf;
  try {
    OFStream stream(path.c_str(), 18, mask13);
    stream.write_object(&leaf, corva::type_name<Leaf>());
    stream.write_4(std::uint32_t(1));
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "save failed");
  }
  EXPECT_EQ(read_file(path), "old game");
  EXPECT_EQ(entries(folder), std::vector<std::string>{"game.dat"});

  // A folder that cannot hold the file fails the open and names the file.
  const std::string missing = folder + "no/such/folder/game.dat";
  try {
    OFStream stream(missing.c_str(), 18, mask13);
    FAIL() << "no failure raised";
  } catch (const corva::io::Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find("('" + missing + "')"), std::string::npos) << failure.what();
  }
}

namespace {

using test_support::ended_process;
using test_support::in_base36;

}  // namespace

// A save stopped half-way leaves "<name>.tmp-<process>-<serial>" beside the
// file. The next save into the folder removes it only when no save anywhere
// can still be writing it: its process is gone here and nothing has written
// it for an hour (a copy of the program in another process namespace or on
// another machine sharing the folder has a process id that means nothing
// here).
TEST(FileStreams, ASaveRemovesOnlyTemporariesLeftForAnHourByAGoneProcess) {
  const std::string gone = in_base36(static_cast<unsigned long>(ended_process()));
  const std::string self = in_base36(static_cast<unsigned long>(::getpid()));
  const std::string running = in_base36(static_cast<unsigned long>(::getppid()));
  const long minute = 60;
  const struct {
    std::string name;
    long age;  // seconds since it was last written; negative: in the future
    bool removed;
  } cases[] = {
      {"game.dat.tmp-" + gone + "-1", 0, false},                // being written elsewhere now
      {"game.dat.tmp-" + gone + "-2", 50 * minute, false},      // within the hour
      {"game.dat.tmp-" + gone + "-3", 70 * minute, true},
      {"other.hs.tmp-" + gone + "-4", 3 * 24 * 60 * minute, true},
      {"game.dat.tmp-" + gone + "-5", -10 * minute, false},     // a clock set back
      {"game.dat.tmp-" + running + "-6", 70 * minute, false},   // its process runs
      {"game.dat.tmp-" + self + "-zzzzz", 0, false},            // this process, fresh
      {"game.dat.tmp-" + self + "-zzzzy", 70 * minute, true},   // this process, no save writes it
  };
  const std::string folder = fresh_folder("leftovers");
  const time_t now = ::time(nullptr);
  for (const auto& c : cases) {
    const std::string path = folder + c.name;
    write_file(path, "left");
    const struct timespec times[2] = {{now - c.age, 0}, {now - c.age, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0)) << c.name;
  }
  {
    OFStream stream((folder + "game.dat").c_str(), 18, mask13);
    stream.write_4(std::uint32_t(1));
    ASSERT_TRUE(stream.close());
  }
  for (const auto& c : cases)
    EXPECT_EQ(std::filesystem::exists(folder + c.name), !c.removed) << c.name << ", " << c.age << " s old";
  EXPECT_TRUE(std::filesystem::exists(folder + "game.dat"));
}

}  // namespace file_stream_test_cases
